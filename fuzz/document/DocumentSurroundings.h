#pragma once
// What a document needs around it in a fuzz target: a start-up folder of its own (removed when the
// process ends), settings in memory and a user interface that records. One document is made once and
// reused: building one per input costs more than reading most inputs. It starts without stored bitmaps,
// so that putting it back between inputs is cheap.

#include "document/DocumentFile.h"
#include "document/VarnoluxDoc.h"

#include "afx/CMemFile.h"
#include "afx/ProfileSettings.h"
#include "afx/RecordingUiServices.h"
#include "afx/StartupFolder.h"
#include "support/TempDir.h"

#include <filesystem>
#include <memory>
#include <vector>

namespace fuzzing {

class DocumentSurroundings {
public:
    DocumentSurroundings() {
        afx::SetStartupFolder(folder_.Path().c_str());
        afx::SetProfile(profile_);
        afx::SetUi(ui_);
        doc_ = std::make_unique<CVarnoluxDoc>();
        // Without its stored bitmaps a new document's file reads back in a fraction of the time.
        for (CDib*& dib : doc_->SensorBitmaps) {
            delete dib;
            dib = nullptr;
        }
        for (int s = 0; s < document::kMaxBodyStyles; ++s)
            for (CVarnoluxDoc::PerStyle<CDib*>* table :
                 {&doc_->ToolMask, &doc_->ScannerMask, &doc_->ZoneBitmap}) {
                delete (*table)[s];
                (*table)[s] = nullptr;
            }
        CMemFile file;
        document::WriteDocument(*doc_, file);
        pristine_ = file.Bytes();
    }
    ~DocumentSurroundings() { doc_.reset(); }
    DocumentSurroundings(const DocumentSurroundings&) = delete;
    DocumentSurroundings& operator=(const DocumentSurroundings&) = delete;

    CVarnoluxDoc& Document() { return *doc_; }
    const std::filesystem::path& Folder() const { return folder_.Path(); }
    afx::RecordingUiServices& Ui() { return *ui_; }

    // Back to the starting state: its fiducials dropped and its own first file read again. A document
    // that cannot take its own file back is made anew.
    void Reset() {
        ui_->Clear();
        for (auto& list : doc_->FiducialLists) {
            for (imaging::CFeducialInfo* info : list)
                delete info;
            list.RemoveAll();
        }
        try {
            CMemFile file(pristine_.data(), pristine_.size());
            document::ReadDocument(*doc_, file);
        } catch (const CException&) {
            doc_.reset();
            doc_ = std::make_unique<CVarnoluxDoc>();
        }
        ui_->Clear();
    }

private:
    test_support::TempDir folder_{"varnolux-fuzz"};
    std::shared_ptr<afx::MemoryProfileSettings> profile_ = std::make_shared<afx::MemoryProfileSettings>();
    std::shared_ptr<afx::RecordingUiServices> ui_ = std::make_shared<afx::RecordingUiServices>();
    std::unique_ptr<CVarnoluxDoc> doc_;
    std::vector<BYTE> pristine_;
};

} // namespace fuzzing
