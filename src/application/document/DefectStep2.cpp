// Defect processing step 2: the scanner-band and tool-area defects, and their closest tool-area edges,
// placed on the current style's body through the calibration.
#include "document/DefectProcessing.h"
#include "document/VarnoluxDoc.h"

#include "afx/UiServices.h"

#include <cmath>
#include <cstdint>

using namespace document;

namespace document {

void OrientSurfaceNormal(const IwVector3d& point, const IwVector3d& direction, IwVector3d& normal) {
    if (normal.Dot(direction) < 0.0)
        normal = -normal;
    if ((point.y < 0.0 && normal.y > 0.0) || (point.y > 0.0 && normal.y < 0.0))
        normal = -normal;
}

} // namespace document

void CVarnoluxDoc::ViewToBitmapPixel(const int viewPoint[2], int pixel[2]) const {
    // A zoom at or below zero cannot come from the view; such a stored value counts as no zoom.
    const double zoom = std::isfinite(BitmapZoom) && BitmapZoom > 0.0 ? BitmapZoom : 1.0;
    const std::int64_t height = CurrentSensorImageSize(*this).cy;
    pixel[0] = TruncToInt((static_cast<double>(viewPoint[0]) - BitmapPanX) / zoom);
    pixel[1] = TruncToInt(static_cast<double>(height) -
                          TruncToInt((static_cast<double>(viewPoint[1]) - BitmapPanY) / zoom));
}

int CVarnoluxDoc::PixelToSurfacePoint(int x, int y, IwVector3d& point, IwVector3d& normal,
                                      BOOL isBitmapPixel) {
    int pixel[2] = {x, y};
    if (!isBitmapPixel) {
        const int viewPoint[2] = {x, y};
        ViewToBitmapPixel(viewPoint, pixel);
    }
    return ImagePixelToSurfacePoint(pixel[0], pixel[1], CurrentSensorImageSize(*this).cy, point, normal);
}

int CVarnoluxDoc::ImagePixelToSurfacePoint(int x, int y, int imageHeight, IwVector3d& point,
                                           IwVector3d& normal) {
    const float column = static_cast<float>(x);
    const float row = static_cast<float>(static_cast<std::int64_t>(imageHeight) - y); // from the top
    IwVector3d start;
    IwVector3d direction;
    if (!LineOfSight(column, row, start, direction))
        return 0;

    IwVector3d hit;
    IwVector3d hitNormal;
    if (IntersectRayWithCad(start, direction, hit, hitNormal) != 1)
        return 0;
    OrientSurfaceNormal(hit, direction, hitNormal);
    point = hit;
    normal = hitNormal;
    return 1;
}

int CVarnoluxDoc::ProcessDefectsStep2() {
    DefectBlock& block = CurrentDefects;
    if (block.step2Done == 1) {
        AfxMessageBox("Defect process step 2 was already completed.", MB_ICONQUESTION);
        return 0;
    }
    // The records of step 1 must belong to the current defects.
    if (block.step1Done != 1 || block.records == nullptr || block.points == nullptr ||
        block.normals == nullptr) {
        AfxMessageBox("Defect process step 1 has not been completed.", MB_ICONQUESTION);
        return 0;
    }
    if (CadLoaded == 0)
        InvalidateCadViews();
    CadLoaded = 1;

    // Rows count from the bottom of the image step 1 classified against.
    const int height = MaskImageSize(*this).cy;
    const int n = block.defects.GetSize();
    for (int i = 0; i < n; ++i) {
        DefectProcessRecord& record = block.records[i];
        if (record.defectClass != 2 && record.defectClass != 3)
            continue;
        // A defect whose ray misses the body keeps the "not placed" values.
        block.points[i] = NoSurfacePoint();
        block.normals[i] = IwVector3d(0.0, 0.0, 0.0);
        ImagePixelToSurfacePoint(record.pixelX, record.pixelY, height, block.points[i], block.normals[i]);
        record.edgePoint = NoSurfacePoint();
        record.edgeNormal = IwVector3d(0.0, 0.0, 0.0);
        if (record.edgeFound == 1)
            ImagePixelToSurfacePoint(record.edgePixelX, record.edgePixelY, height, record.edgePoint,
                                     record.edgeNormal);
    }

    block.step2Done = 1;
    return 1;
}
