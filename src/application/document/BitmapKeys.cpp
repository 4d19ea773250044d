#include "document/BitmapKeys.h"

#include "document/TestKeys.h"
#include "document/VarnoluxDoc.h"
#include "document/ViewGeometry.h"

#include <algorithm>
#include <array>

namespace document {
namespace {

using A = BitmapKeyAction;

// One line of the key table: the keys first .. last, and what they do with Ctrl, with Shift and
// without a modifier.
struct KeyRow {
    int first;
    int last;
    A ctrl;
    A shift;
    A plain;
};

constexpr int kKey9 = kKey0 + 9;

constexpr std::array<KeyRow, 18> kKeyTable{{
    {kKeyPageDown, kKeyPageDown, A::ScaleUp, A::ZoomIn, A::ZoomIn},
    {kKeyAdd, kKeyAdd, A::ScaleUp, A::ZoomIn, A::ZoomIn},
    {kKeyPageUp, kKeyPageUp, A::ScaleDown, A::ZoomOut, A::ZoomOut},
    {kKeySubtract, kKeySubtract, A::ScaleDown, A::ZoomOut, A::ZoomOut},
    {kKeyUp, kKeyUp, A::Stretch, A::SkewLeft, A::DefectOffsetUp},
    {kKeyDown, kKeyDown, A::Shrink, A::SkewRight, A::DefectOffsetDown},
    {kKeyLeft, kKeyLeft, A::RotateCounterClockwise, A::TurnPlus45, A::DefectOffsetLeft},
    {kKeyRight, kKeyRight, A::RotateClockwise, A::TurnMinus45, A::DefectOffsetRight},
    {kKeyA, kKeyA, A::SelectLevel, A::SelectLevel, A::SelectLevel},
    {kKeyNumpad1, kKeyNumpad1, A::SelectLevel, A::SelectLevel, A::SelectLevel},
    {kKey0, kKey9, A::SelectLevel, A::ShowSensor, A::ShowSensor},
    {kKeyN, kKeyN, A::NextBodyStyle, A::NextBodyStyle, A::NextBodyStyle},
    {kKeyDecimal, kKeyDecimal, A::NextBodyStyle, A::NextBodyStyle, A::NextBodyStyle},
    {kKeyX, kKeyX, A::ShiftTestX, A::ShiftTestX, A::ShiftTestX},
    {kKeyF9, kKeyF9, A::ShiftTestX, A::ShiftTestX, A::ShiftTestX},
    {kKeyY, kKeyY, A::ShiftTestY, A::ShiftTestY, A::ShiftTestY},
    {kKeyF10, kKeyF10, A::ShiftTestY, A::ShiftTestY, A::ShiftTestY},
    {kKeyDelete, kKeyDelete, A::ClearDefects, A::ClearDefects, A::ClearDefects},
}};

constexpr std::array<int, 2> kScanKeys{kKeyI, kKeyNumpad9};

struct Level {
    const char* label;
    double factor;
};

// Indexed by digit; 0 is level "10".
constexpr std::array<Level, 10> kLevels{{
    {"10", 1.00001},
    {"01", 1.1666666666666667},
    {"02", 1.0833333333333333},
    {"03", 1.04},
    {"04", 1.02},
    {"05", 1.002},
    {"06", 1.001},
    {"07", 1.0005},
    {"08", 1.0001},
    {"09", 1.00002},
}};

constexpr double kRadiansPerDegree = 0.017453292519943295;
constexpr float kQuarterTurn = 0.7853982f; // 45 degrees

// The digit a level key stands for.
int LevelDigit(int key) {
    return key >= kKey0 && key <= kKey9 ? key - kKey0 : 1;
}

} // namespace

KeyModifier ResolveKeyModifier(UINT flags, bool ctrlDown, bool shiftDown) {
    if (flags == static_cast<UINT>(KeyFlags::AsCtrl))
        return KeyModifier::Ctrl;
    if (flags == static_cast<UINT>(KeyFlags::AsShift))
        return KeyModifier::Shift;
    if (shiftDown)
        return KeyModifier::Shift;
    return ctrlDown ? KeyModifier::Ctrl : KeyModifier::None;
}

AdjustmentSensitivity SensitivityLevel(int digit) {
    const Level& level = kLevels[static_cast<size_t>(std::clamp(digit, 0, 9))];
    return {level.factor, level.label};
}

double RotationStep(double stepFactor) {
    return std::min((stepFactor - 1.0) * 400.0 * kRadiansPerDegree, static_cast<double>(kQuarterTurn));
}

BitmapKeyAction BitmapKeyActionFor(int virtualKey, KeyModifier modifier) {
    if (std::find(kScanKeys.begin(), kScanKeys.end(), virtualKey) != kScanKeys.end())
        return A::SimulatedScan;
    for (const KeyRow& row : kKeyTable)
        if (virtualKey >= row.first && virtualKey <= row.last)
            return modifier == KeyModifier::Ctrl    ? row.ctrl
                   : modifier == KeyModifier::Shift ? row.shift
                                                    : row.plain;
    return A::None;
}

BitmapKeyResult ApplyBitmapKey(CVarnoluxDoc& doc, AdjustmentSensitivity& sensitivity, int virtualKey,
                               KeyModifier modifier) {
    BitmapKeyResult result;
    if (modifier == KeyModifier::Ctrl && doc.locked != 0)
        return result;
    result.action = BitmapKeyActionFor(virtualKey, modifier);
    switch (result.action) {
    case A::None:
        break;
    case A::ScaleUp:
    case A::ScaleDown:
    case A::Stretch:
    case A::Shrink:
    case A::RotateCounterClockwise:
    case A::RotateClockwise:
    case A::SkewLeft:
    case A::SkewRight:
    case A::TurnPlus45:
    case A::TurnMinus45:
        ApplyCalibrationAdjustment(doc, sensitivity, result.action);
        break;
    case A::ZoomIn:
        result.zoomFactor = ViewGeometry::kZoomInFactor;
        break;
    case A::ZoomOut:
        result.zoomFactor = ViewGeometry::kKeyOutFactor;
        break;
    case A::DefectOffsetUp:
        doc.MoveDefectOffsets(0, -1);
        break;
    case A::DefectOffsetDown:
        doc.MoveDefectOffsets(0, 1);
        break;
    case A::DefectOffsetLeft:
        doc.MoveDefectOffsets(-1, 0);
        break;
    case A::DefectOffsetRight:
        doc.MoveDefectOffsets(1, 0);
        break;
    case A::SelectLevel:
        sensitivity = SensitivityLevel(LevelDigit(virtualKey));
        break;
    case A::ShowSensor:
        doc.ShowSensor(virtualKey - kKey0); // 4..9 are no sensor
        break;
    case A::NextBodyStyle:
        doc.NextBodyStyle();
        break;
    case A::ShiftTestX:
        doc.SimulateSensorShift(0);
        break;
    case A::ShiftTestY:
        doc.SimulateSensorShift(1);
        break;
    case A::ClearDefects:
        doc.ClearDefects();
        doc.InvalidateBitmapViews();
        doc.InvalidateCadViews();
        doc.InvalidateMaskViews();
        break;
    case A::SimulatedScan:
        if (TestKeyAllowed())
            doc.SimulateScan();
        break;
    }
    return result;
}

bool ApplyCalibrationAdjustment(CVarnoluxDoc& doc, const AdjustmentSensitivity& sensitivity,
                                BitmapKeyAction action) {
    const double f = sensitivity.stepFactor;
    using C = CalibrationChange;
    switch (action) {
    case A::ScaleUp:
        return doc.ChangeCalibration(C::SetScale(doc.scale * f));
    case A::ScaleDown:
        return doc.ChangeCalibration(C::SetScale(doc.scale / f));
    case A::Stretch:
        return doc.ChangeCalibration(C::Stretch(1.0f, static_cast<float>(f), 1.0f));
    case A::Shrink:
        return doc.ChangeCalibration(C::Stretch(1.0f, static_cast<float>(2.0 - f), 1.0f));
    case A::RotateCounterClockwise:
        return doc.ChangeCalibration(C::Rotate(static_cast<float>(RotationStep(f)), 0.0f, 0.0f, 1.0f));
    case A::RotateClockwise:
        return doc.ChangeCalibration(C::Rotate(static_cast<float>(-RotationStep(f)), 0.0f, 0.0f, 1.0f));
    case A::SkewLeft:
        return doc.ChangeCalibration(C::Skew(0.001));
    case A::SkewRight:
        return doc.ChangeCalibration(C::Skew(-0.001));
    case A::TurnPlus45:
        return doc.ChangeCalibration(C::Rotate(kQuarterTurn, 0.0f, 1.0f, 0.0f));
    case A::TurnMinus45:
        return doc.ChangeCalibration(C::Rotate(-kQuarterTurn, 0.0f, 1.0f, 0.0f));
    default:
        return false;
    }
}

bool ApplyCalibrationWheel(CVarnoluxDoc& doc, const AdjustmentSensitivity& sensitivity, int delta) {
    const double f = sensitivity.stepFactor;
    return doc.ChangeCalibration(CalibrationChange::SetScale(delta > 0 ? doc.scale * f : doc.scale / f));
}

} // namespace document
