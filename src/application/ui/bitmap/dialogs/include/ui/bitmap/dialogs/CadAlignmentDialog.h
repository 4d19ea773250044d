#pragma once
// "CAD Alignment": the modeless remote control for aligning the CAD overlay with the sensor image.
// While it is shown the calibration is unlocked; its buttons make the view's calibration adjustments
// at the sensitivity chosen in its combo box, which is also the view's. Enter and the close box finish
// the alignment (calibration locked, texture coordinates rebuilt, the CAD views redrawn and fresh
// fiducial references taken); Esc, or the dialog going any other way, only locks the calibration again.

#include <QDialog>

#include <vector>

class CVarnoluxDoc;
class QComboBox;
class QPushButton;

namespace ui::bitmap::dialogs {

class BitmapViewHost;

class CadAlignmentDialog : public QDialog {
    Q_OBJECT

public:
    CadAlignmentDialog(CVarnoluxDoc& doc, BitmapViewHost& host);
    ~CadAlignmentDialog() override;

    // Button `id` of the table in CadAlignmentDialog.cpp (1000 .. 1007, 1072, 1073, 1060).
    QPushButton* ButtonById(int id) const;
    QComboBox* SensitivityBox() const { return sensitivity_; }

public slots:
    void accept() override;
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    // Enter finishes: the dialog has no default button to take it.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void SendSensitivity();
    void Finish();
    void Relock();

    CVarnoluxDoc& doc_;
    BitmapViewHost& host_;
    QComboBox* sensitivity_;
    std::vector<std::pair<int, QPushButton*>> buttons_;
    bool unlocked_ = false;
};

} // namespace ui::bitmap::dialogs
