#include "QtDocumentDialogs.h"

#include "app/MainFrame.h"
#include "dialogs/OperatorDialogs.h"

namespace ui {

int QtDocumentDialogs::RunLoadDat(document::LoadDatChoices& choices) {
    return operator_dialogs::RunLoadDat(choices, &frame_);
}

std::unique_ptr<document::ModelessDialog> QtDocumentDialogs::CreateSetupDialog(CVarnoluxDoc& doc) {
    return operator_dialogs::CreateSetupDialog(doc, &frame_);
}

bool QtDocumentDialogs::OpenView(DocumentViewKind kind) {
    return frame_.OpenViewOnActiveDoc(kind);
}

int QtDocumentDialogs::RunCalibrationCertification(
    const std::function<bool(const CString&)>& acceptPassword) {
    return operator_dialogs::RunCalibrationCertification(acceptPassword, &frame_);
}

std::unique_ptr<document::ModelessDialog> QtDocumentDialogs::CreateDatabaseTools(CVarnoluxDoc& doc) {
    return operator_dialogs::CreateDatabaseTools(doc, &frame_);
}

int QtDocumentDialogs::RunReportTool(CVarnoluxDoc& doc) {
    return operator_dialogs::RunReportTool(doc, &frame_);
}

} // namespace ui
