#include "AboutDialog.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSvgWidget>
#include <QVBoxLayout>

namespace ui::app {

namespace {
constexpr int kVersionMajor = 8;
constexpr int kVersionMinor = 2;
} // namespace

QString AboutDialog::BuildDateText() {
    return QStringLiteral("BUILD DATE:  %1").arg(__DATE__);
}

QString AboutDialog::VersionText() {
    return QStringLiteral("VERSION: %1.%2").arg(kVersionMajor).arg(kVersionMinor);
}

AboutDialog::AboutDialog(QWidget* parent) : QDialog(parent) {
    setObjectName("AboutDialog");
    setWindowTitle("About Varnolux");
    auto* picture = new QSvgWidget(":/icons/varnolux.svg", this);
    picture->setFixedSize(64, 64);
    auto* contact = new QLabel("Varnolux\nPaint defect repair planning\n\nOrlinde Works", this);
    auto* buildDate = new QLabel(BuildDateText(), this);
    buildDate->setObjectName("BuildDate");
    auto* version = new QLabel(VersionText(), this);
    version->setObjectName("Version");
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* text = new QVBoxLayout;
    text->addWidget(contact);
    text->addWidget(buildDate);
    text->addWidget(version);
    auto* top = new QHBoxLayout;
    top->addWidget(picture, 0, Qt::AlignTop);
    top->addLayout(text);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(buttons);
}

} // namespace ui::app
