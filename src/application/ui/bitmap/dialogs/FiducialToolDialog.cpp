#include "ui/bitmap/dialogs/FiducialToolDialog.h"

#include "ui/bitmap/dialogs/BitmapViewHost.h"

#include "GainScale.h"

#include "document/LineConnection.h"
#include "document/VarnoluxDoc.h"

#include "afx/UiServices.h"
#include "imaging/Dib.h"
#include "imaging/FeducialInfo.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include <functional>
#include <utility>

namespace ui::bitmap::dialogs {

using imaging::CFeducialInfo;

namespace {

// How soon a slider position that waited for the view's drawing is tried again.
constexpr int kSliderRetryMs = 10;

QPushButton* Button(const char* text, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setAutoDefault(false);
    return button;
}

// A slider that calls changed on every change of its value, as its valueChanged signal would but without
// the signal's dispatch on every step of a drag; silent while its signals are blocked, as the signal is.
class ToolSlider final : public QSlider {
public:
    ToolSlider(int minimum, int maximum, std::function<void()> changed, QWidget* parent)
        : QSlider(Qt::Horizontal, parent) {
        setRange(minimum, maximum);
        changed_ = std::move(changed);
    }

protected:
    void sliderChange(SliderChange change) override {
        QSlider::sliderChange(change);
        if (change == SliderValueChange && !signalsBlocked() && changed_)
            changed_();
    }

private:
    std::function<void()> changed_;
};

void SetValue(QSlider* slider, int value) {
    const QSignalBlocker block(slider);
    slider->setValue(value);
}

void SetChecked(QAbstractButton* button, int value) {
    const QSignalBlocker block(button);
    button->setChecked(value != 0);
}

// Checks one of two radio buttons, or neither.
void SelectRadio(QRadioButton* first, QRadioButton* second, int which) {
    QButtonGroup* group = first->group();
    group->setExclusive(false);
    SetChecked(first, which == 0);
    SetChecked(second, which == 1);
    group->setExclusive(true);
}

QGroupBox* Group(const char* title, QWidget* parent) {
    return new QGroupBox(title, parent);
}

} // namespace

FiducialToolDialog::FiducialToolDialog(CVarnoluxDoc& doc, BitmapViewHost& host, CFeducialInfo& record,
                                       int sensor)
    : QDialog(host.HostWidget()), doc_(doc), host_(host), record_(&record), sensor_(sensor) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle("R.O.I. Setup Tool");
    FiducialToolOpen = 1;
    BuildControls();
    sliderRetry_.setSingleShot(true);
    sliderRetry_.setInterval(kSliderRetryMs);
    connect(&sliderRetry_, &QTimer::timeout, this, &FiducialToolDialog::OnSliderMoved);

    doc_.FiducialEditing = 1;
    doc_.EditedFiducial = doc_.FiducialIndex(sensor_, record_);
    doc_.EditedFiducialSensor = sensor_;
    LoadControls();
    doc_.SetModifiedFlag(TRUE);
    RequestFiducialRepaint();
    ApplyAndProcess();
    const CFeducialInfo& r = *record_;
    opening_ = {r.roiTopLeft.x,   r.roiTopLeft.y,     r.roiBottomRight.x,   r.roiBottomRight.y,
                r.thresholdLevel, r.displayOffset,    r.displayGain,        r.result,
                r.noiseReduce,    r.thresholdOn,      r.edgeDetection,      r.numDerivatives,
                r.negate,         r.bothDirections,   r.flipSearch,         r.roiType,
                r.direction,      r.activeValidation, r.offsetTriggerError, r.referenceResult,
                r.setPointCurrent};
    certification_ = doc_.MarkCertification();
}

FiducialToolDialog::~FiducialToolDialog() {
    // Deleted with its view while still open: the program-wide and document flags go all the same.
    if (!closed_) {
        closed_ = true;
        FiducialToolOpen = 0;
        doc_.FiducialEditing = 0;
        doc_.ShowFiducials = 1;
    }
}

