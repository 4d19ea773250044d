// The sensor bitmap view's keys and the one calibration change operation.
#include "DocumentFixture.h"

#include "document/BitmapKeys.h"
#include "document/TestKeys.h"

#include "qvtlink/QvtLink.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace document_test {
namespace {

using document::BitmapKeyAction;
using document::CalibrationChange;
using document::KeyModifier;

struct CalibrationSnapshot {
    int xOffset;
    int yOffset;
    double scale;
    double skew;
    std::array<float, 16> matrix;
    bool operator==(const CalibrationSnapshot&) const = default;
};

CalibrationSnapshot Snapshot(const CVarnoluxDoc& doc) {
    CalibrationSnapshot s{doc.xOffset, doc.yOffset, doc.scale, doc.skew, {}};
    std::memcpy(s.matrix.data(), doc.matrix, sizeof doc.matrix);
    return s;
}

// Image point of a CAD point.
std::array<float, 3> Image(CVarnoluxDoc& doc, float x, float y, float z) {
    const float cad[3] = {x, y, z};
    std::array<float, 3> image{};
    doc.CadToBitmap(cad, image.data());
    return image;
}

void AddDefect(CVarnoluxDoc& doc, float x, float y) {
    auto* record = static_cast<QvtDefectRecord*>(std::malloc(sizeof(QvtDefectRecord)));
    *record = {x, y, 1.0f, 1.0f, 1.0f};
    doc.CurrentDefects.defects.Add(record);
}

class BitmapKeysTest : public DocumentTest {
protected:
    void SetUp() override {
        DocumentTest::SetUp();
        doc = std::make_unique<CVarnoluxDoc>();
        doc->StyleCount = 2;
        doc->AddView(&bitmapView);
        doc->AddView(&maskView);
    }
    void TearDown() override {
        doc->RemoveView(&bitmapView);
        doc->RemoveView(&maskView);
        doc.reset();
        DocumentTest::TearDown();
    }
    document::BitmapKeyResult Press(int key, KeyModifier modifier) {
        return document::ApplyBitmapKey(*doc, sensitivity, key, modifier);
    }

