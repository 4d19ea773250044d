#include "ui/tools/DialogCalCert.h"

#include "afx/UiServices.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace ui::tools {

namespace {

constexpr const char* kSteps[4] = {
    "A recent scanner image has been obtained.",
    "CAD data has been alligned with the scanner data.",
    "Defect Data from the QVT program lines up with the scan data.",
    "X and Y fiducals are created and are well adjusted.",
};

} // namespace

DialogCalCert::DialogCalCert(std::function<bool(const CString&)> acceptPassword, QWidget* parent)
    : QDialog(parent), acceptPassword_(std::move(acceptPassword)) {
    setWindowTitle(QStringLiteral("Calibration Certification Tool"));
    auto* layout = new QVBoxLayout(this);
    auto* intro =
        new QLabel(QStringLiteral("This is where you certify that the calibration setup is complete. "
                                  "Before you press the certify button, be sure you have completed the "
                                  "folowing steps:"),
                   this);
    intro->setWordWrap(true);
    layout->addWidget(intro);
    for (std::size_t i = 0; i < steps_.size(); ++i) {
        steps_[i] = new QCheckBox(QString::fromLatin1(kSteps[i]), this);
        steps_[i]->setObjectName(QStringLiteral("step%1").arg(i + 1));
        layout->addWidget(steps_[i]);
    }
    auto* passwordRow = new QHBoxLayout;
    passwordRow->addWidget(new QLabel(QStringLiteral("Password:"), this));
    password_ = new QLineEdit(this);
    password_->setObjectName(QStringLiteral("password"));
    password_->setEchoMode(QLineEdit::Password);
    password_->setContextMenuPolicy(Qt::NoContextMenu);
    passwordRow->addWidget(password_, 1);
    layout->addLayout(passwordRow);
    certify_ = new QPushButton(QStringLiteral("Certify Calibration"), this);
    certify_->setObjectName(QStringLiteral("certify"));
    certify_->setDefault(true);
    layout->addWidget(certify_, 0, Qt::AlignHCenter);
    connect(certify_, &QPushButton::clicked, this, &DialogCalCert::OnCertify);
    password_->setFocus();
}

void DialogCalCert::OnCertify() {
    const QByteArray typed = password_->text().toUtf8();
    password_->clear();
    const bool accepted = acceptPassword_ && acceptPassword_(CString(typed.constData()));
    if (accepted) {
        accept();
        return;
    }
    AfxMessageBox("Please enter the correct password", MB_OK | MB_ICONEXCLAMATION);
    password_->setFocus();
}

} // namespace ui::tools
