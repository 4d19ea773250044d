// The fiducial tool on a fiducial of sensor 1: what it opens with, what each control changes in the
// record and the certification, UNDO and CANCEL, closing with the set-point warning, Delete, a record
// that leaves the list while the tool is up, and the sliders waiting for the view's drawing.
#include "BitmapDialogsFixture.h"

#include "ui/bitmap/dialogs/BitmapDialogs.h"
#include "ui/bitmap/dialogs/FiducialToolDialog.h"

#include "FiducialRegions.h"
#include "document/LineConnection.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

using namespace bitmap_dialogs_test;
using document_test::ColumnEdge;
using document_test::kSide;
using imaging::CFeducialInfo;
using ui::bitmap::dialogs::FiducialToolDialog;

namespace {

constexpr uint8_t kImageGrey = 50;

struct RecordState {
    imaging::DibPoint topLeft, bottomRight;
    int thresholdLevel, displayOffset;
    double displayGain, result;
    int noiseReduce, thresholdOn, edgeDetection, numDerivatives, negate, direction;
    int offsetTriggerError;
    double referenceResult;
    int setPointCurrent;
    bool operator==(const RecordState&) const = default;
};

// Printed by a failed comparison.
char* toString(const RecordState& s) {
    return qstrdup(qPrintable(
        QString("region (%1, %2)-(%3, %4), threshold %5, offset %6, gain %7, result %8, noise reduce %9, "
                "threshold on %10, edge detection %11, passes %12, negate %13, direction %14, offset "
                "trigger %15, reference %16, set point current %17")
            .arg(s.topLeft.x)
            .arg(s.topLeft.y)
            .arg(s.bottomRight.x)
            .arg(s.bottomRight.y)
            .arg(s.thresholdLevel)
            .arg(s.displayOffset)
            .arg(s.displayGain)
            .arg(s.result)
            .arg(s.noiseReduce)
            .arg(s.thresholdOn)
            .arg(s.edgeDetection)
            .arg(s.numDerivatives)
            .arg(s.negate)
            .arg(s.direction)
            .arg(s.offsetTriggerError)
            .arg(s.referenceResult)
            .arg(s.setPointCurrent)));
}

RecordState StateOf(const CFeducialInfo& r) {
    return {r.roiTopLeft, r.roiBottomRight, r.thresholdLevel,     r.displayOffset,   r.displayGain,
            r.result,     r.noiseReduce,    r.thresholdOn,        r.edgeDetection,   r.numDerivatives,
            r.negate,     r.direction,      r.offsetTriggerError, r.referenceResult, r.setPointCurrent};
}

void Offsetting(CFeducialInfo& r) {
    r.activeValidation = 1;
    r.offsetTriggerError = 1;
    r.setPointCurrent = 1;
    r.referenceResult = 11.0;
}

// Lets a closed tool delete itself.
void Settle() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// One row of controlsChangeTheRecordAndTheSetPoint: how the record is made, what the operator does, what
// the record shows then (against its result and offset before), and the set point and certification after.
struct ControlCase {
    const char* name;
    std::function<void(CFeducialInfo&)> record;
    std::function<void(FiducialToolDialog&)> act;
    std::function<void(const CFeducialInfo& before, const CFeducialInfo& after)> check;
    int setPointCurrent;
    int certified;
};

std::vector<ControlCase> ControlCases() {
    return {
        {"Horizontal recomputes the levels",
         [](CFeducialInfo& r) {
             Offsetting(r);
             r.direction = 1;
         },
         [](FiducialToolDialog& t) { ClickBox(t.HorizontalButton()); },
         [](const CFeducialInfo&, const CFeducialInfo& r) {
             QCOMPARE(r.direction, 0);
             int offset = 0;
             double gain = 0;
             r.workImage->GetDisplayLevels(&offset, &gain);
             QCOMPARE(r.displayOffset, offset);
             // On the gain slider's step below it.
             QCOMPARE_EQ(r.displayGain, std::min(std::trunc(gain * 25600.0), 1000.0) / 25600.0);
         },
         0, 0},
        {"Vertical keeps the levels",
         [](CFeducialInfo& r) {
             Offsetting(r);
             r.displayOffset = 1234;
             r.displayGain = 0.02;
         },
         [](FiducialToolDialog& t) { ClickBox(t.VerticalButton()); },
         [](const CFeducialInfo&, const CFeducialInfo& r) {
             QCOMPARE(r.direction, 1);
             QCOMPARE(r.displayOffset, 1234);
             QCOMPARE_EQ(r.displayGain, 0.02);
         },
         0, 0},
        {"Threshold box leaves the set point", Offsetting,
         [](FiducialToolDialog& t) { ClickBox(t.ThresholdBox()); },
         [](const CFeducialInfo&, const CFeducialInfo& r) { QCOMPARE(r.thresholdOn, 1); }, 1, 1},
        {"Threshold slider",
         [](CFeducialInfo& r) {
             Offsetting(r);
             r.thresholdOn = 1;
         },
         [](FiducialToolDialog& t) { QTest::keyClick(t.ThresholdSlider(), Qt::Key_Home); },
         [](const CFeducialInfo&, const CFeducialInfo& r) { QCOMPARE(r.thresholdLevel, 0); }, 0, 0},
        {"Noise Reduce", Offsetting, [](FiducialToolDialog& t) { ClickBox(t.NoiseReduceBox()); },
         [](const CFeducialInfo&, const CFeducialInfo& r) { QCOMPARE(r.noiseReduce, 1); }, 0, 0},
        {"Negate on a fiducial that does not offset", [](CFeducialInfo& r) { r.setPointCurrent = 1; },
         [](FiducialToolDialog& t) { ClickBox(t.NegateBox()); },
         [](const CFeducialInfo&, const CFeducialInfo& r) { QCOMPARE(r.negate, 1); }, 0, 1},
        {"Edge Detection off on a defect image",
         [](CFeducialInfo& r) {
             Offsetting(r);
             r.roiType = 1;
         },
         [](FiducialToolDialog& t) {
             ClickBox(t.EdgeDetectionBox());
             QVERIFY(!t.ApplyButton()->isEnabled());
         },
         [](const CFeducialInfo&, const CFeducialInfo& r) { QCOMPARE(r.edgeDetection, 0); }, 0, 1},
        {"Flip Edge Search Direction", Offsetting, [](FiducialToolDialog& t) { ClickBox(t.FlipSearchBox()); },
         [](const CFeducialInfo&, const CFeducialInfo& r) {
             QCOMPARE(r.flipSearch, 1);
             QCOMPARE(r.bothDirections, 0);
         },
         0, 0},
        {"Offset slider only repaints", Offsetting,
         [](FiducialToolDialog& t) { QTest::keyClick(t.OffsetSlider(), Qt::Key_PageUp); },
         [](const CFeducialInfo& before, const CFeducialInfo& r) {
             QCOMPARE(r.displayOffset, before.displayOffset + 10);
             QCOMPARE_EQ(r.result, before.result);
         },
         1, 1},
    };
}

// A change made to the calibration from outside the tool while it is open.
struct ElsewhereCase {
    const char* what;
    std::function<void(CVarnoluxDoc&)> elsewhere;
};

std::vector<ElsewhereCase> ElsewhereCases() {
    return {
        {"defect offset moved", [](CVarnoluxDoc& d) { d.MoveDefectOffsets(1, 0); }},
        {"calibration turned",
         [](CVarnoluxDoc& d) {
             d.locked = 0;
             d.ChangeCalibration(document::CalibrationChange::Skew(0.001));
             d.locked = 1;
         }},
    };
}

} // namespace