    std::unique_ptr<CVarnoluxDoc> doc;
    document::AdjustmentSensitivity sensitivity;
    CountingView bitmapView{DocumentViewKind::Bitmap};
    CountingView maskView{DocumentViewKind::Mask};
};

// What a key is meant to do, for the table below.
enum class Effect { Calibration, Zoom, DefectOffset, Level, Sensor, SameSensor, Nothing };

struct KeyCase {
    const char* name;
    int key;
    KeyModifier modifier;
    Effect effect;
};

constexpr KeyModifier kCtrl = KeyModifier::Ctrl;
constexpr KeyModifier kShift = KeyModifier::Shift;
constexpr KeyModifier kPlain = KeyModifier::None;

const KeyCase kKeyCases[] = {
    {"Ctrl PageDown", document::kKeyPageDown, kCtrl, Effect::Calibration},
    {"Ctrl keypad +", document::kKeyAdd, kCtrl, Effect::Calibration},
    {"Ctrl PageUp", document::kKeyPageUp, kCtrl, Effect::Calibration},
    {"Ctrl keypad -", document::kKeySubtract, kCtrl, Effect::Calibration},
    {"Ctrl Up", document::kKeyUp, kCtrl, Effect::Calibration},
    {"Ctrl Down", document::kKeyDown, kCtrl, Effect::Calibration},
    {"Ctrl Left", document::kKeyLeft, kCtrl, Effect::Calibration},
    {"Ctrl Right", document::kKeyRight, kCtrl, Effect::Calibration},
    {"Shift Up", document::kKeyUp, kShift, Effect::Calibration},
    {"Shift Down", document::kKeyDown, kShift, Effect::Calibration},
    {"Shift Left", document::kKeyLeft, kShift, Effect::Calibration},
    {"Shift Right", document::kKeyRight, kShift, Effect::Calibration},
    {"PageDown", document::kKeyPageDown, kPlain, Effect::Zoom},
    {"Shift PageDown", document::kKeyPageDown, kShift, Effect::Zoom},
    {"PageUp", document::kKeyPageUp, kPlain, Effect::Zoom},
    {"Shift keypad -", document::kKeySubtract, kShift, Effect::Zoom},
    {"Up", document::kKeyUp, kPlain, Effect::DefectOffset},
    {"Down", document::kKeyDown, kPlain, Effect::DefectOffset},
    {"Left", document::kKeyLeft, kPlain, Effect::DefectOffset},
    {"Right", document::kKeyRight, kPlain, Effect::DefectOffset},
    {"Ctrl 5", document::kKey0 + 5, kCtrl, Effect::Level},
    {"Ctrl 0", document::kKey0, kCtrl, Effect::Level},
    {"A", document::kKeyA, kPlain, Effect::Level},
    {"Ctrl keypad 1", document::kKeyNumpad1, kCtrl, Effect::Level},
    {"2", document::kKey0 + 2, kPlain, Effect::Sensor},
    {"Shift 3", document::kKey0 + 3, kShift, Effect::Sensor},
    {"1, the sensor shown", document::kKey0 + 1, kPlain, Effect::SameSensor},
    {"5", document::kKey0 + 5, kPlain, Effect::Nothing},
    {"Ctrl F1", 0x70, kCtrl, Effect::Nothing},
};

TEST_F(BitmapKeysTest, EveryKeyWithAndWithoutLockCertifiedAndNot) {
    for (const KeyCase& c : kKeyCases)
        for (int locked : {0, 1})
            for (int certified : {0, 1}) {
                SCOPED_TRACE(testing::Message()
                             << c.name << " locked " << locked << " certified " << certified);
                CVarnoluxDoc d;
                d.StyleCount = 2;
                d.MaskIsOld = {};
                d.locked = locked;
                d.Certified = certified;
                d.CadRevision = 7;
                d.CurrentSensor = 1;
                document::AdjustmentSensitivity level = document::SensitivityLevel(1);
                const CalibrationSnapshot before = Snapshot(d);

                const document::BitmapKeyResult result =
                    document::ApplyBitmapKey(d, level, c.key, c.modifier);

                // With the lock on, a Ctrl key does nothing at all and no key adjusts the calibration.
                const bool blocked = locked && (c.modifier == kCtrl || c.effect == Effect::Calibration);
                const bool adjusted = c.effect == Effect::Calibration && !blocked;
                EXPECT_EQ(Snapshot(d) == before, !adjusted);
                EXPECT_EQ(d.CadRevision, adjusted ? 8 : 7);
                EXPECT_EQ(d.MaskIsOld[0] + d.MaskIsOld[1], adjusted ? 2 : 0);
                // Showing another sensor changes the view only.
                const bool withdrawn = adjusted || c.effect == Effect::DefectOffset;
                EXPECT_EQ(d.IsCertified(), withdrawn ? 0 : certified);

                EXPECT_EQ(result.zoomFactor != 0.0, c.effect == Effect::Zoom && !blocked);
                EXPECT_EQ(d.DefectOffsetX != 0 || d.DefectOffsetY != 0, c.effect == Effect::DefectOffset);
                const bool newLevel = c.effect == Effect::Level && !blocked && c.key != 'A' && c.key != 0x61;
                EXPECT_EQ(level.stepLabel != "01", newLevel);
                EXPECT_EQ(d.CurrentSensor != 1, c.effect == Effect::Sensor);
            }
}

TEST_F(BitmapKeysTest, ModifierComesFromTheFlagsElseTheKeyboardWithShiftWinning) {
    struct Case {
        UINT flags;
        bool ctrl;
        bool shift;
        KeyModifier expected;
    };
    const Case cases[] = {
        {1234, false, false, kCtrl}, {1234, false, true, kCtrl}, {1235, true, false, kShift},
        {0, false, false, kPlain},   {0, true, false, kCtrl},    {0, false, true, kShift},
        {0, true, true, kShift},     {1, true, false, kCtrl},    {1236, false, false, kPlain},
    };
    for (const Case& c : cases)
        EXPECT_EQ(document::ResolveKeyModifier(c.flags, c.ctrl, c.shift), c.expected)
            << c.flags << " " << c.ctrl << " " << c.shift;
    EXPECT_EQ(static_cast<UINT>(document::KeyFlags::AsCtrl), 1234u);
    EXPECT_EQ(static_cast<UINT>(document::KeyFlags::AsShift), 1235u);
}

TEST_F(BitmapKeysTest, SensitivityLevelsAndTheirTurns) {
    struct Case {
        int key;
        const char* label;
        double factor;
        double degrees;
    };
    const Case cases[] = {
        {'1', "01", 7.0 / 6.0, 45.0}, {'2', "02", 13.0 / 12.0, 33.333}, {'3', "03", 1.04, 16.0},
        {'4', "04", 1.02, 8.0},       {'5', "05", 1.002, 0.8},          {'6', "06", 1.001, 0.4},
        {'7', "07", 1.0005, 0.2},     {'8', "08", 1.0001, 0.04},        {'9', "09", 1.00002, 0.008},
        {'0', "10", 1.00001, 0.004},  {'A', "01", 7.0 / 6.0, 45.0},     {0x61, "01", 7.0 / 6.0, 45.0},
    };
    doc->locked = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(Press(c.key, kCtrl).action, BitmapKeyAction::SelectLevel);
        EXPECT_EQ(sensitivity.stepLabel, c.label);
        EXPECT_NEAR(sensitivity.stepFactor, c.factor, 1e-15);
        EXPECT_NEAR(document::RotationStep(sensitivity.stepFactor) * 180.0 / M_PI, c.degrees, 1e-3);
    }
}

