// A document set up for mask work: a calibration that maps CAD (x, y) to image (x, y), and a plain
// 8-bit sensor image of a chosen size.
#pragma once

#include "document/VarnoluxDoc.h"

#include "imaging/Dib.h"
#include "sml/SMLTransform.h"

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

} // namespace test_support
