#include "QtDocumentDialogs.h"

#include "app/MainFrame.h"

namespace ui {

int QtDocumentDialogs::RunLoadDat(document::LoadDatChoices& choices) {
    return loadDat_ ? loadDat_(choices) : IDCANCEL;
}

std::unique_ptr<document::ModelessDialog> QtDocumentDialogs::CreateSetupDialog(CVarnoluxDoc& doc) {
    return setup_ ? setup_(doc) : nullptr;
}

bool QtDocumentDialogs::OpenView(DocumentViewKind kind) {
    return frame_.OpenViewOnActiveDoc(kind);
}

int QtDocumentDialogs::RunCalibrationCertification(
    const std::function<bool(const CString&)>& acceptPassword) {
    return certification_ ? certification_(acceptPassword) : IDCANCEL;
}

} // namespace ui
