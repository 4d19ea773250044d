#pragma once
// "Setup And Test": the addresses of the inspection system and the PLC, the vehicle database path,
// the options of every scan, the PLC test, the random defect loop test, one scan-complete sequence
// against the inspection system with a test vehicle, and clearing the defects. Modeless and
// without a default button; every field writes its setting as soon as it changes, the scan options
// under the entries the document reads them from, but the database path only once confirmed.
//
// The document holds the dialog through a ModelessDialogHandle. The loop test and the scan test
// pump events: Esc, a second opening or the document closing may happen inside them, so the
// dialog is only hidden then and deletes itself once the handler has returned.

#include <QDialog>

class CVarnoluxDoc;
class QCheckBox;
class QLineEdit;
class QPushButton;

namespace ui::tools {

class OctetAddressEdit;

class SensorCommunication : public QDialog {
    Q_OBJECT

public:
    explicit SensorCommunication(CVarnoluxDoc& doc, QWidget* parent = nullptr);

    // The document lets go of the dialog.
    void Release();

    // Esc and the close box: the document may open the dialog again.
    void reject() override;

private:
    // Counts the handlers running that pump events.
    class PumpingHandler;

    void LoadValues();
    void OnQvtAddressChanged();
    void OnPlcAddressChanged();
    void OnDatabasePathConfirmed();
    void OnVehicleIdEdited(const QString& text);
    void OnDefectImagesClicked(bool checked);
    void OnWholeImagesClicked(bool checked);
    void OnFiducialImagesClicked(bool checked);
    void OnNumDefectsEdited(const QString& text);
    void OnTimeDelayEdited(const QString& text);
    void OnGo();
    void OnStop();
    void OnTestPlc();
    void OnGetDefectsFromQvt();
    void OnClearDefects();
    void ShowLoopRunning(bool running);
    QPushButton* AddButton(const char* text, const char* name);

    CVarnoluxDoc* doc_;
    int pumping_ = 0;
    bool released_ = false;
    bool closing_ = false;

    OctetAddressEdit* qvtAddress_ = nullptr;
    OctetAddressEdit* plcAddress_ = nullptr;
    QLineEdit* databasePath_ = nullptr;
    QLineEdit* vehicleId_ = nullptr;
    QCheckBox* defectImages_ = nullptr;
    QCheckBox* wholeImages_ = nullptr;
    QCheckBox* fiducialImages_ = nullptr;
    QLineEdit* numDefects_ = nullptr;
    QLineEdit* timeDelay_ = nullptr;
    QCheckBox* loopOneTime_ = nullptr;
    QPushButton* go_ = nullptr;
    QPushButton* stop_ = nullptr;
};

} // namespace ui::tools