void FiducialToolDialog::BuildControls() {
    auto* viewing = Group("Viewing Parameters", this);
    auto* viewingLayout = new QGridLayout(viewing);
    const auto moved = [this] { OnSliderMoved(); };
    offset_ = new ToolSlider(-1000, 65535, moved, viewing);
    gain_ = new ToolSlider(0, kGainPositions, moved, viewing);
    viewingLayout->addWidget(new QLabel("Offset", viewing), 0, 0);
    viewingLayout->addWidget(offset_, 0, 1);
    viewingLayout->addWidget(new QLabel("Gain", viewing), 1, 0);
    viewingLayout->addWidget(gain_, 1, 1);

    auto* parameters = Group("Feducial Parameters", this);
    auto* parameterLayout = new QGridLayout(parameters);
    threshold_ = new ToolSlider(0, 65535, moved, parameters);
    thresholdOn_ = new QCheckBox("Threshold", parameters);
    noiseReduce_ = new QCheckBox("Noise Reduce", parameters);
    negate_ = new QCheckBox("Negate", parameters);
    edgeDetection_ = new QCheckBox("Edge Detection", parameters);
    bothDirections_ = new QCheckBox("Both Directions", parameters);
    flipSearch_ = new QCheckBox("Flip Edge Search Direction", parameters);
    derivatives_ = new QComboBox(parameters);
    derivatives_->setEditable(true);
    derivatives_->setInsertPolicy(QComboBox::NoInsert);
    derivatives_->addItems({"1", "2", "3", "4"});
    // The Sobel pass counts a stored fiducial may hold.
    derivatives_->lineEdit()->setValidator(
        new QIntValidator(CFeducialInfo::kMinDerivatives, CFeducialInfo::kMaxDerivatives, derivatives_));
    apply_ = Button("Apply", parameters);
    parameterLayout->addWidget(new QLabel("Threshold", parameters), 0, 0);
    parameterLayout->addWidget(threshold_, 0, 1, 1, 2);
    parameterLayout->addWidget(thresholdOn_, 1, 0);
    parameterLayout->addWidget(noiseReduce_, 1, 1);
    parameterLayout->addWidget(negate_, 1, 2);
    parameterLayout->addWidget(edgeDetection_, 2, 0);
    parameterLayout->addWidget(bothDirections_, 2, 1);
    parameterLayout->addWidget(flipSearch_, 2, 2);
    parameterLayout->addWidget(new QLabel("NumDerivatives", parameters), 3, 0);
    parameterLayout->addWidget(derivatives_, 3, 1);
    parameterLayout->addWidget(apply_, 3, 2);

    auto* options = Group("Fiducial Options", this);
    auto* optionLayout = new QGridLayout(options);
    vertical_ = new QRadioButton("Vertical", options);
    horizontal_ = new QRadioButton("Horizontal ", options);
    auto* directions = new QButtonGroup(this);
    directions->addButton(vertical_);
    directions->addButton(horizontal_);
    activeValidation_ = new QCheckBox("Active validation of trigger", options);
    offsetTrigger_ = new QCheckBox("Offset trigger error", options);
    set_ = Button("SET", options);
    optionLayout->addWidget(vertical_, 0, 0);
    optionLayout->addWidget(horizontal_, 0, 1);
    optionLayout->addWidget(activeValidation_, 1, 0, 1, 2);
    optionLayout->addWidget(offsetTrigger_, 2, 0);
    optionLayout->addWidget(set_, 2, 1);

    // The region type is kept in the record but not offered.
    typeGroup_ = Group("ROI Type", this);
    auto* typeLayout = new QHBoxLayout(typeGroup_);
    fiducialType_ = new QRadioButton("Fiducial", typeGroup_);
    defectType_ = new QRadioButton("Defect", typeGroup_);
    auto* types = new QButtonGroup(this);
    types->addButton(fiducialType_);
    types->addButton(defectType_);
    typeLayout->addWidget(fiducialType_);
    typeLayout->addWidget(defectType_);
    typeGroup_->hide();

    updateRoi_ = Button("Update ROI With QVT", this);
    delete_ = Button("Delete", this);
    undo_ = Button("UNDO", this);
    cancel_ = Button("CANCEL", this);
    ok_ = new QPushButton("OK", this);
    ok_->setDefault(true);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {updateRoi_, delete_, undo_, cancel_, ok_})
        buttons->addWidget(b);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(viewing);
    layout->addWidget(parameters);
    layout->addWidget(options);
    layout->addWidget(typeGroup_);
    layout->addWidget(new QLabel("Note: The R.O.I. can be moved with the mouse.", this));
    layout->addLayout(buttons);

    connect(horizontal_, &QRadioButton::clicked, this, &FiducialToolDialog::OnHorizontal);
    connect(vertical_, &QRadioButton::clicked, this, &FiducialToolDialog::OnVertical);
    connect(thresholdOn_, &QCheckBox::clicked, this, &FiducialToolDialog::OnThreshold);
    // Filter choices that take the option sequence as they are written.
    for (auto [box, field] :
         {std::pair{noiseReduce_, &CFeducialInfo::noiseReduce}, std::pair{negate_, &CFeducialInfo::negate}}) {
        connect(box, &QCheckBox::clicked, this, [this, choice = box, member = field] {
            if (Alive()) {
                record_->*member = choice->isChecked() ? 1 : 0;
                ApplyOption();
            }
        });
    }
    connect(edgeDetection_, &QCheckBox::clicked, this, &FiducialToolDialog::OnEdgeDetection);
    // Both Directions and Flip Edge Search Direction each write both boxes.
    for (QCheckBox* box : {bothDirections_, flipSearch_})
        connect(box, &QCheckBox::clicked, this, [this] {
            if (Alive()) {
                record_->bothDirections = bothDirections_->isChecked() ? 1 : 0;
                record_->flipSearch = flipSearch_->isChecked() ? 1 : 0;
                ApplyOption();
            }
        });
    connect(apply_, &QPushButton::clicked, this, &FiducialToolDialog::OnApply);
    connect(activeValidation_, &QCheckBox::clicked, this, &FiducialToolDialog::OnActiveValidation);
    connect(offsetTrigger_, &QCheckBox::clicked, this, &FiducialToolDialog::OnOffsetTrigger);
    connect(set_, &QPushButton::clicked, this, &FiducialToolDialog::OnSet);
    connect(fiducialType_, &QRadioButton::clicked, this, &FiducialToolDialog::OnRoiType);
    connect(defectType_, &QRadioButton::clicked, this, &FiducialToolDialog::OnRoiType);
    connect(updateRoi_, &QPushButton::clicked, this, &FiducialToolDialog::OnUpdateRoi);
    connect(delete_, &QPushButton::clicked, this, &FiducialToolDialog::OnDelete);
    connect(undo_, &QPushButton::clicked, this, &FiducialToolDialog::OnUndo);
    connect(cancel_, &QPushButton::clicked, this, &FiducialToolDialog::OnCancelButton);
    connect(ok_, &QPushButton::clicked, this, &FiducialToolDialog::accept);
}

