// Reads arbitrary bytes as a repair document file: every input is read or refused, never more.

#include "DocumentFile.h"
#include "VarnoluxDoc.h"

#include "afx/CMemFile.h"
#include "afx/ProfileSettings.h"
#include "afx/RecordingUiServices.h"
#include "afx/StartupFolder.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <new>
#include <string>

namespace {

struct Surroundings {
    std::shared_ptr<afx::MemoryProfileSettings> profile = std::make_shared<afx::MemoryProfileSettings>();
    std::shared_ptr<afx::RecordingUiServices> ui = std::make_shared<afx::RecordingUiServices>();

    Surroundings() {
        std::string folder = (std::filesystem::temp_directory_path() / "psr-fuzz-XXXXXX").string();
        if (::mkdtemp(folder.data()) == nullptr)
            std::abort();
        afx::SetStartupFolder(folder.c_str());
        afx::SetProfile(profile);
        afx::SetUi(ui);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Surroundings surroundings;
    // Every document takes the same log file number, so the inputs do not fill the folder.
    surroundings.profile->WriteProfileInt(afx::kProfileSection, "LogFileCounter", 0);
    surroundings.ui->Clear();

    CMemFile file(data, size);
    CVarnoluxDoc doc;
    try {
        document::ReadDocument(doc, file);
    } catch (const CException&) {
    } catch (const std::bad_alloc&) {
    }
    return 0;
}