class FiducialToolTest : public QObject, BitmapDialogsTest {
    Q_OBJECT

    // A 30 x 30 fiducial at (left, top) with an edge at column 12, processed and painted.
    CFeducialInfo* AddRecord(int left, int top, const std::function<void(CFeducialInfo&)>& adjust = {}) {
        auto r = std::make_unique<CFeducialInfo>(kSide, kSide, left, top, left + kSide + 1, top + kSide + 1);
        for (int i = 0; i < kSide; ++i)
            for (int j = 0; j < kSide; ++j)
                r->templateImage->At(i, j) = i >= 12 ? 3000 : 200;
        r->sensor = 1;
        if (adjust)
            adjust(*r);
        r->Process();
        if (r->displayGain < 0.0) // not set by adjust
            r->SetDisplayLevels();
        doc->SensorBitmaps[1]->CopyRoiToImage8(r->background.get(), left, top, left + kSide + 1,
                                               top + kSide + 1);
        CFeducialInfo* added = r.release();
        doc->FiducialLists[1].Add(added);
        doc->PaintFiducialImages();
        return added;
    }
    // The tool on the record at index, or null when it does not open.
    FiducialToolDialog* Open(int index = 0) {
        FiducialToolDialog* tool = ui::bitmap::dialogs::OpenFiducialTool(*doc, *host, index);
        host->pending = false;
        return tool;
    }
    int LastIndex() const { return doc->FiducialLists[1].GetSize() - 1; }
    uint8_t Pixel(int x, int y) const { return doc->SensorBitmaps[1]->GetPixel(x, y); }

private slots:
    void init() {
        SetUp();
        doc->CurrentSensor = 1;
        host->sensor = 1;
        doc->SensorBitmaps[1]->Fill(kImageGrey);
        FiducialToolOpen = 0;
    }
    void cleanup() {
        TearDown();
        FiducialToolOpen = 0;
    }