CFeducialInfo* FiducialToolDialog::Record() const {
    return doc_.FiducialIndex(sensor_, record_) >= 0 ? record_ : nullptr;
}

bool FiducialToolDialog::Alive() {
    if (closed_)
        return false;
    if (Record() != nullptr)
        return true;
    // Its record went with the sensor's list: nothing of it is touched.
    record_ = nullptr;
    CloseTool();
    return false;
}

void FiducialToolDialog::LoadControls() {
    const CFeducialInfo& r = *record_;
    SelectRadio(vertical_, horizontal_, r.direction == 1 ? 0 : r.direction == 0 ? 1 : -1);
    SetValue(threshold_, r.thresholdLevel);
    SetValue(offset_, r.displayOffset);
    SetValue(gain_, PositionOfGain(r.displayGain));
    SelectRadio(fiducialType_, defectType_, r.roiType);
    SetChecked(thresholdOn_, r.thresholdOn);
    SetChecked(edgeDetection_, r.edgeDetection);
    SetChecked(noiseReduce_, r.noiseReduce);
    SetChecked(negate_, r.negate);
    SetChecked(activeValidation_, r.activeValidation);
    SetChecked(offsetTrigger_, r.offsetTriggerError);
    SetChecked(bothDirections_, r.bothDirections);
    SetChecked(flipSearch_, r.flipSearch);
    derivatives_->setEditText(QString::number(r.numDerivatives));
    lastThreshold_ = threshold_->value();
    lastGain_ = gain_->value();
    lastOffset_ = offset_->value();
    doc_.ShowFiducials = 0;
    UpdateEnabling();
}

