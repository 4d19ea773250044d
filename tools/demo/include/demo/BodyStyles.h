#pragma once
// The demo's body styles as data: car-body-like solids lofted through cross-sections along the car
// (x forward to back, y across, z up; millimetres) with the wheel arches cut out.

#include <vector>

namespace demo {

// One cross-section of the body: heights of the bottom, sill, shoulder and roof edges and their
// half widths, at a station x.
struct BodySection {
    double x;
    double bottomZ, bottomHalfWidth;
    double sillZ, sillHalfWidth;
    double shoulderZ, shoulderHalfWidth;
    double roofZ, roofHalfWidth;
};

struct WheelArch {
    double x, z, radius;
};

struct BodyStyleShape {
    int number;             // the body style number the PLC sends
    const char* name;       // for file names
    const char* reportName; // in the shift report
    std::vector<BodySection> sections;
    std::vector<WheelArch> arches;
};

// The demo's body styles: 1 a sedan, 2 a wagon (same front, a longer roof).
const std::vector<BodyStyleShape>& DemoBodyStyles();

} // namespace demo