    // The controls show the record; the enabled states follow its type, validation, edge detection and
    // threshold; the document knows the tool is up.
    void opensShowingTheRecord_data() {
        QTest::addColumn<int>("direction");
        QTest::addColumn<int>("roiType");
        QTest::addColumn<int>("activeValidation");
        QTest::addColumn<int>("edgeDetection");
        QTest::addColumn<int>("thresholdOn");
        QTest::newRow("horizontal fiducial, edges") << 0 << 0 << 0 << 1 << 0;
        QTest::newRow("vertical validating fiducial, threshold") << 1 << 0 << 1 << 0 << 1;
        QTest::newRow("defect image, edges") << 1 << 1 << 1 << 1 << 0;
    }
    void opensShowingTheRecord() {
        QFETCH(int, direction);
        QFETCH(int, roiType);
        QFETCH(int, activeValidation);
        QFETCH(int, edgeDetection);
        QFETCH(int, thresholdOn);
        doc->SetModifiedFlag(FALSE);
        AddRecord(40, 100, [&](CFeducialInfo& r) {
            r.direction = direction;
            r.roiType = roiType;
            r.activeValidation = activeValidation;
            r.edgeDetection = edgeDetection;
            r.thresholdOn = thresholdOn;
            r.numDerivatives = 2;
        });
        const int index = LastIndex();
        QPointer<FiducialToolDialog> tool = Open(index);
        QVERIFY(tool);
        QCOMPARE(tool->windowTitle(), QStringLiteral("R.O.I. Setup Tool"));
        QCOMPARE(tool->HorizontalButton()->isChecked(), direction == 0);
        QCOMPARE(tool->VerticalButton()->isChecked(), direction == 1);
        const bool fiducial = roiType == 0;
        QCOMPARE(tool->VerticalButton()->isEnabled(), fiducial);
        QCOMPARE(tool->HorizontalButton()->isEnabled(), fiducial);
        QCOMPARE(tool->ActiveValidationBox()->isEnabled(), fiducial);
        QCOMPARE(tool->OffsetTriggerBox()->isEnabled(), fiducial && activeValidation == 1);
        QCOMPARE(tool->SetButton()->isEnabled(), fiducial && activeValidation == 1);
        for (QWidget* w : std::initializer_list<QWidget*>{tool->DerivativesBox(), tool->BothDirectionsBox(),
                                                          tool->ApplyButton(), tool->FlipSearchBox()}) {
            const CaseNote note(w->objectName().isEmpty() ? w->metaObject()->className() : w->objectName());
            QCOMPARE(w->isEnabled(), edgeDetection == 1);
        }
        QCOMPARE(tool->ThresholdSlider()->isEnabled(), thresholdOn == 1);
        QCOMPARE(tool->EdgeDetectionBox()->isChecked(), edgeDetection == 1);
        QCOMPARE(tool->DerivativesBox()->currentText(), QStringLiteral("2"));
        QVERIFY(tool->OkButton()->isDefault());

        QCOMPARE(FiducialToolOpen, 1);
        QCOMPARE(doc->FiducialEditing, 1);
        QCOMPARE(doc->EditedFiducial, index);
        QCOMPARE(doc->EditedFiducialSensor, 1);
        QCOMPARE(doc->ShowFiducials, 0);
        QVERIFY(doc->IsModified());
        QCOMPARE(host->repainted, doc->FiducialLists[1][index]);

        QTest::keyClick(tool, Qt::Key_Escape);
        Settle();
        QVERIFY(tool.isNull());
        QCOMPARE(FiducialToolOpen, 0);
        QCOMPARE(doc->FiducialEditing, 0);
        QCOMPARE(doc->ShowFiducials, 1);
    }

