#pragma once
// "Select Which Sensors To Load": the DAT file, the sensors to read from it and the left/right
// flip. "Left/Right Flip" writes DATLeftRightFlipFlag at once; "Browse" starts in the folder of
// DATBrousePathName and writes the chosen file there. OK refuses sensors 4 to 7, which the
// document has no place for, with a message and stays open.

#include "document/DocumentDialogs.h"

#include <QDialog>

#include <array>

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace ui::tools {

class CDialogLoadDAT : public QDialog {
    Q_OBJECT

public:
    explicit CDialogLoadDAT(QWidget* parent = nullptr);

    // The values shown; Choices() reads them back.
    void SetChoices(const document::LoadDatChoices& choices);
    document::LoadDatChoices Choices() const;

    void accept() override;

private:
    void OnBrowse();
    void OnFlipClicked();

    QLineEdit* path_ = nullptr;
    std::array<QCheckBox*, 8> sensors_{};
    QCheckBox* flip_ = nullptr;
    QPushButton* browse_ = nullptr;
};

} // namespace ui::tools