TEST_F(BitmapKeysTest, ScaleKeysStepAndStepBackExactly) {
    doc->locked = 0;
    sensitivity = document::SensitivityLevel(1);
    Press(document::kKeyPageDown, kCtrl);
    EXPECT_EQ(doc->scale, 7.0 / 6.0);
    Press(document::kKeyPageUp, kCtrl);
    EXPECT_EQ(doc->scale, 1.0);
    // The wheel with Ctrl steps the same way, and it too leaves the masks old.
    doc->MaskIsOld = {};
    EXPECT_TRUE(document::ApplyCalibrationWheel(*doc, sensitivity, 120));
    EXPECT_EQ(doc->scale, 7.0 / 6.0);
    EXPECT_EQ(doc->MaskIsOld[1], 1);
    EXPECT_TRUE(document::ApplyCalibrationWheel(*doc, sensitivity, -120));
    EXPECT_EQ(doc->scale, 1.0);
    doc->locked = 1;
    EXPECT_FALSE(document::ApplyCalibrationWheel(*doc, sensitivity, 120));
    EXPECT_EQ(doc->scale, 1.0);
}

TEST_F(BitmapKeysTest, StretchThenShrinkLeavesThirtyFiveThirtySixths) {
    doc->locked = 0;
    sensitivity = document::SensitivityLevel(1);
    // At the reset pose the image's rows follow -z and its columns x.
    ASSERT_FLOAT_EQ(Image(*doc, 0, 0, 10)[1], -10.0f);
    Press(document::kKeyUp, kCtrl);
    EXPECT_NEAR(Image(*doc, 0, 0, 10)[1], -10.0 * 7.0 / 6.0, 1e-4);
    EXPECT_NEAR(Image(*doc, 10, 0, 0)[0], 10.0, 1e-4);
    Press(document::kKeyDown, kCtrl);
    EXPECT_NEAR(Image(*doc, 0, 0, 10)[1], -10.0 * 35.0 / 36.0, 1e-4);
    EXPECT_NEAR(Image(*doc, 10, 0, 0)[0], 10.0, 1e-4);
}

