#pragma once
// "R.O.I. Setup Tool": the modeless tool in which the operator tunes one fiducial of one sensor image.
// Every change is made in the document's record at once and shown live in the bitmap view; UNDO and
// CANCEL go back to the settings the record had when the tool opened, and to its certification when only
// the tool's own changes withdrew it. The tool holds its record by
// identity: when the record leaves the sensor's list (defects cleared, fiducials loaded) the tool
// closes without touching it. A closed tool deletes itself.

#include "document/DocumentTypes.h"
#include "imaging/FiducialPicture.h"

#include <QDialog>
#include <QTimer>

class CVarnoluxDoc;
class QAbstractButton;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QPushButton;
class QRadioButton;
class QSlider;

namespace imaging {
class CFeducialInfo;
}

namespace ui::bitmap::dialogs {

class BitmapViewHost;

class FiducialToolDialog : public QDialog {
    Q_OBJECT

public:
    // Opens on the record (which must be in sensor's fiducial list): the document's tool flags set,
    // the controls loaded, the record processed and its settings kept for UNDO and CANCEL.
    FiducialToolDialog(CVarnoluxDoc& doc, BitmapViewHost& host, imaging::CFeducialInfo& record, int sensor);
    ~FiducialToolDialog() override;

    // The record, or null once it has left the sensor's list.
    imaging::CFeducialInfo* Record() const;

    QSlider* OffsetSlider() const { return offset_; }
    QSlider* GainSlider() const { return gain_; }
    QSlider* ThresholdSlider() const { return threshold_; }
    QRadioButton* VerticalButton() const { return vertical_; }
    QRadioButton* HorizontalButton() const { return horizontal_; }
    QCheckBox* ThresholdBox() const { return thresholdOn_; }
    QCheckBox* NoiseReduceBox() const { return noiseReduce_; }
    QCheckBox* NegateBox() const { return negate_; }
    QCheckBox* EdgeDetectionBox() const { return edgeDetection_; }
    QCheckBox* BothDirectionsBox() const { return bothDirections_; }
    QCheckBox* FlipSearchBox() const { return flipSearch_; }
    QComboBox* DerivativesBox() const { return derivatives_; }
    QPushButton* ApplyButton() const { return apply_; }
    QCheckBox* ActiveValidationBox() const { return activeValidation_; }
    QCheckBox* OffsetTriggerBox() const { return offsetTrigger_; }
    QPushButton* SetButton() const { return set_; }
    QPushButton* UpdateRoiButton() const { return updateRoi_; }
    QPushButton* DeleteButton() const { return delete_; }
    QPushButton* UndoButton() const { return undo_; }
    QPushButton* CancelButton() const { return cancel_; }
    QPushButton* OkButton() const { return ok_; }

public slots:
    // Enter and "OK": close keeping the changes (after the set-point warning).
    void accept() override;
    // Esc: the same.
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // The record's settings when the tool opened.
    struct Settings {
        int left, top, right, bottom;
        int thresholdLevel, displayOffset;
        double displayGain, result;
        int noiseReduce, thresholdOn, edgeDetection, numDerivatives, negate, bothDirections, flipSearch;
        int roiType, direction, activeValidation, offsetTriggerError;
        double referenceResult;
        int setPointCurrent;
    };

    void BuildControls();
    void LoadControls();
    void UpdateEnabling();
    void ApplyAndProcess();
    void RepaintWithLevels();
    void RequestFiducialRepaint();
    void RepaintViews();
    void InvalidateSetPoint();
    void TakeAutomaticLevels();
    // The option sequence after a filter choice was written into the record.
    void ApplyOption();

    void OnHorizontal();
    void OnVertical();
    void OnThreshold();
    void OnEdgeDetection();
    void OnApply();
    void OnActiveValidation();
    void OnOffsetTrigger();
    void OnSet();
    void OnUpdateRoi();
    void OnDelete();
    void OnUndo();
    void OnCancelButton();
    void OnRoiType();
    // A slider moved: applied at once when the view has drawn the last change, else shortly after.
    void OnSliderMoved();
    void ApplySliders();

    void RestoreUndoCopy();
    bool ConfirmKeepSetPoint();
    void CloseKeepingChanges();
    void CloseTool();
    // False, after closing the tool, when the record is no longer in the sensor's list.
    bool Alive();

    CVarnoluxDoc& doc_;
    BitmapViewHost& host_;
    imaging::CFeducialInfo* record_;
    int sensor_;
    Settings opening_{};
    // The certification when the undo copy was taken; UNDO and CANCEL give it back.
    document::CertificationMark certification_{};
    int lastOffset_ = 0;
    int lastGain_ = 0;
    int lastThreshold_ = 0;
    // The record's picture as a threshold step last painted it.
    imaging::FiducialPicture picture_;
    bool closed_ = false;
    QTimer sliderRetry_;

    QSlider* offset_ = nullptr;
    QSlider* gain_ = nullptr;
    QSlider* threshold_ = nullptr;
    QRadioButton* vertical_ = nullptr;
    QRadioButton* horizontal_ = nullptr;
    QCheckBox* thresholdOn_ = nullptr;
    QCheckBox* noiseReduce_ = nullptr;
    QCheckBox* negate_ = nullptr;
    QCheckBox* edgeDetection_ = nullptr;
    QCheckBox* bothDirections_ = nullptr;
    QCheckBox* flipSearch_ = nullptr;
    QComboBox* derivatives_ = nullptr;
    QPushButton* apply_ = nullptr;
    QCheckBox* activeValidation_ = nullptr;
    QCheckBox* offsetTrigger_ = nullptr;
    QPushButton* set_ = nullptr;
    QGroupBox* typeGroup_ = nullptr;
    QRadioButton* fiducialType_ = nullptr;
    QRadioButton* defectType_ = nullptr;
    QPushButton* updateRoi_ = nullptr;
    QPushButton* delete_ = nullptr;
    QPushButton* undo_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* ok_ = nullptr;
};

} // namespace ui::bitmap::dialogs
