#include "ui/mask/dialogs/MaskPropertiesDialog.h"

#include "document/ProgramSettings.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace ui::mask::dialogs {

namespace {

QLineEdit* NumberEdit(QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    // Digits only; the document holds the value within the masks' range.
    edit->setValidator(new QIntValidator(0, 99999, edit));
    return edit;
}

} // namespace

MaskPropertiesDialog::MaskPropertiesDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle("Mask Properties");
    auto* tolerances = new QGroupBox("Tolerance Settings", this);
    auto* grid = new QGridLayout(tolerances);
    edge_ = NumberEdit(tolerances);
    tool_ = NumberEdit(tolerances);
    radius_ = NumberEdit(tolerances);
    grid->addWidget(new QLabel("Scanner:", tolerances), 0, 0);
    grid->addWidget(new QLabel("Robot:", tolerances), 0, 1);
    grid->addWidget(new QLabel("Tool Radius:", tolerances), 0, 2);
    grid->addWidget(edge_, 1, 0);
    grid->addWidget(tool_, 1, 1);
    grid->addWidget(radius_, 1, 2);
    grid->addWidget(new QLabel("Units are in pixels.", tolerances), 2, 0, 1, 3);

    auto* files = new QGroupBox("Save/Load Mask Bitmaps", this);
    auto* fileGrid = new QGridLayout(files);
    saveOrLoad_ = new QButtonGroup(this);
    scannerOrTool_ = new QButtonGroup(this);
    const char* saveLoad[] = {"Save", "Load"};
    const char* which[] = {"Scanner Mask (Grey)", "Tool Mask (White)"};
    for (int i = 0; i < 2; ++i) {
        auto* a = new QRadioButton(saveLoad[i], files);
        auto* b = new QRadioButton(which[i], files);
        saveOrLoad_->addButton(a, i);
        scannerOrTool_->addButton(b, i);
        fileGrid->addWidget(a, i, 0);
        fileGrid->addWidget(b, i, 1);
    }
    saveLoad_ = new QPushButton("Save/Load Mask", files);
    saveLoad_->setAutoDefault(false);
    fileGrid->addWidget(saveLoad_, 2, 0, 1, 2);
    connect(saveLoad_, &QPushButton::clicked, this, [this] {
        saveLoadRequested_ = true;
        accept();
    });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tolerances);
    layout->addWidget(files);
    SetChoices(0, 0);
}

void MaskPropertiesDialog::SetValues(int edge, int tool, int radius) {
    edge_->setText(QString::number(edge));
    tool_->setText(QString::number(tool));
    radius_->setText(QString::number(radius));
}

void MaskPropertiesDialog::SetChoices(int saveOrLoad, int scannerOrTool) {
    saveOrLoad_->button(saveOrLoad == 1 ? 1 : 0)->setChecked(true);
    scannerOrTool_->button(scannerOrTool == 1 ? 1 : 0)->setChecked(true);
}

QString MaskPropertiesDialog::EdgeText() const {
    return edge_->text();
}
QString MaskPropertiesDialog::ToolText() const {
    return tool_->text();
}
QString MaskPropertiesDialog::RadiusText() const {
    return radius_->text();
}
int MaskPropertiesDialog::SaveOrLoad() const {
    return saveOrLoad_->checkedId();
}
int MaskPropertiesDialog::ScannerOrTool() const {
    return scannerOrTool_->checkedId();
}

void MaskPropertiesDialog::accept() {
    document::kMaskSaveOrLoadSetting.Write(SaveOrLoad());
    document::kMaskScannerOrToolSetting.Write(ScannerOrTool());
    QDialog::accept();
}

void MaskPropertiesDialog::reject() {
    // Closing without Enter still applies the values; only the radio choices are not kept.
    done(QDialog::Accepted);
}

void MaskPropertiesDialog::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace ui::mask::dialogs
