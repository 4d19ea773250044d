// The operator's adjustments of the calibration, all through one operation.
#include "document/VarnoluxDoc.h"

#include <cmath>

using document::CalibrationChange;

void CVarnoluxDoc::StretchCalibration(const std::array<float, 3>& factors) {
    SMLTransform m;
    m.SetFromFloats(matrix);
    SMLTransform mi;
    mi.Invert(m);
    // The unit diagonal in image axes, stretched there and carried back to CAD axes.
    SMLVector3 diagonal;
    diagonal.Set(1.0f, 1.0f, 1.0f);
    SMLVector3 v;
    m.RotateVector(diagonal, v);
    v.Set(v.x * factors[0], v.y * factors[1], v.z * factors[2]);
    SMLVector3 u;
    mi.RotateVector(v, u);
    SMLTransform s;
    s.SetScale(u);
    SMLTransform stretched;
    stretched.Multiply(m, s);
    stretched.GetFloats(matrix);
    forward = stretched;
    inverse.Invert(stretched);
}

bool CVarnoluxDoc::ChangeCalibration(const CalibrationChange& change) {
    if (locked != 0)
        return false;
    switch (change.kind) {
    case CalibrationChange::Kind::MoveOffsets:
        xOffset += change.dx;
        yOffset += change.dy;
        break;
    case CalibrationChange::Kind::SetScale:
        if (!std::isfinite(change.value) || change.value <= 0.0)
            return false;
        scale = change.value;
        break;
    case CalibrationChange::Kind::Stretch:
        StretchCalibration(change.vector);
        break;
    case CalibrationChange::Kind::Rotate:
        RotateCalibration(change.angle, change.vector.data());
        break;
    case CalibrationChange::Kind::Skew:
        skew += change.value;
        break;
    case CalibrationChange::Kind::Reset:
        ResetCalibration();
        break;
    }
    ++CadRevision;
    CadOverlayStale = 1;
    // The masks were drawn from the boundary lines projected through the old calibration.
    for (int style = 0; style < StyleCount; ++style)
        MaskIsOld[style] = 1;
    Uncertify();
    SetModifiedFlag(TRUE);
    InvalidateBitmapViews();
    InvalidateMaskViews();
    return true;
}
