#include "ui/mask/dialogs/PropertyOverridesDialog.h"

#include "LineToleranceFields.h"

#include "document/DocumentTypes.h"
#include "document/VarnoluxDoc.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace ui::mask::dialogs {

namespace {

QGroupBox* Group(const char* title, QWidget* parent, QLineEdit* edge, QLineEdit* tool) {
    auto* group = new QGroupBox(title, parent);
    auto* grid = new QGridLayout(group);
    grid->addWidget(new QLabel("Scanner:", group), 0, 0);
    grid->addWidget(edge, 0, 1);
    grid->addWidget(new QLabel("Robot:", group), 1, 0);
    grid->addWidget(tool, 1, 1);
    return group;
}

} // namespace

PropertyOverridesDialog::PropertyOverridesDialog(CVarnoluxDoc& doc, QWidget* parent)
    : QDialog(parent), doc_(doc) {
    setWindowTitle("Property Overrides");
    globalEdge_ = new QLineEdit(this);
    globalTool_ = new QLineEdit(this);
    globalEdge_->setEnabled(false);
    globalTool_->setEnabled(false);
    lineEdgeEdit_ = LineToleranceEdit(this);
    lineToolEdit_ = LineToleranceEdit(this);

    ok_ = new QPushButton("OK", this);
    ok_->setDefault(true);
    delete_ = new QPushButton("Delete Boundary", this);
    delete_->setAutoDefault(false);
    connect(ok_, &QPushButton::clicked, this, &PropertyOverridesDialog::accept);
    connect(delete_, &QPushButton::clicked, this, [this] {
        doc_.DeleteSelectedLines();
        accept();
    });

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(ok_);
    buttons->addWidget(delete_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Group("Global Boundary Settings", this, globalEdge_, globalTool_));
    layout->addWidget(Group("Boundary Settings", this, lineEdgeEdit_, lineToolEdit_));
    layout->addLayout(buttons);
}

void PropertyOverridesDialog::SetValues(int globalEdge, int globalTool, int lineEdge, int lineTool) {
    globalEdge_->setText(QString::number(globalEdge));
    globalTool_->setText(QString::number(globalTool));
    lineEdge_ = lineEdge;
    lineTool_ = lineTool;
    lineEdgeEdit_->setText(QString::number(lineEdge));
    lineToolEdit_->setText(QString::number(lineTool));
}

void PropertyOverridesDialog::accept() {
    const std::optional<int> edge =
        ReadWholeNumber(lineEdgeEdit_, document::kMinLineTolerance, document::kMaxTolerance);
    if (!edge)
        return;
    const std::optional<int> tool =
        ReadWholeNumber(lineToolEdit_, document::kMinLineTolerance, document::kMaxTolerance);
    if (!tool)
        return;
    lineEdge_ = *edge;
    lineTool_ = *tool;
    QDialog::accept();
}

} // namespace ui::mask::dialogs