    // The gain slider is linear: position p, 0 .. 1000, is the gain p / 25600. Opening puts the record's
    // gain on its position, truncated, a larger gain at the end; one step of the slider is 1/25600.
    void gainSliderIsLinear_data() {
        QTest::addColumn<double>("gain");
        QTest::addColumn<int>("position");
        QTest::newRow("0.03125") << 0.03125 << 800;
        QTest::newRow("0.0371") << 0.0371 << 949;
        QTest::newRow("256 / 65536") << 256.0 / 65536.0 << 100;
        QTest::newRow("0.1") << 0.1 << 1000;
        QTest::newRow("256") << 256.0 << 1000;
        QTest::newRow("0") << 0.0 << 0;
    }
    void gainSliderIsLinear() {
        QFETCH(double, gain);
        QFETCH(int, position);
        CFeducialInfo* record = AddRecord(40, 100);
        record->displayGain = gain;
        QPointer<FiducialToolDialog> tool = Open(LastIndex());
        QVERIFY(tool);
        QCOMPARE(tool->GainSlider()->minimum(), 0);
        QCOMPARE(tool->GainSlider()->maximum(), 1000);
        QCOMPARE(tool->GainSlider()->value(), position);
        QCOMPARE_EQ(record->displayGain, position / 25600.0);
        QTest::keyClick(tool->GainSlider(), Qt::Key_Left);
        QCOMPARE_EQ(record->displayGain, std::max(position - 1, 0) / 25600.0);
        tool->reject();
        Settle();
    }

    // What each control writes, and whether it marks the set point out of date and withdraws the
    // certification (only for an offsetting fiducial, never for a defect image).
    void controlsChangeTheRecordAndTheSetPoint_data() {
        QTest::addColumn<int>("index");
        const std::vector<ControlCase> cases = ControlCases();
        for (std::size_t i = 0; i < cases.size(); ++i)
            QTest::newRow(cases[i].name) << static_cast<int>(i);
    }
    void controlsChangeTheRecordAndTheSetPoint() {
        QFETCH(int, index);
        const ControlCase c = ControlCases().at(static_cast<std::size_t>(index));
        doc->Certified = 1;
        CFeducialInfo* record = AddRecord(40, 100, c.record);
        QPointer<FiducialToolDialog> tool = Open(LastIndex());
        QVERIFY(!tool.isNull());
        CFeducialInfo before;
        before.result = record->result;
        before.displayOffset = record->displayOffset;
        c.act(*tool);
        if (QTest::currentTestFailed())
            return;
        c.check(before, *record);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(record->setPointCurrent, c.setPointCurrent);
        QCOMPARE(doc->Certified, c.certified);
        tool->close();
        Settle();
    }

