// Defect processing step 1: every current defect classified against the current style's repair masks,
// with its zone and the closest edge of the tool area.
#include "document/DefectProcessing.h"
#include "document/VarnoluxDoc.h"

#include "afx/UiServices.h"

#include "qvtlink/QvtLink.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <new>

using namespace document;

namespace {

// A mask bitmap holds at most this many pixels.
constexpr double kMaxMaskPixels = 8000000.0;

std::uint8_t MaskValue(const CDib* mask, int x, int y) {
    return mask ? mask->GetPixel(x, y) : 0;
}

// 255 tool area, 127 scanner band. Any other value, also one a mask loaded from a file may hold, lies
// outside the repair areas: such a defect is neither placed nor stored.
int ClassOfMaskValue(int value) {
    switch (value) {
    case 255:
        return 3;
    case 127:
        return 2;
    default:
        return 1;
    }
}

DefectProcessRecord UnprocessedRecord() {
    DefectProcessRecord record;
    record.defectClass = 1;
    record.edgeFound = 0;
    record.edgePoint = NoSurfacePoint();
    record.edgeNormal = IwVector3d(0.0, 0.0, 0.0);
    record.zone = 0;
    return record;
}

} // namespace

namespace document {

imaging::DibSize SensorImageSize(const CVarnoluxDoc& doc, int sensor) {
    if (sensor < 0 || sensor >= kSensorCount)
        return {};
    const CDib* bitmap = doc.SensorBitmaps[sensor];
    if (bitmap == nullptr || !bitmap->HasPixels())
        return {};
    const imaging::DibSize size = bitmap->GetDimensions();
    return {std::max(size.cx, 0), std::max(size.cy, 0)};
}

imaging::DibSize CurrentSensorImageSize(const CVarnoluxDoc& doc) {
    return SensorImageSize(doc, doc.CurrentSensor);
}

imaging::DibSize MaskImageSize(const CVarnoluxDoc& doc) {
    const int sensor = doc.MaskSensor(doc.CurrentStyle);
    return SensorImageSize(doc, sensor >= 0 ? sensor : doc.CurrentSensor);
}

double MaskScaleForImage(imaging::DibSize image) {
    const double width = image.cx;
    const double height = image.cy;
    double scale = 1.0;
    while (width * scale * height * scale > kMaxMaskPixels)
        scale = scale * 0.75;
    return scale;
}

imaging::DibSize MaskSizeForImage(imaging::DibSize image) {
    const double scale = MaskScaleForImage(image);
    return {TruncToInt(image.cx * scale), TruncToInt(image.cy * scale)};
}

int TruncToInt(double v) {
    if (std::isnan(v))
        return INT_MIN;
    const double t = std::trunc(v);
    if (t <= static_cast<double>(INT_MIN))
        return INT_MIN;
    if (t >= static_cast<double>(INT_MAX))
        return INT_MAX;
    return static_cast<int>(t);
}

} // namespace document

int Rand15() {
    return std::rand() & 0x7FFF;
}

double RandomReal(double max) {
    const double a = Rand15();
    const double b = Rand15();
    return a * b / 1073676289.0 * max;
}

int RandomInt(int max) {
    return TruncToInt(RandomReal(max));
}

void CVarnoluxDoc::ComputeMaskScale() {
    MaskScale = MaskScaleForImage(CurrentSensorImageSize(*this));
}

int CVarnoluxDoc::MaskSensor(int style) const {
    if (style < 0 || style >= kMaxBodyStyles)
        return -1;
    const CDib* tool = ToolMask[style];
    if (tool == nullptr || !tool->HasPixels())
        return -1;
    // A build makes the masks MaskSizeForImage of the image shown then.
    const imaging::DibSize masks = tool->GetDimensions();
    const auto fits = [&](int sensor) {
        const imaging::DibSize image = SensorImageSize(*this, sensor);
        return image.cx > 0 && image.cy > 0 && MaskSizeForImage(image) == masks;
    };
    const int recorded = MaskImageSensor[static_cast<std::size_t>(style)];
    if (recorded >= 0 && recorded < kSensorCount && fits(recorded))
        return recorded;
    for (int sensor = 0; sensor < kSensorCount; ++sensor)
        if (fits(sensor))
            return sensor;
    return -1;
}

int CVarnoluxDoc::ProcessDefectsStep1() {
    // Never classify against a mask that is half made.
    if (RefuseWhileMaskWork())
        return 0;
    if (!IsCertified()) {
        AfxMessageBox("Can not process.  The calibration is not certified.", MB_USERICON);
        return 0;
    }
    DefectBlock& block = CurrentDefects;
    if (block.step1Done == 1) {
        AfxMessageBox("Defect process step 1 was already completed.", MB_ICONQUESTION);
        return 0;
    }

    // Every element starts as "not placed", so a defect that step 2 does not place still holds defined
    // values when it is stored.
    block.FreeProcessingArrays();
    const int n = block.defects.GetSize();
    block.points = AllocateFilled(n, NoSurfacePoint());
    block.normals = AllocateFilled(n, IwVector3d(0.0, 0.0, 0.0));
    block.records = AllocateFilled(n, UnprocessedRecord());

    // The image the masks were made from, whichever sensor the views show.
    const imaging::DibSize image = MaskImageSize(*this);
    const double imageHeight = image.cy;
    MaskScale = MaskScaleForImage(image); // always above zero
    const CDib* tool = ToolMask[CurrentStyle];
    const CDib* scanner = ScannerMask[CurrentStyle];
    const CDib* zones = ZoneBitmap[CurrentStyle];

    for (int i = 0; i < n; ++i) {
        const auto* defect = static_cast<const QvtDefectRecord*>(block.defects[i]);
        DefectProcessRecord& record = block.records[i];
        record.pixelX = TruncToInt(static_cast<double>(DefectOffsetX) + static_cast<double>(defect->X));
        record.pixelY =
            TruncToInt(imageHeight - (static_cast<double>(DefectOffsetY) + static_cast<double>(defect->Y)));

        const int maskX = TruncToInt(record.pixelX * MaskScale);
        const int maskY = TruncToInt(record.pixelY * MaskScale);
        record.defectClass =
            ClassOfMaskValue(MaskValue(tool, maskX, maskY) | MaskValue(scanner, maskX, maskY));

        imaging::DibPoint edge;
        if (tool != nullptr && tool->FindClosestEdge(maskX, maskY, &edge)) {
            record.edgePixelX = TruncToInt(edge.x / MaskScale);
            record.edgePixelY = TruncToInt(edge.y / MaskScale);
            record.edgeFound = 1;
        } else {
            record.edgeFound = 0;
        }
        record.zone = MaskValue(zones, maskX, maskY);
    }

    block.step1Done = 1;
    return 1;
}
