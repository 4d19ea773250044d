#pragma once
// The keys of the sensor bitmap view: one table from key and modifier to what the key does, and
// the code that does it on the document. The view turns its keyboard events into virtual-key codes
// and a modifier, and performs only what is its own (the zoom steps). The alignment tool drives the
// same table by sending keys flagged as Ctrl or Shift.

#include "afx/CString.h"
#include "afx/Types.h"

class CVarnoluxDoc;

namespace document {

// Virtual-key codes the table holds (the alignment tool and the zoom buttons send these codes).
enum VirtualKey : int {
    kKeyPageUp = 0x21,
    kKeyPageDown = 0x22,
    kKeyLeft = 0x25,
    kKeyUp = 0x26,
    kKeyRight = 0x27,
    kKeyDown = 0x28,
    kKeyDelete = 0x2E,
    kKey0 = 0x30, // '0' .. '9' are 0x30 .. 0x39
    kKeyA = 0x41,
    kKeyI = 0x49,
    kKeyN = 0x4E,
    kKeyX = 0x58,
    kKeyY = 0x59,
    kKeyNumpad1 = 0x61,
    kKeyNumpad9 = 0x69,
    kKeyAdd = 0x6B,
    kKeySubtract = 0x6D,
    kKeyDecimal = 0x6E,
    kKeyF9 = 0x78,
    kKeyF10 = 0x79,
};

// The flags of a sent key: as from the keyboard, or as with Ctrl or Shift held whatever the
// keyboard's state.
enum class KeyFlags : UINT {
    FromKeyboard = 0,
    AsCtrl = 1234,
    AsShift = 1235,
};

enum class KeyModifier { None, Ctrl, Shift };

// The modifier a key acts with: the flags' own, else Shift when Shift is down (it wins over Ctrl),
// else Ctrl when Ctrl is down.
KeyModifier ResolveKeyModifier(UINT flags, bool ctrlDown, bool shiftDown);

// The step of the calibration adjustments: the factor, and the label the alignment tool shows.
struct AdjustmentSensitivity {
    double stepFactor = 7.0 / 6.0;
    CString stepLabel = "03";
};

// The sensitivity level a level key selects: digit 1..9 and 0 (level "10").
AdjustmentSensitivity SensitivityLevel(int digit);

// Turn of Ctrl + Left at a step factor, in radians (Ctrl + Right turns by its negative).
double RotationStep(double stepFactor);

enum class BitmapKeyAction {
    None,
    ScaleUp,   // scale x step factor
    ScaleDown, // scale / step factor
    Stretch,   // y stretched by the step factor
    Shrink,    // y stretched by 2 - step factor
    RotateCounterClockwise,
    RotateClockwise,
    SkewLeft,  // skew + 0.001
    SkewRight, // skew - 0.001
    TurnPlus45,
    TurnMinus45, // about the vertical axis
    ZoomIn,
    ZoomOut,
    DefectOffsetUp, // defect offsets: y - 1, y + 1, x - 1, x + 1
    DefectOffsetDown,
    DefectOffsetLeft,
    DefectOffsetRight,
    SelectLevel, // the key's sensitivity level
    ShowSensor,  // digits 0..3: that sensor; 4..9: nothing
    NextBodyStyle,
    ShiftTestX,
    ShiftTestY,
    ClearDefects,
    SimulatedScan,
};

// The table's entry for a key with a modifier; None for a key it does not hold.
BitmapKeyAction BitmapKeyActionFor(int virtualKey, KeyModifier modifier);

struct BitmapKeyResult {
    BitmapKeyAction action = BitmapKeyAction::None;
    // Zoom factor the view applies itself (ViewGeometry's key steps); 0 for none.
    double zoomFactor = 0.0;
};

// Does what the key does. A Ctrl key while the calibration is locked does nothing at all; a
// calibration adjustment goes through CVarnoluxDoc::ChangeCalibration (which the lock refuses);
// the test scan runs only where test keys are enabled and otherwise says why it does not.
BitmapKeyResult ApplyBitmapKey(CVarnoluxDoc& doc, AdjustmentSensitivity& sensitivity, int virtualKey,
                               KeyModifier modifier);

// Performs one calibration adjustment of the table (ScaleUp .. TurnMinus45) at the sensitivity's step,
// as the keys and the alignment tool's buttons make it. False when the calibration refused it, or for
// an action that is no calibration adjustment.
bool ApplyCalibrationAdjustment(CVarnoluxDoc& doc, const AdjustmentSensitivity& sensitivity,
                                BitmapKeyAction action);

// The wheel with Ctrl: scale x step factor for a positive delta, / step factor otherwise. False
// when the calibration refused.
bool ApplyCalibrationWheel(CVarnoluxDoc& doc, const AdjustmentSensitivity& sensitivity, int delta);

} // namespace document
