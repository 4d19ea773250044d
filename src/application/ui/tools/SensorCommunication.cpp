#include "ui/tools/SensorCommunication.h"

#include "ui/base/PathEdit.h"

#include "document/ProgramSettings.h"
#include "document/TestKeys.h"
#include "document/VarnoluxDoc.h"
#include "ui/tools/OctetAddressEdit.h"
#include "ui/tools/TableViewers.h"

#include "afx/ProfileSettings.h"
#include "numtext/CLocale.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include <cstdlib>

namespace ui::tools {

namespace {

constexpr int kMaxTestDefects = 500;
constexpr double kMaxLoopDelay = 500.0;

afx::ProfileSettings& Settings() {
    return afx::Profile();
}

CString Bytes(const QString& text) {
    return CString(text.toUtf8().constData());
}

const char* StyleName(int bodyStyle) {
    return bodyStyle == 1 ? "SEDAN" : bodyStyle == 2 ? "WAGON" : "INVALID";
}

} // namespace

class SensorCommunication::PumpingHandler {
public:
    explicit PumpingHandler(SensorCommunication& dialog) : dialog_(dialog) { ++dialog_.pumping_; }
    ~PumpingHandler() { --dialog_.pumping_; }
    PumpingHandler(const PumpingHandler&) = delete;
    PumpingHandler& operator=(const PumpingHandler&) = delete;
    // True when the dialog was let go of while the handler ran: it must touch nothing more.
    bool Released() {
        if (!dialog_.released_)
            return false;
        if (dialog_.pumping_ == 1)
            dialog_.deleteLater();
        return true;
    }

private:
    SensorCommunication& dialog_;
};

SensorCommunication::SensorCommunication(CVarnoluxDoc& doc, QWidget* parent) : QDialog(parent), doc_(&doc) {
    setWindowTitle(QStringLiteral("Setup And Test"));
    setModal(false);
    auto* layout = new QVBoxLayout(this);

    auto* basic = new QGroupBox(QStringLiteral("Basic Setup"), this);
    auto* basicGrid = new QGridLayout(basic);
    qvtAddress_ = new OctetAddressEdit(basic);
    qvtAddress_->setObjectName(QStringLiteral("qvtAddress"));
    basicGrid->addWidget(new QLabel(QStringLiteral("Sensor I.P. Address:"), basic), 0, 0);
    basicGrid->addWidget(qvtAddress_, 0, 1);
    databasePath_ = new base::PathEdit(basic);
    databasePath_->setObjectName(QStringLiteral("databasePath"));
    basicGrid->addWidget(new QLabel(QStringLiteral("Database Path:"), basic), 1, 0);
    basicGrid->addWidget(databasePath_, 1, 1);
    plcAddress_ = new OctetAddressEdit(basic);
    plcAddress_->setObjectName(QStringLiteral("plcAddress"));
    basicGrid->addWidget(new QLabel(QStringLiteral("PLC I.P. Address:"), basic), 2, 0);
    basicGrid->addWidget(plcAddress_, 2, 1);
    auto* testPlc = AddButton("Test_PLC", "testPlc");
    basicGrid->addWidget(testPlc, 2, 2);
    auto* vehicleIdLabel = new QLabel(QStringLiteral("Starting Vehicle ID:"), basic);
    vehicleId_ = new QLineEdit(basic);
    vehicleId_->setObjectName(QStringLiteral("vehicleId"));
    vehicleIdLabel->hide();
    vehicleId_->hide();
    vehicleId_->setEnabled(false);
    basicGrid->addWidget(vehicleIdLabel, 3, 0);
    basicGrid->addWidget(vehicleId_, 3, 1);
    layout->addWidget(basic);

    auto* options = new QGroupBox(QStringLiteral("Run Options For Each Scan"), this);
    auto* optionsLayout = new QVBoxLayout(options);
    defectImages_ = new QCheckBox(QStringLiteral("Get And Store Defect Images Into Database"), options);
    defectImages_->setObjectName(QStringLiteral("defectImages"));
    wholeImages_ = new QCheckBox(QStringLiteral("Get Whole QVT Images"), options);
    wholeImages_->setObjectName(QStringLiteral("wholeImages"));
    fiducialImages_ = new QCheckBox(QStringLiteral("Store Fiducial ROIs Into Databas"), options);
    fiducialImages_->setObjectName(QStringLiteral("fiducialImages"));
    fiducialImages_->hide();
    optionsLayout->addWidget(defectImages_);
    optionsLayout->addWidget(wholeImages_);
    optionsLayout->addWidget(fiducialImages_);
    layout->addWidget(options);

    auto* loop = new QGroupBox(QStringLiteral("Varnolux Random Loop Testing"), this);
    auto* loopGrid = new QGridLayout(loop);
    // Numbers only; a value beyond the field's range is pulled back into it as it is typed.
    numDefects_ = new QLineEdit(loop);
    numDefects_->setObjectName(QStringLiteral("numDefects"));
    numDefects_->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("-?[0-9]{0,6}")), numDefects_));
    timeDelay_ = new QLineEdit(loop);
    timeDelay_->setObjectName(QStringLiteral("timeDelay"));
    timeDelay_->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("-?[0-9]{0,6}([.][0-9]{0,3})?")), timeDelay_));
    loopOneTime_ = new QCheckBox(QStringLiteral("Loop One Time"), loop);
    loopOneTime_->setObjectName(QStringLiteral("loopOneTime"));
    go_ = AddButton("Go", "go");
    stop_ = AddButton("Stop", "stop");
    go_->setCheckable(true);
    stop_->setCheckable(true);
    loopGrid->addWidget(new QLabel(QStringLiteral("Num Defects:"), loop), 0, 0);
    loopGrid->addWidget(numDefects_, 0, 1);
    loopGrid->addWidget(new QLabel(QStringLiteral("Time Delay:"), loop), 1, 0);
    loopGrid->addWidget(timeDelay_, 1, 1);
    loopGrid->addWidget(loopOneTime_, 2, 0, 1, 2);
    loopGrid->addWidget(go_, 0, 2);
    loopGrid->addWidget(stop_, 1, 2);
    layout->addWidget(loop);

    auto* qvt = new QGroupBox(QStringLiteral("QVT Test"), this);
    auto* qvtLayout = new QHBoxLayout(qvt);
    auto* getDefects = AddButton("Get Defects From QVT", "getDefects");
    auto* clearDefects = AddButton("Clear Defects", "clearDefects");
    qvtLayout->addWidget(getDefects);
    qvtLayout->addWidget(clearDefects);
    layout->addWidget(qvt);
    // The table viewers' buttons are not part of the layout the operator sees.
    auto* viewDefects = AddButton("Database View Defects", "viewDefects");
    auto* viewVehicles = AddButton("Database View Vehicles", "viewVehicles");
    viewDefects->hide();
    viewVehicles->hide();
    connect(viewDefects, &QPushButton::clicked, this, [this] {
        if (doc_)
            ShowTable(*doc_, Table::Defects, this);
    });
    connect(viewVehicles, &QPushButton::clicked, this, [this] {
        if (doc_)
            ShowTable(*doc_, Table::Vehicles, this);
    });

    connect(qvtAddress_, &OctetAddressEdit::fieldChanged, this, &SensorCommunication::OnQvtAddressChanged);
    connect(plcAddress_, &OctetAddressEdit::fieldChanged, this, &SensorCommunication::OnPlcAddressChanged);
    connect(databasePath_, &QLineEdit::editingFinished, this, &SensorCommunication::OnDatabasePathConfirmed);
    connect(vehicleId_, &QLineEdit::textEdited, this, &SensorCommunication::OnVehicleIdEdited);
    connect(defectImages_, &QCheckBox::clicked, this, &SensorCommunication::OnDefectImagesClicked);
    connect(wholeImages_, &QCheckBox::clicked, this, &SensorCommunication::OnWholeImagesClicked);
    connect(fiducialImages_, &QCheckBox::clicked, this, &SensorCommunication::OnFiducialImagesClicked);
    connect(numDefects_, &QLineEdit::textEdited, this, &SensorCommunication::OnNumDefectsEdited);
    connect(timeDelay_, &QLineEdit::textEdited, this, &SensorCommunication::OnTimeDelayEdited);
    connect(go_, &QPushButton::clicked, this, &SensorCommunication::OnGo);
    connect(stop_, &QPushButton::clicked, this, &SensorCommunication::OnStop);
    connect(testPlc, &QPushButton::clicked, this, &SensorCommunication::OnTestPlc);
    connect(getDefects, &QPushButton::clicked, this, &SensorCommunication::OnGetDefectsFromQvt);
    connect(clearDefects, &QPushButton::clicked, this, &SensorCommunication::OnClearDefects);

    LoadValues();
}