void FiducialToolDialog::UpdateEnabling() {
    const bool fiducial = record_->roiType == 0;
    vertical_->setEnabled(fiducial);
    horizontal_->setEnabled(fiducial);
    activeValidation_->setEnabled(fiducial);
    const bool offsetting = fiducial && activeValidation_->isChecked();
    offsetTrigger_->setEnabled(offsetting);
    set_->setEnabled(offsetting);
    const bool edges = edgeDetection_->isChecked();
    for (QWidget* w : std::initializer_list<QWidget*>{derivatives_, bothDirections_, apply_, flipSearch_})
        w->setEnabled(edges);
    threshold_->setEnabled(thresholdOn_->isChecked());
}

void FiducialToolDialog::RepaintViews() {
    doc_.InvalidateBitmapViews();
    doc_.InvalidateMaskViews();
}

void FiducialToolDialog::RequestFiducialRepaint() {
    host_.RequestFiducialRepaint(record_);
    doc_.CadOverlayStale = 1;
    RepaintViews();
}

void FiducialToolDialog::ApplyAndProcess() {
    doc_.RestoreFiducialBackgrounds();
    record_->displayOffset = offset_->value();
    record_->displayGain = GainAtPosition(gain_->value());
    record_->thresholdLevel = threshold_->value();
    record_->Process();
    doc_.PaintFiducialImages();
    RequestFiducialRepaint();
}

void FiducialToolDialog::RepaintWithLevels() {
    record_->displayOffset = offset_->value();
    record_->displayGain = GainAtPosition(gain_->value());
    if (CDib* bitmap = doc_.SensorBitmaps[static_cast<size_t>(sensor_)])
        bitmap->PaintImage16ToRoi(record_->workImage.get(), record_->roiTopLeft.x, record_->roiTopLeft.y,
                                  record_->roiBottomRight.x, record_->roiBottomRight.y,
                                  record_->displayOffset, record_->displayGain);
    RequestFiducialRepaint();
}

void FiducialToolDialog::InvalidateSetPoint() {
    record_->setPointCurrent = 0;
    if (record_->offsetTriggerError != 0 && record_->roiType == 0)
        doc_.UncertifyForFiducialTool();
}

void FiducialToolDialog::TakeAutomaticLevels() {
    record_->SetDisplayLevels();
    SetValue(offset_, record_->displayOffset);
    SetValue(gain_, PositionOfGain(record_->displayGain));
    lastOffset_ = offset_->value();
    lastGain_ = gain_->value();
    RepaintWithLevels();
}

void FiducialToolDialog::ApplyOption() {
    ApplyAndProcess();
    TakeAutomaticLevels();
    InvalidateSetPoint();
}

void FiducialToolDialog::OnHorizontal() {
    if (!Alive())
        return;
    record_->direction = 0;
    ApplyOption();
}

void FiducialToolDialog::OnVertical() {
    if (!Alive())
        return;
    record_->direction = 1;
    InvalidateSetPoint();
    ApplyAndProcess();
}

void FiducialToolDialog::OnThreshold() {
    if (!Alive())
        return;
    record_->thresholdOn = thresholdOn_->isChecked() ? 1 : 0;
    ApplyAndProcess();
    if (record_->thresholdOn == 0)
        TakeAutomaticLevels();
    UpdateEnabling();
}

