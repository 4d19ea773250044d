#pragma once
// The operator dialogs and windows that document commands open. The program installs its
// implementation at start-up (SetDocumentDialogs); tests install scripted ones. Without one, every
// dialog answers IDCANCEL and nothing opens.

#include "document/DocumentView.h"

#include "afx/CString.h"
#include "afx/UiServices.h"

#include <array>
#include <functional>
#include <memory>

class CVarnoluxDoc;

namespace document {

// What the DAT dialog shows and returns.
struct LoadDatChoices {
    std::array<int, 8> sensors{}; // nonzero = chosen; only 0..3 are read
    CString path;
    int flip = 0;
};

// A modeless dialog owned by the document (the setup-and-test dialog).
class ModelessDialog {
public:
    virtual ~ModelessDialog() = default;
};

class DocumentDialogs {
public:
    virtual ~DocumentDialogs() = default;
    // Runs the "Select Which Sensors To Load" dialog modally on choices; returns IDOK or IDCANCEL.
    virtual int RunLoadDat(LoadDatChoices& choices) = 0;
    // Creates and shows the setup-and-test dialog on doc; null when it cannot be made.
    virtual std::unique_ptr<ModelessDialog> CreateSetupDialog(CVarnoluxDoc& doc) = 0;
    // Opens a new frame with a view of that kind on the active document; false when nothing opened.
    virtual bool OpenView(DocumentViewKind kind) = 0;
    // Runs the "Calibration Certification Tool" dialog modally. Its "Certify Calibration" button
    // hands the typed password to acceptPassword: true ends the dialog with IDOK; false shows
    // "Please enter the correct password" and the dialog stays open. Any other close: IDCANCEL.
    virtual int RunCalibrationCertification(const std::function<bool(const CString&)>& acceptPassword) {
        (void)acceptPassword;
        return IDCANCEL;
    }
    // Creates and shows the "DATABASE TOOLS" dialog on doc, modeless; null when it cannot be made.
    // The dialog clears doc.DatabaseToolOpen when it closes.
    virtual std::unique_ptr<ModelessDialog> CreateDatabaseTools(CVarnoluxDoc& doc) {
        (void)doc;
        return nullptr;
    }
    // Runs the report dialog on doc modally; returns how it ended (IDOK or IDCANCEL).
    virtual int RunReportTool(CVarnoluxDoc& doc) {
        (void)doc;
        return IDCANCEL;
    }
};

DocumentDialogs& Dialogs();
// nullptr restores the default, which opens nothing.
void SetDocumentDialogs(std::shared_ptr<DocumentDialogs> dialogs);

} // namespace document