QPushButton* SensorCommunication::AddButton(const char* text, const char* name) {
    auto* button = new QPushButton(QString::fromLatin1(text), this);
    button->setObjectName(QString::fromLatin1(name));
    // No button is the default: Enter in a field does nothing.
    button->setAutoDefault(false);
    button->setDefault(false);
    return button;
}

void SensorCommunication::LoadValues() {
    qvtAddress_->SetOctets(document::kQvtAddressSetting.Read(Settings()));
    plcAddress_->SetOctets(document::kPlcAddressSetting.Read(Settings()));
    ShowLoopRunning(false);
    vehicleId_->setText(QString::number(Settings().GetProfileInt(afx::kProfileSection, "VEHICLE_ID", -1)));
    databasePath_->setText(QString::fromUtf8(VehicleDatabasePath().GetString()));
    defectImages_->setChecked(doc_->GetDefectImagesOn != 0);
    fiducialImages_->setChecked(doc_->StoreFiducialImagesOn != 0);
    wholeImages_->setChecked(doc_->GetSensorImagesOn != 0);
    numDefects_->setText(QString::number(doc_->RandomTestDefectCount));
    timeDelay_->setText(QString::number(doc_->RandomLoopDelay, 'f', 1));
}

void SensorCommunication::Release() {
    doc_ = nullptr;
    if (pumping_ > 0) {
        released_ = true;
        hide();
        return;
    }
    delete this;
}