    // Only the Sobel pass counts offered are taken; anything else shows the record's count again.
    void applyTakesTheOfferedPassCounts_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("passes");
        QTest::addColumn<QString>("shown");
        QTest::newRow("3") << "3" << 3 << "3";
        QTest::newRow("7") << "7" << 1 << "1";
        QTest::newRow("abc") << "abc" << 1 << "1";
        QTest::newRow("0") << "0" << 1 << "1";
        QTest::newRow("4") << "4" << 4 << "4";
    }
    void applyTakesTheOfferedPassCounts() {
        QFETCH(QString, typed);
        QFETCH(int, passes);
        QFETCH(QString, shown);
        CFeducialInfo* record = AddRecord(40, 100);
        QPointer<FiducialToolDialog> tool = Open(LastIndex());
        QVERIFY(tool);
        Retype(tool->DerivativesBox()->lineEdit(), typed);
        QTest::mouseClick(tool->ApplyButton(), Qt::LeftButton);
        QCOMPARE(record->numDerivatives, passes);
        QCOMPARE(tool->DerivativesBox()->currentText(), shown);
        tool->close();
        Settle();
    }

    void offsetTriggerErrorSetsAndClearsTheReference() {
        doc->Certified = 1;
        CFeducialInfo* record = AddRecord(40, 100, [](CFeducialInfo& r) { r.activeValidation = 1; });
        QPointer<FiducialToolDialog> tool = Open();
        QVERIFY(tool);
        QVERIFY(tool->OffsetTriggerBox()->isEnabled());
        ClickBox(tool->OffsetTriggerBox());
        QCOMPARE(record->offsetTriggerError, 1);
        QCOMPARE_EQ(record->referenceResult, record->result);
        QCOMPARE(record->setPointCurrent, 0);
        QCOMPARE(doc->Certified, 0);
        QCOMPARE(MessageTexts(),
                 QStringList{"REMINDER: The image you have just set to must be the same image that\nis "
                             "displayed on QVT right now and it must be the same image that\nyou have "
                             "already calibrated to."});
        ClickBox(tool->OffsetTriggerBox());
        QCOMPARE(record->offsetTriggerError, 0);
        QCOMPARE_EQ(record->referenceResult, -1.0);

        ClickBox(tool->ActiveValidationBox());
        QCOMPARE(record->activeValidation, 0);
        QVERIFY(!tool->OffsetTriggerBox()->isEnabled());
        QVERIFY(!tool->SetButton()->isEnabled());
    }

    // UNDO returns the record to how it opened and keeps the tool up; CANCEL does the same and closes.
    // Both give back the certification that the tool's own changes withdrew, and say so in the log.
    void undoAndCancelReturnToTheOpeningSettings() {
        doc->Certified = 1;
        CFeducialInfo* record = AddRecord(40, 100, Offsetting);
        QPointer<FiducialToolDialog> tool = Open();
        QVERIFY(tool);
        const RecordState opening = StateOf(*record);
        auto change = [&] {
            ClickBox(tool->NoiseReduceBox());
            ClickBox(tool->ThresholdBox());
            host->pending = false;
            QTest::keyClick(tool->ThresholdSlider(), Qt::Key_Home);
            host->pending = false;
            QTest::keyClick(tool->GainSlider(), Qt::Key_PageUp);
            // Dragged in the view.
            doc->LiftFiducial(record);
            doc->MoveFiducial(record, {{60, 90}, {91, 121}});
            QCOMPARE_NE(StateOf(*record), opening);
        };
        const std::size_t logMark = LogMark();
        change();
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(doc->Certified, 0);
        QCOMPARE(LinesSince(logMark),
                 QStringList{"The calibration is no longer certified: a fiducial that offsets the "
                             "defects was changed in the fiducial tool. Its CANCEL or UNDO gives "
                             "the certification back."});
        QTest::mouseClick(tool->UndoButton(), Qt::LeftButton);
        QCOMPARE(StateOf(*record), opening);
        QVERIFY(!tool->NoiseReduceBox()->isChecked());
        QVERIFY(!tool->ThresholdSlider()->isEnabled());
        QVERIFY2(!host->pending, "the view's repaint flag is cleared");
        QVERIFY(!tool.isNull());
        QCOMPARE(doc->Certified, 1);
        const QStringList lines = LinesSince(logMark);
        QCOMPARE(lines.size(), 2);
        QCOMPARE(
            lines[1],
            QStringLiteral(
                "The changes made in the fiducial tool were undone: the calibration is certified again."));
        for (int i = 0; i < kSide; ++i)
            for (int j = 0; j < kSide; ++j)
                QVERIFY2(record->background->At(i, j) == kImageGrey,
                         qPrintable(QString("the image under the place it went back to, at (%1, %2): %3")
                                        .arg(i)
                                        .arg(j)
                                        .arg(record->background->At(i, j))));
        QCOMPARE_NE(Pixel(50, 110), kImageGrey); // painted there again

        change();
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(doc->Certified, 0);
        QTest::mouseClick(tool->CancelButton(), Qt::LeftButton);
        Settle();
        QVERIFY(tool.isNull());
        QCOMPARE(StateOf(*record), opening);
        QCOMPARE(doc->Certified, 1);
        QVERIFY2(ui->Messages().empty(), "no warning after the restore");
        QCOMPARE(FiducialToolOpen, 0);
    }

    // Dropping the fiducial's region after a drag in the view is the tool's own change too.
    void cancelGivesBackWhatADragOfTheRegionWithdrew() {
        doc->Certified = 1;
        CFeducialInfo* record = AddRecord(40, 100, Offsetting);
        QPointer<FiducialToolDialog> tool = Open();
        QVERIFY(tool);
        doc->LiftFiducial(record);
        doc->MoveFiducial(record, {{60, 90}, {91, 121}});
        doc->PlaceFiducial(record);
        QCOMPARE(doc->Certified, 0);
        QTest::mouseClick(tool->CancelButton(), Qt::LeftButton);
        Settle();
        QVERIFY(tool.isNull());
        QCOMPARE(record->roiTopLeft.x, 40);
        QCOMPARE(record->roiTopLeft.y, 100);
        QCOMPARE(doc->Certified, 1);
    }

    // A withdrawal from outside the tool while it is open stays: UNDO and CANCEL restore the fiducial
    // but not the certification, and the closing warning says so.
    void aChangeElsewhereKeepsTheCertificationWithdrawn_data() {
        QTest::addColumn<int>("index");
        const std::vector<ElsewhereCase> cases = ElsewhereCases();
        for (std::size_t i = 0; i < cases.size(); ++i)
            QTest::newRow(cases[i].what) << static_cast<int>(i);
    }
    void aChangeElsewhereKeepsTheCertificationWithdrawn() {
        QFETCH(int, index);
        const ElsewhereCase c = ElsewhereCases().at(static_cast<std::size_t>(index));
        doc->Certified = 1;
        CFeducialInfo* record = AddRecord(40, 100, Offsetting);
        QPointer<FiducialToolDialog> tool = Open(LastIndex());
        QVERIFY(tool);
        ClickBox(tool->NoiseReduceBox()); // the tool's own withdrawal first
        c.elsewhere(*doc);
        QTest::mouseClick(tool->UndoButton(), Qt::LeftButton);
        QCOMPARE(record->noiseReduce, 0);
        QCOMPARE(doc->Certified, 0);

        ClickBox(tool->NoiseReduceBox());
        ui->AnswerNext(IDNO);
        QTest::mouseClick(tool->OkButton(), Qt::LeftButton);
        QCOMPARE(
            MessageTexts(),
            QStringList{"WARNING!!! You are about to invalidate the calibration. To prevent this use the "
                        "CANCEL button.\nCANCEL restores the fiducial but not the certification: the "
                        "calibration was changed elsewhere while this tool was open.\nAre you sure you "
                        "want to do this?"});
        QTest::mouseClick(tool->CancelButton(), Qt::LeftButton);
        Settle();
        QVERIFY(tool.isNull());
        QCOMPARE(doc->Certified, 0);
    }

    // Closing an offsetting fiducial whose set point was current and no longer is asks first: No keeps
    // the tool up, Yes takes the set point again and closes. On a certified calibration the warning
    // tells that CANCEL gives the certification back.
    void closingWarnsBeforeInvalidatingTheCalibration_data() {
        QTest::addColumn<int>("certified");
        QTest::newRow("not certified") << 0;
        QTest::newRow("certified") << 1;
    }
    void closingWarnsBeforeInvalidatingTheCalibration() {
        QFETCH(int, certified);
        doc->Certified = certified;
        CFeducialInfo* record = AddRecord(40, 100, Offsetting);
        QPointer<FiducialToolDialog> tool = Open(LastIndex());
        QVERIFY(tool);
        ClickBox(tool->NoiseReduceBox());
        QCOMPARE(record->setPointCurrent, 0);
        const QString warning =
            QString("WARNING!!! You are about to invalidate the calibration. To prevent this use the "
                    "CANCEL button.\n") +
            (certified ? "The changes made here have withdrawn its certification; CANCEL gives it back.\n"
                       : "") +
            "Are you sure you want to do this?";
        ui->AnswerNext(IDNO);
        QTest::mouseClick(tool->OkButton(), Qt::LeftButton);
        Settle();
        QVERIFY(!tool.isNull());
        QCOMPARE(MessageTexts(), QStringList{warning});
        QCOMPARE(FiducialToolOpen, 1);

        ui->AnswerNext(IDYES);
        QTest::keyClick(tool, Qt::Key_Escape);
        Settle();
        QVERIFY(tool.isNull());
        QCOMPARE(MessageTexts().size(), 3); // the warning again and the reminder of SET
        QCOMPARE_EQ(record->referenceResult, record->result);
        QCOMPARE(record->noiseReduce, 1); // closing keeps the changes
        QCOMPARE(doc->Certified, 0);
    }

    void deleteGivesThePixelsBackAndClosesAtOnce() {
        AddRecord(40, 100, Offsetting);
        QCOMPARE_NE(Pixel(50, 110), kImageGrey); // the fiducial is painted
        QPointer<FiducialToolDialog> tool = Open();
        QVERIFY(tool);

        ui->AnswerNext(IDNO);
        QTest::mouseClick(tool->DeleteButton(), Qt::LeftButton);
        QCOMPARE(doc->FiducialLists[1].GetSize(), 1);

        ui->AnswerNext(IDYES);
        QTest::mouseClick(tool->DeleteButton(), Qt::LeftButton);
        Settle();
        QVERIFY(tool.isNull());
        QCOMPARE(doc->FiducialLists[1].GetSize(), 0);
        QCOMPARE(Pixel(50, 110), kImageGrey);
        QCOMPARE(MessageTexts(), QStringList(2, "Are you sure you want to delete the entire fiducial?"));
        QCOMPARE(FiducialToolOpen, 0);
        QCOMPARE(doc->ShowFiducials, 1);
        QCOMPARE(host->toolsClosed, 1);

        AddRecord(120, 40);
        QPointer<FiducialToolDialog> next = Open();
        QVERIFY2(!next.isNull(), "a new tool opens at once");
    }

    // The tool works on its own record when others leave the list, and closes without touching it
    // when its record goes.
    void holdsItsRecordByIdentity() {
        CFeducialInfo* first = AddRecord(40, 100);
        CFeducialInfo* second = AddRecord(120, 40);
        QPointer<FiducialToolDialog> tool = Open(1);
        QVERIFY(tool);
        doc->FiducialLists[1].RemoveAt(0);
        delete first;
        ClickBox(tool->NegateBox());
        QCOMPARE(second->negate, 1);
        QCOMPARE(tool->Record(), second);

        doc->FiducialLists[1].RemoveAt(0);
        delete second;
        ClickBox(tool->NoiseReduceBox());
        Settle();
        QVERIFY(tool.isNull());
        QCOMPARE(FiducialToolOpen, 0);
        QCOMPARE(doc->FiducialEditing, 0);
    }

    // A slider change waits while the view has not drawn the last one; then the latest position
    // applies.
    void slidersWaitForTheViewsDrawing() {
        CFeducialInfo* record = AddRecord(40, 100, [](CFeducialInfo& r) { r.thresholdOn = 1; });
        QPointer<FiducialToolDialog> tool = Open();
        QVERIFY(tool);
        const int level = record->thresholdLevel;
        host->pending = true;
        QTest::keyClick(tool->ThresholdSlider(), Qt::Key_PageUp);
        QTest::keyClick(tool->ThresholdSlider(), Qt::Key_PageUp);
        QTest::qWait(50);
        QCOMPARE(record->thresholdLevel, level);
        host->pending = false;
        QTRY_COMPARE(record->thresholdLevel, level + 20);
        QVERIFY2(host->pending, "the change asked for the view's drawing");
    }

    // Dragging the threshold slider with the mouse, in small and large steps to and fro, and to either
    // end with the keys: after each step the sensor image shows the record's whole picture, as a paint of
    // it anew leaves the image.
    void thresholdDragsLeaveTheWholePicture() {
        CFeducialInfo* record = AddRecord(40, 100, [](CFeducialInfo& r) {
            // Blurred ramps across and down, so that any step moves some samples across and not others.
            for (int i = 0; i < kSide; ++i)
                for (int j = 0; j < kSide; ++j)
                    r.templateImage->At(i, j) = static_cast<uint16_t>(i < 12 ? 200 + 40 * i : 3000 + 90 * j);
            r.thresholdOn = 1;
            r.noiseReduce = 1;
            r.edgeDetection = 0;
        });
        QPointer<FiducialToolDialog> tool = Open();
        QVERIFY(tool);
        QSlider* slider = tool->ThresholdSlider();
        imaging::CDib& image = *doc->SensorBitmaps[1];
        const auto wholePictureDiffers = [&] {
            imaging::CDib expected(image.Header().width, image.Header().height, 8);
            expected.CreateSection();
            std::memcpy(expected.Bits(), std::as_const(image).Bits(), image.BufferSize());
            expected.PaintImage16ToRoi(record->workImage.get(), record->roiTopLeft.x, record->roiTopLeft.y,
                                       record->roiBottomRight.x, record->roiBottomRight.y,
                                       record->displayOffset, record->displayGain);
            int differ = 0;
            for (int y = 0; y < image.Header().height; ++y)
                for (int x = 0; x < image.Header().width; ++x)
                    differ += image.GetPixel(x, y) != expected.GetPixel(x, y);
            return differ;
        };
        const auto settled = [&] {
            host->pending = false;
            QTRY_COMPARE(record->thresholdLevel, slider->value());
            host->pending = false;
        };
        QStyleOptionSlider option;
        option.initFrom(slider);
        option.orientation = slider->orientation();
        option.minimum = slider->minimum();
        option.maximum = slider->maximum();
        option.sliderPosition = slider->sliderPosition();
        option.sliderValue = slider->value();
        const QRect handle =
            slider->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider);
        QPoint at = handle.center();
        QTest::mousePress(slider, Qt::LeftButton, {}, at);
        int steps = 0;
        for (const int dx : {1, 1, 5, 20, -30, 45, -60, 8, -3, 40}) {
            const int before = slider->value();
            at.rx() += dx;
            QMouseEvent move(QEvent::MouseMove, at, slider->mapToGlobal(at), Qt::NoButton, Qt::LeftButton,
                             Qt::NoModifier);
            QApplication::sendEvent(slider, &move);
            settled();
            steps += slider->value() != before;
            QCOMPARE(wholePictureDiffers(), 0);
        }
        QTest::mouseRelease(slider, Qt::LeftButton, {}, at);
        QVERIFY2(steps >= 8, "the drag moved the slider");
        for (const Qt::Key key : {Qt::Key_End, Qt::Key_Home, Qt::Key_PageUp, Qt::Key_End}) {
            QTest::keyClick(slider, key);
            settled();
            QCOMPARE(wholePictureDiffers(), 0);
        }
    }

    // "Update ROI With QVT" asks first; Yes fetches every fiducial's region again and processes it.
    void updateRoiFetchesEveryFiducialAfterAsking() {
        CFeducialInfo* record = AddRecord(40, 100);
        AddRecord(120, 40);
        QPointer<FiducialToolDialog> tool = Open();
        QVERIFY(tool);
        ui->AnswerNext(IDNO);
        QTest::mouseClick(tool->UpdateRoiButton(), Qt::LeftButton);
        QVERIFY(sim->Requests().empty());

        sim->Script(qvtsim::Command::GetImageROI, qvtsim::Reply::Raw(ColumnEdge(20)));
        doc->CadOverlayStale = 0;
        ui->AnswerNext(IDYES);
        QTest::mouseClick(tool->UpdateRoiButton(), Qt::LeftButton);
        const auto requests = sim->Requests();
        QCOMPARE(std::count(requests.begin(), requests.end(), qvtsim::Command::GetImageROI),
                 std::ptrdiff_t{2});
        QCOMPARE_EQ(record->result, 19.0);
        QCOMPARE(doc->CadOverlayStale, 1);
        QCOMPARE(MessageTexts(), QStringList(2, "This button updates ALL of the fiducial \nimages with "
                                                "the current QVT image.\nAre you sure you want to do this?"));
        QVERIFY(!tool.isNull());
    }

    void openingIsRefusedWhileAToolIsUpOrConnected() {
        AddRecord(40, 100);
        QPointer<FiducialToolDialog> tool = Open();
        QVERIFY(tool);
        QCOMPARE(ui::bitmap::dialogs::OpenFiducialTool(*doc, *host, 0), nullptr);
        QCOMPARE(MessageTexts(), QStringList{"The fiducial tool is already in use."});
        tool->close();
        Settle();

        ConnectFirst();
        if (QTest::currentTestFailed())
            return;
        ui->Clear();
        QCOMPARE(ui::bitmap::dialogs::OpenFiducialTool(*doc, *host, 0), nullptr);
        QCOMPARE(MessageTexts(), QStringList{"This is not allowed while connected to QVT"});
        QCOMPARE(FiducialToolOpen, 0);
    }
};

QTEST_MAIN(FiducialToolTest)
#include "FiducialToolTest.moc"