void FiducialToolDialog::OnEdgeDetection() {
    if (!Alive())
        return;
    record_->edgeDetection = edgeDetection_->isChecked() ? 1 : 0;
    ApplyOption();
    UpdateEnabling();
}

void FiducialToolDialog::OnApply() {
    if (!Alive())
        return;
    bool ok = false;
    const int passes = derivatives_->currentText().trimmed().toInt(&ok);
    if (!ok || passes < CFeducialInfo::kMinDerivatives || passes > CFeducialInfo::kMaxDerivatives) {
        // Only the counts offered are taken; the text shows the record's count again.
        derivatives_->setEditText(QString::number(record_->numDerivatives));
        return;
    }
    record_->numDerivatives = passes;
    ApplyOption();
}

void FiducialToolDialog::OnActiveValidation() {
    if (!Alive())
        return;
    record_->activeValidation = activeValidation_->isChecked() ? 1 : 0;
    UpdateEnabling();
}

void FiducialToolDialog::OnRoiType() {
    if (!Alive())
        return;
    record_->roiType = defectType_->isChecked() ? 1 : 0;
    UpdateEnabling();
    RepaintViews();
}

void FiducialToolDialog::OnOffsetTrigger() {
    if (!Alive())
        return;
    record_->offsetTriggerError = offsetTrigger_->isChecked() ? 1 : 0;
    if (record_->offsetTriggerError != 0)
        OnSet();
    else
        record_->referenceResult = -1.0;
    InvalidateSetPoint();
    UpdateEnabling();
}

void FiducialToolDialog::OnSet() {
    if (!Alive())
        return;
    record_->referenceResult = record_->result;
    record_->offsetTriggerError = 1;
    SetChecked(offsetTrigger_, 1);
    record_->setPointCurrent = 0;
    if (record_->roiType == 0)
        doc_.UncertifyForFiducialTool();
    RepaintViews();
    AfxMessageBox(
        "REMINDER: The image you have just set to must be the same image that\nis displayed on QVT right "
        "now and it must be the same image that\nyou have already calibrated to.",
        MB_OK | MB_ICONINFORMATION);
}

void FiducialToolDialog::OnUpdateRoi() {
    if (!Alive())
        return;
    if (AfxMessageBox(
            "This button updates ALL of the fiducial \nimages with the current QVT image.\nAre you sure "
            "you want to do this?",
            MB_YESNO | MB_ICONINFORMATION) != IDYES)
        return;
    doc_.TestFiducials(FALSE);
    doc_.CadOverlayStale = 1;
    RepaintViews();
}

void FiducialToolDialog::OnDelete() {
    if (!Alive())
        return;
    if (AfxMessageBox("Are you sure you want to delete the entire fiducial?",
                      MB_YESNO | MB_ICONINFORMATION) != IDYES)
        return;
    if (CDib* bitmap = doc_.SensorBitmaps[static_cast<size_t>(sensor_)])
        bitmap->PasteImage8ToRoi(record_->background.get(), record_->roiTopLeft.x, record_->roiTopLeft.y,
                                 record_->roiBottomRight.x, record_->roiBottomRight.y);
    auto& list = doc_.FiducialLists[static_cast<size_t>(sensor_)];
    list.RemoveAt(doc_.FiducialIndex(sensor_, record_));
    delete record_;
    record_ = nullptr;
    doc_.CadOverlayStale = 1;
    RepaintViews();
    CloseTool();
}