TEST_F(BitmapKeysTest, TurnsAboutTheImageAxes) {
    doc->locked = 0;
    struct Case {
        int level;
        int key;
        KeyModifier modifier;
        double degrees; // of the image of the CAD x axis, in the image plane or toward depth
    };
    const Case cases[] = {
        {1, document::kKeyLeft, kCtrl, 45.0},     {2, document::kKeyLeft, kCtrl, 33.333},
        {2, document::kKeyRight, kCtrl, -33.333}, {5, document::kKeyRight, kCtrl, -0.8},
        {1, document::kKeyLeft, kShift, 45.0},    {7, document::kKeyRight, kShift, -45.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.level << " " << c.key);
        doc->ChangeCalibration(CalibrationChange::Reset());
        sensitivity = document::SensitivityLevel(c.level);
        Press(c.key, c.modifier);
        const auto p = Image(*doc, 10, 0, 0);
        // Ctrl turns within the image plane (x, y); Shift about the vertical axis (x, depth).
        const double across = c.modifier == kCtrl ? p[1] : p[2];
        EXPECT_NEAR(std::abs(std::atan2(across, p[0])) * 180.0 / M_PI, std::abs(c.degrees), 1e-3);
        EXPECT_NEAR(std::hypot(p[0], across), 10.0, 1e-4);
    }
}

TEST_F(BitmapKeysTest, ShiftSkewsHoldToTheLock) {
    doc->Certified = 1;
    Press(document::kKeyUp, kShift);
    EXPECT_EQ(doc->skew, 0.0);
    EXPECT_EQ(doc->IsCertified(), 1);
    doc->locked = 0;
    Press(document::kKeyUp, kShift);
    EXPECT_DOUBLE_EQ(doc->skew, 0.001);
    EXPECT_EQ(doc->IsCertified(), 0);
    Press(document::kKeyDown, kShift);
    Press(document::kKeyDown, kShift);
    EXPECT_DOUBLE_EQ(doc->skew, -0.001);
}

TEST_F(BitmapKeysTest, ChangeCalibrationRefusesWhileLockedAndAZeroScale) {
    doc->Certified = 1;
    const CalibrationSnapshot before = Snapshot(*doc);
    const CalibrationChange changes[] = {
        CalibrationChange::MoveOffsets(3, -2), CalibrationChange::SetScale(2.0),
        CalibrationChange::Stretch(1, 2, 1),   CalibrationChange::Rotate(0.5f, 0, 0, 1),
        CalibrationChange::Skew(0.01),         CalibrationChange::Reset(),
    };
    for (const CalibrationChange& change : changes)
        EXPECT_FALSE(doc->ChangeCalibration(change));
    EXPECT_EQ(Snapshot(*doc), before);
    EXPECT_EQ(doc->CadRevision, 0);
    EXPECT_EQ(doc->IsCertified(), 1);
    EXPECT_EQ(bitmapView.invalidated, 0);

    doc->locked = 0;
    for (double bad : {0.0, -1.0, std::nan("")})
        EXPECT_FALSE(doc->ChangeCalibration(CalibrationChange::SetScale(bad)));
    EXPECT_EQ(doc->scale, 1.0);
    EXPECT_EQ(doc->IsCertified(), 1);

    doc->SetModifiedFlag(FALSE);
    EXPECT_TRUE(doc->ChangeCalibration(CalibrationChange::MoveOffsets(3, -2)));
    EXPECT_EQ(doc->xOffset, 3);
    EXPECT_EQ(doc->yOffset, -2);
    EXPECT_EQ(doc->CadRevision, 1);
    EXPECT_EQ(doc->CadOverlayStale, 1);
    EXPECT_EQ(doc->IsCertified(), 0);
    EXPECT_EQ(doc->IsModified(), TRUE);
    EXPECT_EQ(bitmapView.invalidated, 1);
    EXPECT_EQ(maskView.invalidated, 1);
    EXPECT_TRUE(doc->ChangeCalibration(CalibrationChange::Reset()));
    EXPECT_EQ(doc->xOffset, 0);
    EXPECT_EQ(doc->CadRevision, 2);
}