void SensorCommunication::reject() {
    // A path typed but not confirmed is dropped: leaving the field as the dialog hides writes nothing.
    closing_ = true;
    if (doc_)
        doc_->SetupDialogOpen = 0;
    QDialog::reject();
}

void SensorCommunication::OnQvtAddressChanged() {
    document::kQvtAddressSetting.Write(qvtAddress_->Octets(), Settings());
}

void SensorCommunication::OnPlcAddressChanged() {
    document::kPlcAddressSetting.Write(plcAddress_->Octets(), Settings());
}

// The line stores to this file from the next vehicle on, so the path is written only when the
// operator confirms it (Enter, or moving on to another control), and the change is logged.
void SensorCommunication::OnDatabasePathConfirmed() {
    if (closing_ || doc_ == nullptr)
        return;
    const CString path = Bytes(databasePath_->text());
    if (path == VehicleDatabasePath())
        return;
    document::kVehicleDatabaseSetting.Write(path, Settings());
    CString line;
    line.Format("The vehicle database is now %s", path.GetString());
    doc_->AddToLog(line, 1);
}

void SensorCommunication::OnVehicleIdEdited(const QString& text) {
    Settings().WriteProfileInt(afx::kProfileSection, "VEHICLE_ID", std::atoi(Bytes(text).GetString()));
}

// The scan options go under the entries the document reads when it is made.
void SensorCommunication::OnDefectImagesClicked(bool checked) {
    doc_->GetDefectImagesOn = checked ? 1 : 0;
    document::kDefectImagesSetting.Write(doc_->GetDefectImagesOn, Settings());
}

void SensorCommunication::OnWholeImagesClicked(bool checked) {
    doc_->GetSensorImagesOn = checked ? 1 : 0;
    document::kSensorImagesSetting.Write(doc_->GetSensorImagesOn, Settings());
}

void SensorCommunication::OnFiducialImagesClicked(bool checked) {
    doc_->StoreFiducialImagesOn = checked ? 1 : 0;
    document::kFiducialImagesSetting.Write(doc_->StoreFiducialImagesOn, Settings());
}

