#include "ui/tools/OperatorDialogs.h"

#include "ModelessDialogHandle.h"
#include "ui/tools/CDialogDBTools.h"
#include "ui/tools/CDialogLoadDAT.h"
#include "ui/tools/CDialogReporter.h"
#include "ui/tools/DialogCalCert.h"
#include "ui/tools/SensorCommunication.h"

namespace ui::tools {

int RunLoadDat(document::LoadDatChoices& choices, QWidget* parent) {
    CDialogLoadDAT dialog(parent);
    dialog.SetChoices(choices);
    if (dialog.exec() != QDialog::Accepted)
        return IDCANCEL;
    choices = dialog.Choices();
    return IDOK;
}

int RunCalibrationCertification(const std::function<bool(const CString&)>& acceptPassword, QWidget* parent) {
    DialogCalCert dialog(acceptPassword, parent);
    return dialog.exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

std::unique_ptr<document::ModelessDialog> CreateSetupDialog(CVarnoluxDoc& doc, QWidget* parent) {
    auto* dialog = new SensorCommunication(doc, parent);
    dialog->show();
    return std::make_unique<ModelessDialogHandle<SensorCommunication>>(dialog);
}

std::unique_ptr<document::ModelessDialog> CreateDatabaseTools(CVarnoluxDoc& doc, QWidget* parent) {
    auto* dialog = new CDialogDBTools(doc, parent);
    dialog->SaveDocumentFiducials();
    dialog->show();
    return std::make_unique<ModelessDialogHandle<CDialogDBTools>>(dialog);
}

int RunReportTool(CVarnoluxDoc& doc, QWidget* parent) {
    CDialogReporter dialog(doc, parent);
    return dialog.exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

} // namespace ui::tools
