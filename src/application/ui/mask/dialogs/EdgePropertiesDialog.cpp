#include "ui/mask/dialogs/EdgePropertiesDialog.h"

#include "LineToleranceFields.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>

namespace ui::mask::dialogs {

EdgePropertiesDialog::EdgePropertiesDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle("Edit Edge Properties");
    edgeEdit_ = LineToleranceEdit(this);
    toolEdit_ = LineToleranceEdit(this);
    auto* form = new QFormLayout(this);
    form->addRow("Scanner Tolerance:", edgeEdit_);
    form->addRow("Tool Tolerance:", toolEdit_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    form->addRow(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &EdgePropertiesDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &EdgePropertiesDialog::reject);
}

void EdgePropertiesDialog::SetValues(int edge, int tool) {
    edge_ = edge;
    tool_ = tool;
    edgeEdit_->setText(QString::number(edge));
    toolEdit_->setText(QString::number(tool));
}

void EdgePropertiesDialog::accept() {
    // The range is the document's to check: it tells the operator and the dialog opens again.
    const std::optional<int> edge = ReadWholeNumber(edgeEdit_, 1, 0);
    if (!edge)
        return;
    const std::optional<int> tool = ReadWholeNumber(toolEdit_, 1, 0);
    if (!tool)
        return;
    edge_ = *edge;
    tool_ = *tool;
    QDialog::accept();
}

} // namespace ui::mask::dialogs
