#pragma once
// "Calibration Certification Tool": the preparation checklist and the certification password.
// "Certify Calibration" (also Enter) hands the typed password to the caller's check: accepted ends
// the dialog with Accepted, refused shows "Please enter the correct password" and keeps it open.
// The typed text is cleared after every check and never shown, logged or stored.

#include "afx/CString.h"

#include <QDialog>

#include <array>
#include <functional>

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace ui::tools {

class DialogCalCert : public QDialog {
    Q_OBJECT

public:
    explicit DialogCalCert(std::function<bool(const CString&)> acceptPassword, QWidget* parent = nullptr);

    QLineEdit* PasswordField() const { return password_; }
    QPushButton* CertifyButton() const { return certify_; }

private:
    void OnCertify();

    std::function<bool(const CString&)> acceptPassword_;
    std::array<QCheckBox*, 4> steps_{};
    QLineEdit* password_ = nullptr;
    QPushButton* certify_ = nullptr;
};

} // namespace ui::tools
