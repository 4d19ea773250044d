#pragma once
// One adjustment of the CAD-to-image calibration, as the operator makes it in the sensor bitmap
// view and the alignment tool. CVarnoluxDoc::ChangeCalibration is the only way such a change reaches
// the document.

#include <array>

namespace document {

struct CalibrationChange {
    enum class Kind {
        MoveOffsets, // xOffset += dx, yOffset += dy (pixels)
        SetScale,    // scale = value
        Stretch,     // stretch along the image axes by the factors in vector
        Rotate,      // turn by angle (radians) about the image axis in vector
        Skew,        // skew += value
        Reset,       // CVarnoluxDoc::ResetCalibration
    };

    Kind kind = Kind::MoveOffsets;
    int dx = 0;
    int dy = 0;
    double value = 0.0;
    std::array<float, 3> vector{};
    float angle = 0.0f;

    static CalibrationChange MoveOffsets(int dx, int dy) {
        CalibrationChange c;
        c.dx = dx;
        c.dy = dy;
        return c;
    }
    static CalibrationChange SetScale(double scale) { return Valued(Kind::SetScale, scale); }
    static CalibrationChange Skew(double delta) { return Valued(Kind::Skew, delta); }
    static CalibrationChange Stretch(float sx, float sy, float sz) {
        CalibrationChange c;
        c.kind = Kind::Stretch;
        c.vector = {sx, sy, sz};
        return c;
    }
    static CalibrationChange Rotate(float radians, float x, float y, float z) {
        CalibrationChange c;
        c.kind = Kind::Rotate;
        c.angle = radians;
        c.vector = {x, y, z};
        return c;
    }
    static CalibrationChange Reset() {
        CalibrationChange c;
        c.kind = Kind::Reset;
        return c;
    }

private:
    static CalibrationChange Valued(Kind kind, double value) {
        CalibrationChange c;
        c.kind = kind;
        c.value = value;
        return c;
    }
};

} // namespace document