void FiducialToolDialog::RestoreUndoCopy() {
    doc_.RestoreFiducialBackgrounds();
    CFeducialInfo& r = *record_;
    const Settings& u = opening_;
    r.roiTopLeft = {u.left, u.top};
    r.roiBottomRight = {u.right, u.bottom};
    r.thresholdLevel = u.thresholdLevel;
    r.displayOffset = u.displayOffset;
    r.displayGain = u.displayGain;
    r.result = u.result;
    r.noiseReduce = u.noiseReduce;
    r.thresholdOn = u.thresholdOn;
    r.edgeDetection = u.edgeDetection;
    r.numDerivatives = u.numDerivatives;
    r.negate = u.negate;
    r.bothDirections = u.bothDirections;
    r.flipSearch = u.flipSearch;
    r.roiType = u.roiType;
    r.direction = u.direction;
    r.activeValidation = u.activeValidation;
    r.offsetTriggerError = u.offsetTriggerError;
    r.referenceResult = u.referenceResult;
    r.setPointCurrent = u.setPointCurrent;
    // What was certified is back, unless a change made elsewhere withdrew the certification meanwhile.
    doc_.GiveBackCertification(certification_);
    LoadControls();
    if (const CDib* bitmap = doc_.SensorBitmaps[static_cast<size_t>(sensor_)])
        bitmap->CopyRoiToImage8(r.background.get(), r.roiTopLeft.x, r.roiTopLeft.y, r.roiBottomRight.x,
                                r.roiBottomRight.y);
    ApplyAndProcess();
    host_.ClearFiducialRepaint();
}

void FiducialToolDialog::OnUndo() {
    if (Alive())
        RestoreUndoCopy();
}

void FiducialToolDialog::OnCancelButton() {
    if (!Alive())
        return;
    RestoreUndoCopy();
    CloseKeepingChanges();
}

bool FiducialToolDialog::ConfirmKeepSetPoint() {
    const bool wasCurrent = opening_.offsetTriggerError == 1 && opening_.setPointCurrent == 1;
    if (!wasCurrent || record_->offsetTriggerError != 1 || record_->setPointCurrent != 0)
        return true;
    CString warning =
        "WARNING!!! You are about to invalidate the calibration. To prevent this use the CANCEL button.\n";
    if (doc_.IsCertified() == 0 && certification_.certified == 1)
        warning +=
            doc_.CanGiveBackCertification(certification_)
                ? "The changes made here have withdrawn its certification; CANCEL gives it back.\n"
                : "CANCEL restores the fiducial but not the certification: the calibration was changed "
                  "elsewhere while this tool was open.\n";
    warning += "Are you sure you want to do this?";
    if (AfxMessageBox(warning, MB_YESNO | MB_ICONINFORMATION) != IDYES)
        return false;
    OnSet();
    return true;
}

void FiducialToolDialog::CloseKeepingChanges() {
    if (!ConfirmKeepSetPoint())
        return;
    RequestFiducialRepaint();
    CloseTool();
}

void FiducialToolDialog::CloseTool() {
    if (closed_)
        return;
    closed_ = true;
    sliderRetry_.stop();
    doc_.FiducialEditing = 0;
    FiducialToolOpen = 0;
    doc_.ShowFiducials = 1;
    host_.FiducialToolClosed();
    close();
}

void FiducialToolDialog::accept() {
    if (Alive())
        CloseKeepingChanges();
}

void FiducialToolDialog::reject() {
    accept();
}

void FiducialToolDialog::closeEvent(QCloseEvent* event) {
    if (closed_) {
        event->accept();
        return;
    }
    event->ignore();
    // The close box: as OK. It closes the window itself once the tool may close.
    accept();
}

void FiducialToolDialog::OnSliderMoved() {
    if (closed_)
        return;
    // At most one change waits for the view's drawing; its latest position is applied after it.
    if (host_.FiducialRepaintPending()) {
        sliderRetry_.start();
        return;
    }
    ApplySliders();
}

void FiducialToolDialog::ApplySliders() {
    if (!Alive())
        return;
    if (gain_->value() != lastGain_ || offset_->value() != lastOffset_) {
        RepaintWithLevels();
        lastGain_ = gain_->value();
        lastOffset_ = offset_->value();
    }
    if (threshold_->value() != lastThreshold_) {
        record_->thresholdLevel = threshold_->value();
        record_->Reprocess();
        if (CDib* bitmap = doc_.SensorBitmaps[static_cast<size_t>(sensor_)])
            picture_.Paint(*bitmap, *record_);
        RequestFiducialRepaint();
        lastThreshold_ = threshold_->value();
        InvalidateSetPoint();
    }
}

} // namespace ui::bitmap::dialogs