TEST_F(BitmapKeysTest, DefectOffsetKeysLogAndWithdrawTheCertification) {
    doc->Certified = 1;
    const int firstLine = doc->LogRing.writeIndex;
    Press(document::kKeyRight, kPlain);
    Press(document::kKeyRight, kPlain);
    Press(document::kKeyUp, kPlain);
    EXPECT_EQ(doc->DefectOffsetX, 2);
    EXPECT_EQ(doc->DefectOffsetY, -1);
    EXPECT_EQ(doc->IsCertified(), 0);
    const auto lines = LogLines(*doc, firstLine);
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().find("Defect offset: 2 -1"), std::string::npos) << lines.back();
}

TEST_F(BitmapKeysTest, SensorDigitsAndTheirTexture) {
    doc->TextureStale = {};
    EXPECT_EQ(Press('2', kPlain).action, BitmapKeyAction::ShowSensor);
    EXPECT_EQ(doc->CurrentSensor, 2);
    EXPECT_EQ(doc->TextureStale[0], 1);
    EXPECT_EQ(doc->CadOverlayStale, 1);
    Press('5', kPlain);
    EXPECT_EQ(doc->CurrentSensor, 2);
    Press('0', kShift);
    EXPECT_EQ(doc->CurrentSensor, 0);
}

TEST_F(BitmapKeysTest, ShiftTestMovesFiducialResultsAndDefects) {
    auto addFiducial = [&](int direction) {
        auto* record = new imaging::CFeducialInfo();
        record->direction = direction;
        record->result = 10.0;
        doc->FiducialLists[0].Add(record);
    };
    addFiducial(0);
    addFiducial(1);
    AddDefect(*doc, 50.0f, 60.0f);
    Press(document::kKeyX, kPlain);
    Press(document::kKeyF10, kShift);
    EXPECT_EQ(doc->FiducialLists[0][0]->result, 11.0);
    EXPECT_EQ(doc->FiducialLists[0][1]->result, 11.0);
    const auto* defect = static_cast<const QvtDefectRecord*>(doc->CurrentDefects.defects[0]);
    EXPECT_EQ(defect->X, 51.0f);
    EXPECT_EQ(defect->Y, 59.0f);
    EXPECT_EQ(doc->FiducialAdjustX, 1);
    EXPECT_EQ(doc->FiducialAdjustY, 1);

    Press(document::kKeyDelete, kPlain);
    EXPECT_EQ(doc->CurrentDefects.defects.GetSize(), 0);
}

TEST_F(BitmapKeysTest, TestScanKeyOnlyWhereTheInstallationEnablesIt) {
    doc->CurrentVehicle.cid = 4711;
    doc->CurrentVehicle.colorNumber = 3;
    EXPECT_EQ(Press(document::kKeyI, kPlain).action, BitmapKeyAction::SimulatedScan);
    EXPECT_EQ(doc->CurrentVehicle.cid, 4711);
    ASSERT_EQ(ui->Messages().size(), 1u);
    EXPECT_NE(MessageTexts()[0].find("TestKeysEnabled"), std::string::npos);

    profile->WriteProfileInt(afx::kProfileSection, document::kTestKeysEntry, 1);
    for (int i = 0; i < 20; ++i) {
        doc->CurrentVehicle.colorCode = "NH-700M";
        Press(document::kKeyNumpad9, kShift);
        EXPECT_EQ(doc->CurrentVehicle.cid, 1);
        EXPECT_EQ(doc->CurrentVehicle.colorNumber, -1);
        EXPECT_TRUE(doc->CurrentVehicle.colorCode.IsEmpty());
        EXPECT_TRUE(doc->CurrentVehicle.bodyStyle == 1 || doc->CurrentVehicle.bodyStyle == 2);
        EXPECT_TRUE(doc->CurrentStyle == 0 || doc->CurrentStyle == 1);
    }
    EXPECT_EQ(ui->Messages().size(), 1u);
}

} // namespace
} // namespace document_test