void SensorCommunication::OnNumDefectsEdited(const QString& text) {
    int n = std::atoi(Bytes(text).GetString());
    if (n > kMaxTestDefects) {
        n = kMaxTestDefects;
        numDefects_->setText(QStringLiteral("500"));
    } else if (n < 0) {
        n = 0;
        numDefects_->setText(QStringLiteral("0"));
    }
    doc_->RandomTestDefectCount = n;
    document::kRandomTestDefectsSetting.Write(n, Settings());
}

void SensorCommunication::OnTimeDelayEdited(const QString& text) {
    double d = numtext::Strtod(Bytes(text).GetString(), nullptr);
    if (d > kMaxLoopDelay) {
        d = kMaxLoopDelay;
        timeDelay_->setText(QStringLiteral("500.0"));
    } else if (d < 0.0) {
        d = 0.0;
        timeDelay_->setText(QStringLiteral("0.0"));
    }
    doc_->RandomLoopDelay = d;
    document::kRandomLoopDelaySetting.WriteValue(d, Settings());
}

void SensorCommunication::ShowLoopRunning(bool running) {
    go_->setChecked(running);
    stop_->setChecked(!running);
}

void SensorCommunication::OnGo() {
    // A scan step waiting in a message pump still works on the defects a pass would clear.
    if (doc_->ScanStepRunning() && doc_->RandomLoopBusy == 0) {
        ShowLoopRunning(false);
        AfxMessageBox("The loop test does not start while a scan is being processed.  Press Go again "
                      "when the scan is done.",
                      MB_OK | MB_ICONINFORMATION);
        return;
    }
    ShowLoopRunning(true);
    doc_->RandomLoopRun = 1;
    doc_->RandomTestDefectCount = std::atoi(Bytes(numDefects_->text()).GetString());
    doc_->RandomLoopDelay = numtext::Strtod(Bytes(timeDelay_->text()).GetString(), nullptr);
    int result = 0;
    {
        PumpingHandler handler(*this);
        result = doc_->RunRandomDefectLoop(loopOneTime_->isChecked() ? TRUE : FALSE);
        if (handler.Released())
            return;
    }
    // Nonzero: a loop was already running, and the buttons still show it.
    if (result == 0)
        ShowLoopRunning(false);
}

void SensorCommunication::OnStop() {
    doc_->RandomLoopRun = 0;
    ShowLoopRunning(false);
}

void SensorCommunication::OnTestPlc() {
    const std::array<int, 4> octets = plcAddress_->Octets();
    CString address;
    address.Format("%d.%d.%d.%d", octets[0], octets[1], octets[2], octets[3]);
    CString errorText;
    int read = 0;
    {
        PumpingHandler handler(*this);
        read = doc_->ReadPlcVehicleData(address, errorText);
        if (handler.Released())
            return;
    }
    CString text;
    if (read != 0) {
        const VehicleInfo& vehicle = doc_->CurrentVehicle;
        text.Format("Vehicle CID: %d   Vehicle Style: %s  Vehicle Color: %s %s", vehicle.cid,
                    StyleName(vehicle.bodyStyle), vehicle.colorCode.GetString(),
                    vehicle.colorName.GetString());
        AfxMessageBox(text, MB_OK | MB_ICONINFORMATION);
    } else {
        text.Format("PLC Error:  %s", errorText.GetString());
        AfxMessageBox(text, MB_OK | MB_ICONERROR);
    }
}

void SensorCommunication::OnGetDefectsFromQvt() {
    // It stores a test vehicle in the production database, as the other test paths do.
    if (!document::TestCommandAllowed())
        return;
    {
        PumpingHandler handler(*this);
        doc_->UseRandomTestVehicle();
        doc_->CurrentVehicle.valid = 1;
        doc_->OnScanComplete();
        if (handler.Released())
            return;
    }
    CString text;
    text.Format("%d defects were stored to the database", doc_->StoredDefectCount);
    AfxMessageBox(text, MB_OK | MB_ICONINFORMATION);
}

void SensorCommunication::OnClearDefects() {
    doc_->ClearDefects();
    doc_->InvalidateBitmapViews();
    doc_->InvalidateCadViews();
    doc_->InvalidateMaskViews();
}

} // namespace ui::tools
