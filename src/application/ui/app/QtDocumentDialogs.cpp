#include "QtDocumentDialogs.h"

#include "ui/app/MainFrame.h"
#include "ui/tools/OperatorDialogs.h"

namespace ui::app {

int QtDocumentDialogs::RunLoadDat(document::LoadDatChoices& choices) {
    return tools::RunLoadDat(choices, &frame_);
}

std::unique_ptr<document::ModelessDialog> QtDocumentDialogs::CreateSetupDialog(CVarnoluxDoc& doc) {
    return tools::CreateSetupDialog(doc, &frame_);
}

bool QtDocumentDialogs::OpenView(DocumentViewKind kind) {
    return frame_.OpenViewOnActiveDoc(kind);
}

int QtDocumentDialogs::RunCalibrationCertification(
    const std::function<bool(const CString&)>& acceptPassword) {
    return tools::RunCalibrationCertification(acceptPassword, &frame_);
}

std::unique_ptr<document::ModelessDialog> QtDocumentDialogs::CreateDatabaseTools(CVarnoluxDoc& doc) {
    return tools::CreateDatabaseTools(doc, &frame_);
}

int QtDocumentDialogs::RunReportTool(CVarnoluxDoc& doc) {
    return tools::RunReportTool(doc, &frame_);
}

} // namespace ui::app
