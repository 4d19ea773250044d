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

#include <algorithm>
#include <cmath>

namespace bitmap_dialogs_test {
namespace {

using ui::bitmap::dialogs::FiducialToolDialog;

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

RecordState StateOf(const CFeducialInfo& r) {
    return {r.roiTopLeft, r.roiBottomRight, r.thresholdLevel,     r.displayOffset,   r.displayGain,
            r.result,     r.noiseReduce,    r.thresholdOn,        r.edgeDetection,   r.numDerivatives,
            r.negate,     r.direction,      r.offsetTriggerError, r.referenceResult, r.setPointCurrent};
}

class FiducialToolTest : public BitmapDialogsTest {
protected:
    void SetUp() override {
        BitmapDialogsTest::SetUp();
        doc->CurrentSensor = 1;
        host.sensor = 1;
        doc->SensorBitmaps[1]->Fill(kImageGrey);
        FiducialToolOpen = 0;
    }
    void TearDown() override {
        BitmapDialogsTest::TearDown();
        FiducialToolOpen = 0;
    }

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
    static void Offsetting(CFeducialInfo& r) {
        r.activeValidation = 1;
        r.offsetTriggerError = 1;
        r.setPointCurrent = 1;
        r.referenceResult = 11.0;
    }
    FiducialToolDialog* Open(int index = 0) {
        FiducialToolDialog* tool = ui::bitmap::dialogs::OpenFiducialTool(*doc, host, index);
        EXPECT_NE(tool, nullptr);
        host.pending = false;
        return tool;
    }
    // Lets a closed tool delete itself.
    static void Settle() {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
    uint8_t Pixel(int x, int y) const { return doc->SensorBitmaps[1]->GetPixel(x, y); }
};

// The controls show the record; the enabled states follow its type, validation, edge detection and
// threshold; the document knows the tool is up.
TEST_F(FiducialToolTest, OpensShowingTheRecord) {
    struct Case {
        int direction, roiType, activeValidation, edgeDetection, thresholdOn;
    } cases[] = {
        {0, 0, 0, 1, 0},
        {1, 0, 1, 0, 1},
        {1, 1, 1, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.direction << c.roiType << c.activeValidation << c.edgeDetection << c.thresholdOn);
        doc->SetModifiedFlag(FALSE);
        AddRecord(40, 100, [&](CFeducialInfo& r) {
            r.direction = c.direction;
            r.roiType = c.roiType;
            r.activeValidation = c.activeValidation;
            r.edgeDetection = c.edgeDetection;
            r.thresholdOn = c.thresholdOn;
            r.numDerivatives = 2;
        });
        const int index = doc->FiducialLists[1].GetSize() - 1;
        QPointer<FiducialToolDialog> tool = Open(index);
        EXPECT_EQ(tool->windowTitle(), "R.O.I. Setup Tool");
        EXPECT_EQ(tool->HorizontalButton()->isChecked(), c.direction == 0);
        EXPECT_EQ(tool->VerticalButton()->isChecked(), c.direction == 1);
        const bool fiducial = c.roiType == 0;
        EXPECT_EQ(tool->VerticalButton()->isEnabled(), fiducial);
        EXPECT_EQ(tool->HorizontalButton()->isEnabled(), fiducial);
        EXPECT_EQ(tool->ActiveValidationBox()->isEnabled(), fiducial);
        EXPECT_EQ(tool->OffsetTriggerBox()->isEnabled(), fiducial && c.activeValidation == 1);
        EXPECT_EQ(tool->SetButton()->isEnabled(), fiducial && c.activeValidation == 1);
        for (QWidget* w : std::initializer_list<QWidget*>{tool->DerivativesBox(), tool->BothDirectionsBox(),
                                                          tool->ApplyButton(), tool->FlipSearchBox()})
            EXPECT_EQ(w->isEnabled(), c.edgeDetection == 1);
        EXPECT_EQ(tool->ThresholdSlider()->isEnabled(), c.thresholdOn == 1);
        EXPECT_EQ(tool->EdgeDetectionBox()->isChecked(), c.edgeDetection == 1);
        EXPECT_EQ(tool->DerivativesBox()->currentText(), "2");
        EXPECT_TRUE(tool->OkButton()->isDefault());

        EXPECT_EQ(FiducialToolOpen, 1);
        EXPECT_EQ(doc->FiducialEditing, 1);
        EXPECT_EQ(doc->EditedFiducial, index);
        EXPECT_EQ(doc->EditedFiducialSensor, 1);
        EXPECT_EQ(doc->ShowFiducials, 0);
        EXPECT_TRUE(doc->IsModified());
        EXPECT_EQ(host.repainted, doc->FiducialLists[1][index]);

        QTest::keyClick(tool, Qt::Key_Escape);
        Settle();
        EXPECT_TRUE(tool.isNull());
        EXPECT_EQ(FiducialToolOpen, 0);
        EXPECT_EQ(doc->FiducialEditing, 0);
        EXPECT_EQ(doc->ShowFiducials, 1);
    }
}

// The gain slider is linear: position p, 0 .. 1000, is the gain p / 25600. Opening puts the record's
// gain on its position, truncated, a larger gain at the end; one step of the slider is 1/25600.
TEST_F(FiducialToolTest, GainSliderIsLinear) {
    struct Case {
        double gain;
        int position;
    } cases[] = {{0.03125, 800}, {0.0371, 949}, {256.0 / 65536.0, 100}, {0.1, 1000}, {256.0, 1000}, {0.0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gain);
        CFeducialInfo* record = AddRecord(40, 100);
        record->displayGain = c.gain;
        QPointer<FiducialToolDialog> tool = Open(doc->FiducialLists[1].GetSize() - 1);
        EXPECT_EQ(tool->GainSlider()->minimum(), 0);
        EXPECT_EQ(tool->GainSlider()->maximum(), 1000);
        EXPECT_EQ(tool->GainSlider()->value(), c.position);
        EXPECT_EQ(record->displayGain, c.position / 25600.0);
        QTest::keyClick(tool->GainSlider(), Qt::Key_Left);
        EXPECT_EQ(record->displayGain, std::max(c.position - 1, 0) / 25600.0);
        tool->reject();
        Settle();
    }
}

// What each control writes, and whether it marks the set point out of date and withdraws the
// certification (only for an offsetting fiducial, never for a defect image).
TEST_F(FiducialToolTest, ControlsChangeTheRecordAndTheSetPoint) {
    struct Case {
        const char* name;
        std::function<void(CFeducialInfo&)> record;
        std::function<void(FiducialToolDialog&)> act;
        std::function<void(const CFeducialInfo& before, const CFeducialInfo& after)> check;
        int setPointCurrent;
        int certified;
    };
    const std::vector<Case> cases = {
        {"Horizontal recomputes the levels",
         [](CFeducialInfo& r) {
             Offsetting(r);
             r.direction = 1;
         },
         [](FiducialToolDialog& t) { ClickBox(t.HorizontalButton()); },
         [](const CFeducialInfo&, const CFeducialInfo& r) {
             EXPECT_EQ(r.direction, 0);
             int offset = 0;
             double gain = 0;
             r.workImage->GetDisplayLevels(&offset, &gain);
             EXPECT_EQ(r.displayOffset, offset);
             // On the gain slider's step below it.
             EXPECT_EQ(r.displayGain, std::min(std::trunc(gain * 25600.0), 1000.0) / 25600.0);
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
             EXPECT_EQ(r.direction, 1);
             EXPECT_EQ(r.displayOffset, 1234);
             EXPECT_EQ(r.displayGain, 0.02);
         },
         0, 0},
        {"Threshold box leaves the set point", Offsetting,
         [](FiducialToolDialog& t) { ClickBox(t.ThresholdBox()); },
         [](const CFeducialInfo&, const CFeducialInfo& r) { EXPECT_EQ(r.thresholdOn, 1); }, 1, 1},
        {"Threshold slider",
         [](CFeducialInfo& r) {
             Offsetting(r);
             r.thresholdOn = 1;
         },
         [](FiducialToolDialog& t) { QTest::keyClick(t.ThresholdSlider(), Qt::Key_Home); },
         [](const CFeducialInfo&, const CFeducialInfo& r) { EXPECT_EQ(r.thresholdLevel, 0); }, 0, 0},
        {"Noise Reduce", Offsetting, [](FiducialToolDialog& t) { ClickBox(t.NoiseReduceBox()); },
         [](const CFeducialInfo&, const CFeducialInfo& r) { EXPECT_EQ(r.noiseReduce, 1); }, 0, 0},
        {"Negate on a fiducial that does not offset", [](CFeducialInfo& r) { r.setPointCurrent = 1; },
         [](FiducialToolDialog& t) { ClickBox(t.NegateBox()); },
         [](const CFeducialInfo&, const CFeducialInfo& r) { EXPECT_EQ(r.negate, 1); }, 0, 1},
        {"Edge Detection off on a defect image",
         [](CFeducialInfo& r) {
             Offsetting(r);
             r.roiType = 1;
         },
         [](FiducialToolDialog& t) {
             ClickBox(t.EdgeDetectionBox());
             EXPECT_FALSE(t.ApplyButton()->isEnabled());
         },
         [](const CFeducialInfo&, const CFeducialInfo& r) { EXPECT_EQ(r.edgeDetection, 0); }, 0, 1},
        {"Flip Edge Search Direction", Offsetting, [](FiducialToolDialog& t) { ClickBox(t.FlipSearchBox()); },
         [](const CFeducialInfo&, const CFeducialInfo& r) {
             EXPECT_EQ(r.flipSearch, 1);
             EXPECT_EQ(r.bothDirections, 0);
         },
         0, 0},
        {"Offset slider only repaints", Offsetting,
         [](FiducialToolDialog& t) { QTest::keyClick(t.OffsetSlider(), Qt::Key_PageUp); },
         [](const CFeducialInfo& before, const CFeducialInfo& r) {
             EXPECT_EQ(r.displayOffset, before.displayOffset + 10);
             EXPECT_EQ(r.result, before.result);
         },
         1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        doc->Certified = 1;
        CFeducialInfo* record = AddRecord(40, 100, c.record);
        QPointer<FiducialToolDialog> tool = Open(doc->FiducialLists[1].GetSize() - 1);
        ASSERT_FALSE(tool.isNull());
        CFeducialInfo before;
        before.result = record->result;
        before.displayOffset = record->displayOffset;
        c.act(*tool);
        c.check(before, *record);
        EXPECT_EQ(record->setPointCurrent, c.setPointCurrent);
        EXPECT_EQ(doc->Certified, c.certified);
        tool->close();
        ui->Clear();
        Settle();
    }
}

// Only the Sobel pass counts offered are taken; anything else shows the record's count again.
TEST_F(FiducialToolTest, ApplyTakesTheOfferedPassCounts) {
    struct Case {
        const char* typed;
        int passes;
        const char* shown;
    } cases[] = {{"3", 3, "3"}, {"7", 1, "1"}, {"abc", 1, "1"}, {"0", 1, "1"}, {"4", 4, "4"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        CFeducialInfo* record = AddRecord(40, 100);
        QPointer<FiducialToolDialog> tool = Open(doc->FiducialLists[1].GetSize() - 1);
        Retype(tool->DerivativesBox()->lineEdit(), c.typed);
        QTest::mouseClick(tool->ApplyButton(), Qt::LeftButton);
        EXPECT_EQ(record->numDerivatives, c.passes);
        EXPECT_EQ(tool->DerivativesBox()->currentText(), c.shown);
        tool->close();
        Settle();
    }
}

TEST_F(FiducialToolTest, OffsetTriggerErrorSetsAndClearsTheReference) {
    doc->Certified = 1;
    CFeducialInfo* record = AddRecord(40, 100, [](CFeducialInfo& r) { r.activeValidation = 1; });
    QPointer<FiducialToolDialog> tool = Open();
    ASSERT_TRUE(tool->OffsetTriggerBox()->isEnabled());
    ClickBox(tool->OffsetTriggerBox());
    EXPECT_EQ(record->offsetTriggerError, 1);
    EXPECT_EQ(record->referenceResult, record->result);
    EXPECT_EQ(record->setPointCurrent, 0);
    EXPECT_EQ(doc->Certified, 0);
    EXPECT_EQ(MessageTexts(), std::vector<std::string>{
                                  "REMINDER: The image you have just set to must be the same image that\nis "
                                  "displayed on QVT right now and it must be the same image that\nyou have "
                                  "already calibrated to."});
    ClickBox(tool->OffsetTriggerBox());
    EXPECT_EQ(record->offsetTriggerError, 0);
    EXPECT_EQ(record->referenceResult, -1.0);

    ClickBox(tool->ActiveValidationBox());
    EXPECT_EQ(record->activeValidation, 0);
    EXPECT_FALSE(tool->OffsetTriggerBox()->isEnabled());
    EXPECT_FALSE(tool->SetButton()->isEnabled());
}

// UNDO returns the record to how it opened and keeps the tool up; CANCEL does the same and closes.
// Both give back the certification that the tool's own changes withdrew, and say so in the log.
TEST_F(FiducialToolTest, UndoAndCancelReturnToTheOpeningSettings) {
    doc->Certified = 1;
    CFeducialInfo* record = AddRecord(40, 100, Offsetting);
    QPointer<FiducialToolDialog> tool = Open();
    const RecordState opening = StateOf(*record);
    auto change = [&] {
        ClickBox(tool->NoiseReduceBox());
        ClickBox(tool->ThresholdBox());
        host.pending = false;
        QTest::keyClick(tool->ThresholdSlider(), Qt::Key_Home);
        host.pending = false;
        QTest::keyClick(tool->GainSlider(), Qt::Key_PageUp);
        // Dragged in the view.
        doc->LiftFiducial(record);
        doc->MoveFiducial(record, {{60, 90}, {91, 121}});
        ASSERT_NE(StateOf(*record), opening);
    };
    const size_t logMark = LogMark();
    change();
    EXPECT_EQ(doc->Certified, 0);
    EXPECT_EQ(LinesSince(logMark),
              std::vector<std::string>{"The calibration is no longer certified: a fiducial that offsets the "
                                       "defects was changed in the fiducial tool. Its CANCEL or UNDO gives "
                                       "the certification back."});
    QTest::mouseClick(tool->UndoButton(), Qt::LeftButton);
    EXPECT_EQ(StateOf(*record), opening);
    EXPECT_FALSE(tool->NoiseReduceBox()->isChecked());
    EXPECT_FALSE(tool->ThresholdSlider()->isEnabled());
    EXPECT_FALSE(host.pending) << "the view's repaint flag is cleared";
    EXPECT_FALSE(tool.isNull());
    EXPECT_EQ(doc->Certified, 1);
    const auto lines = LinesSince(logMark);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1],
              "The changes made in the fiducial tool were undone: the calibration is certified again.");
    for (int i = 0; i < kSide; ++i)
        for (int j = 0; j < kSide; ++j)
            ASSERT_EQ(record->background->At(i, j), kImageGrey)
                << "the image under the place it went back to";
    EXPECT_NE(Pixel(50, 110), kImageGrey) << "painted there again";

    change();
    EXPECT_EQ(doc->Certified, 0);
    QTest::mouseClick(tool->CancelButton(), Qt::LeftButton);
    Settle();
    EXPECT_TRUE(tool.isNull());
    EXPECT_EQ(StateOf(*record), opening);
    EXPECT_EQ(doc->Certified, 1);
    EXPECT_TRUE(ui->Messages().empty()) << "no warning after the restore";
    EXPECT_EQ(FiducialToolOpen, 0);
}

// Dropping the fiducial's region after a drag in the view is the tool's own change too.
TEST_F(FiducialToolTest, CancelGivesBackWhatADragOfTheRegionWithdrew) {
    doc->Certified = 1;
    CFeducialInfo* record = AddRecord(40, 100, Offsetting);
    QPointer<FiducialToolDialog> tool = Open();
    doc->LiftFiducial(record);
    doc->MoveFiducial(record, {{60, 90}, {91, 121}});
    doc->PlaceFiducial(record);
    EXPECT_EQ(doc->Certified, 0);
    QTest::mouseClick(tool->CancelButton(), Qt::LeftButton);
    Settle();
    EXPECT_TRUE(tool.isNull());
    EXPECT_EQ(record->roiTopLeft, (imaging::DibPoint{40, 100}));
    EXPECT_EQ(doc->Certified, 1);
}

// A withdrawal from outside the tool while it is open stays: UNDO and CANCEL restore the fiducial but
// not the certification, and the closing warning says so.
TEST_F(FiducialToolTest, AChangeElsewhereKeepsTheCertificationWithdrawn) {
    struct Case {
        const char* what;
        std::function<void(CVarnoluxDoc&)> elsewhere;
    };
    const Case cases[] = {
        {"defect offset moved", [](CVarnoluxDoc& d) { d.MoveDefectOffsets(1, 0); }},
        {"calibration turned",
         [](CVarnoluxDoc& d) {
             d.locked = 0;
             d.ChangeCalibration(document::CalibrationChange::Skew(0.001));
             d.locked = 1;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        doc->Certified = 1;
        CFeducialInfo* record = AddRecord(40, 100, Offsetting);
        QPointer<FiducialToolDialog> tool = Open(doc->FiducialLists[1].GetSize() - 1);
        ClickBox(tool->NoiseReduceBox()); // the tool's own withdrawal first
        c.elsewhere(*doc);
        QTest::mouseClick(tool->UndoButton(), Qt::LeftButton);
        EXPECT_EQ(record->noiseReduce, 0);
        EXPECT_EQ(doc->Certified, 0);

        ClickBox(tool->NoiseReduceBox());
        ui->AnswerNext(IDNO);
        QTest::mouseClick(tool->OkButton(), Qt::LeftButton);
        EXPECT_EQ(
            MessageTexts(),
            std::vector<std::string>{
                "WARNING!!! You are about to invalidate the calibration. To prevent this use the CANCEL "
                "button.\nCANCEL restores the fiducial but not the certification: the calibration was "
                "changed elsewhere while this tool was open.\nAre you sure you want to do this?"});
        QTest::mouseClick(tool->CancelButton(), Qt::LeftButton);
        Settle();
        EXPECT_TRUE(tool.isNull());
        EXPECT_EQ(doc->Certified, 0);
        ui->Clear();
    }
}

// Closing an offsetting fiducial whose set point was current and no longer is asks first: No keeps
// the tool up, Yes takes the set point again and closes. On a certified calibration the warning tells
// that CANCEL gives the certification back.
TEST_F(FiducialToolTest, ClosingWarnsBeforeInvalidatingTheCalibration) {
    for (int certified : {0, 1}) {
        SCOPED_TRACE(certified);
        doc->Certified = certified;
        CFeducialInfo* record = AddRecord(40, 100, Offsetting);
        QPointer<FiducialToolDialog> tool = Open(doc->FiducialLists[1].GetSize() - 1);
        ClickBox(tool->NoiseReduceBox());
        ASSERT_EQ(record->setPointCurrent, 0);
        const std::string warning =
            std::string("WARNING!!! You are about to invalidate the calibration. To prevent this use the "
                        "CANCEL button.\n") +
            (certified ? "The changes made here have withdrawn its certification; CANCEL gives it back.\n"
                       : "") +
            "Are you sure you want to do this?";
        ui->AnswerNext(IDNO);
        QTest::mouseClick(tool->OkButton(), Qt::LeftButton);
        Settle();
        ASSERT_FALSE(tool.isNull());
        EXPECT_EQ(MessageTexts(), std::vector<std::string>{warning});
        EXPECT_EQ(FiducialToolOpen, 1);

        ui->AnswerNext(IDYES);
        QTest::keyClick(tool, Qt::Key_Escape);
        Settle();
        EXPECT_TRUE(tool.isNull());
        EXPECT_EQ(MessageTexts().size(), 3u) << "the warning again and the reminder of SET";
        EXPECT_EQ(record->referenceResult, record->result);
        EXPECT_EQ(record->noiseReduce, 1) << "closing keeps the changes";
        EXPECT_EQ(doc->Certified, 0);
        ui->Clear();
    }
}

TEST_F(FiducialToolTest, DeleteGivesThePixelsBackAndClosesAtOnce) {
    AddRecord(40, 100, Offsetting);
    ASSERT_NE(Pixel(50, 110), kImageGrey) << "the fiducial is painted";
    QPointer<FiducialToolDialog> tool = Open();

    ui->AnswerNext(IDNO);
    QTest::mouseClick(tool->DeleteButton(), Qt::LeftButton);
    EXPECT_EQ(doc->FiducialLists[1].GetSize(), 1);

    ui->AnswerNext(IDYES);
    QTest::mouseClick(tool->DeleteButton(), Qt::LeftButton);
    Settle();
    EXPECT_TRUE(tool.isNull());
    EXPECT_EQ(doc->FiducialLists[1].GetSize(), 0);
    EXPECT_EQ(Pixel(50, 110), kImageGrey);
    EXPECT_EQ(MessageTexts(),
              (std::vector<std::string>(2, "Are you sure you want to delete the entire fiducial?")));
    EXPECT_EQ(FiducialToolOpen, 0);
    EXPECT_EQ(doc->ShowFiducials, 1);
    EXPECT_EQ(host.toolsClosed, 1);

    AddRecord(120, 40);
    QPointer<FiducialToolDialog> next = Open();
    EXPECT_FALSE(next.isNull()) << "a new tool opens at once";
}

// The tool works on its own record when others leave the list, and closes without touching it when
// its record goes.
TEST_F(FiducialToolTest, HoldsItsRecordByIdentity) {
    CFeducialInfo* first = AddRecord(40, 100);
    CFeducialInfo* second = AddRecord(120, 40);
    QPointer<FiducialToolDialog> tool = Open(1);
    doc->FiducialLists[1].RemoveAt(0);
    delete first;
    ClickBox(tool->NegateBox());
    EXPECT_EQ(second->negate, 1);
    EXPECT_EQ(tool->Record(), second);

    doc->FiducialLists[1].RemoveAt(0);
    delete second;
    ClickBox(tool->NoiseReduceBox());
    Settle();
    EXPECT_TRUE(tool.isNull());
    EXPECT_EQ(FiducialToolOpen, 0);
    EXPECT_EQ(doc->FiducialEditing, 0);
}

// A slider change waits while the view has not drawn the last one; then the latest position applies.
TEST_F(FiducialToolTest, SlidersWaitForTheViewsDrawing) {
    CFeducialInfo* record = AddRecord(40, 100, [](CFeducialInfo& r) { r.thresholdOn = 1; });
    QPointer<FiducialToolDialog> tool = Open();
    const int level = record->thresholdLevel;
    host.pending = true;
    QTest::keyClick(tool->ThresholdSlider(), Qt::Key_PageUp);
    QTest::keyClick(tool->ThresholdSlider(), Qt::Key_PageUp);
    QTest::qWait(50);
    EXPECT_EQ(record->thresholdLevel, level);
    host.pending = false;
    QTRY_COMPARE(record->thresholdLevel, level + 20);
    EXPECT_TRUE(host.pending) << "the change asked for the view's drawing";
}

// "Update ROI With QVT" asks first; Yes fetches every fiducial's region again and processes it.
TEST_F(FiducialToolTest, UpdateRoiFetchesEveryFiducialAfterAsking) {
    CFeducialInfo* record = AddRecord(40, 100);
    AddRecord(120, 40);
    QPointer<FiducialToolDialog> tool = Open();
    ui->AnswerNext(IDNO);
    QTest::mouseClick(tool->UpdateRoiButton(), Qt::LeftButton);
    EXPECT_TRUE(sim.Requests().empty());

    sim.Script(qvtsim::Command::GetImageROI, qvtsim::Reply::Raw(ColumnEdge(20)));
    doc->CadOverlayStale = 0;
    ui->AnswerNext(IDYES);
    QTest::mouseClick(tool->UpdateRoiButton(), Qt::LeftButton);
    const auto requests = sim.Requests();
    EXPECT_EQ(std::count(requests.begin(), requests.end(), qvtsim::Command::GetImageROI), 2);
    EXPECT_EQ(record->result, 19.0);
    EXPECT_EQ(doc->CadOverlayStale, 1);
    EXPECT_EQ(MessageTexts(),
              (std::vector<std::string>(2, "This button updates ALL of the fiducial \nimages with "
                                           "the current QVT image.\nAre you sure you want to do this?")));
    EXPECT_FALSE(tool.isNull());
}

TEST_F(FiducialToolTest, OpeningIsRefusedWhileAToolIsUpOrConnected) {
    AddRecord(40, 100);
    QPointer<FiducialToolDialog> tool = Open();
    EXPECT_EQ(ui::bitmap::dialogs::OpenFiducialTool(*doc, host, 0), nullptr);
    EXPECT_EQ(MessageTexts(), std::vector<std::string>{"The fiducial tool is already in use."});
    tool->close();
    Settle();

    ConnectFirst();
    ui->Clear();
    EXPECT_EQ(ui::bitmap::dialogs::OpenFiducialTool(*doc, host, 0), nullptr);
    EXPECT_EQ(MessageTexts(), std::vector<std::string>{"This is not allowed while connected to QVT"});
    EXPECT_EQ(FiducialToolOpen, 0);
}

} // namespace
} // namespace bitmap_dialogs_test
