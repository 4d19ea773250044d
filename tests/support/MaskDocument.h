// A document set up for mask work: a calibration that maps CAD (x, y) to image (x, y), a plain 8-bit
// sensor image of a chosen size, boundary lines drawn through image points and the masks read by image
// row (counted from the top).
#pragma once

#include "document/VarnoluxDoc.h"

#include "imaging/Dib.h"
#include "sml/SMLTransform.h"

#include <utility>
#include <vector>

namespace test_support {

inline void UseIdentityCalibration(CVarnoluxDoc& doc) {
    SMLTransform identity;
    doc.forward = identity;
    doc.inverse = identity;
    doc.xOffset = doc.yOffset = 0;
    doc.scale = 1.0;
    doc.skew = 0.0;
}

// Replaces the current sensor's image by a blank one of width x height pixels.
inline void UseSensorImage(CVarnoluxDoc& doc, int width, int height) {
    CDib*& bitmap = doc.SensorBitmaps[doc.CurrentSensor];
    delete bitmap;
    bitmap = new CDib(width, height, 8);
    bitmap->CreateSection();
}

// A boundary line of the current style through the image points (x, y from the top).
inline void AddLine(CVarnoluxDoc& doc, const std::vector<std::pair<double, double>>& points) {
    std::vector<double> xyz;
    for (const auto& [x, y] : points)
        xyz.insert(xyz.end(), {x, y, 0.0});
    doc.AddBoundaryPolyline(xyz.data(), static_cast<int>(points.size()));
}

inline void AddRectangle(CVarnoluxDoc& doc, double left, double top, double right, double bottom) {
    AddLine(doc, {{left, top}, {right, top}, {right, bottom}, {left, bottom}, {left, top}});
}

// The pixel (x, y from the top) of a bottom-up mask bitmap.
inline int MaskPixel(const CDib* dib, int x, int yFromTop) {
    return dib->GetPixel(x, dib->Height() - 1 - yFromTop);
}

// The shift-click on the mask pixel (x, y from the top).
inline bool Seed(CVarnoluxDoc& doc, int x, int yFromTop) {
    return doc.AddZoneSeed(x, doc.ScannerMask[doc.CurrentStyle]->Height() - yFromTop);
}

} // namespace test_support
