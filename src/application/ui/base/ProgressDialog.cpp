#include "ui/base/ProgressDialog.h"

#include <QProgressBar>
#include <QVBoxLayout>

#include <algorithm>

namespace ui::base {

ProgressDialog::ProgressDialog(QWidget* parent) : QDialog(parent), bar_(new QProgressBar(this)) {
    setWindowTitle("Working ..........");
    setModal(false);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setWindowFlag(Qt::WindowCloseButtonHint, false);
    bar_->setRange(0, 100);
    bar_->setValue(0);
    bar_->setTextVisible(false);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(bar_);
    resize(320, 60);
}

void ProgressDialog::SetPos(int position) {
    bar_->setValue(std::clamp(position, 0, 100));
    bar_->repaint();
}

int ProgressDialog::Pos() const {
    return bar_->value();
}

} // namespace ui::base
