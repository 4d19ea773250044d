// Picking and measuring on the body from sensor pixels, and the picked point as a new defect.
#include "document/DefectProcessing.h"
#include "document/VarnoluxDoc.h"

#include "qvtlink/QvtLink.h"

#include "afx/UiServices.h"

#include <cmath>
#include <cstdlib>

using namespace document;

namespace {

constexpr double kTurn = 6.2831853072;

constexpr const char* kPickMissed =
    "The point you selected missed the CAD data.\n\nNote:\nTo turn off this mode, "
    "press the SD button on the main toolbar.";

constexpr const char* kMeasureFailed =
    "Measure failed because CAD data was not found under portions of the line you selected.\n\nTo exit this "
    "mode, select the M button in the main toolbar.";

} // namespace

int CVarnoluxDoc::PickPixel(int x, int y) {
    IwVector3d point;
    IwVector3d normal;
    const int hit = BitmapPixelToSurfacePoint(x, y, point, normal);
    if (hit) {
        PickedPixel[0] = x;
        PickedPixel[1] = y;
        PickedPointValid = 1;
        PickedPoint = point;
        PickedNormal = normal;
        CadOverlayStale = 1;
        InvalidateBitmapViews();
        InvalidateCadViews();
        InvalidateMaskViews();
    } else if (PickedPointValid) {
        PickedPointValid = 0;
        CadOverlayStale = 1;
        InvalidateCadViews();
        InvalidateBitmapViews();
        InvalidateMaskViews();
    }

    CString report;
    if (hit) {
        const IwVector3d r = point - ReferencePoint;
        const double horizontal = -std::asin(normal.x) / kTurn * 360.0;
        const double vertical = std::asin(normal.z) / kTurn * 360.0;
        const double angle = normal.AngleBetween(IwVector3d(0.0, 0.0, 1.0)) / kTurn * 360.0;
        CString line;
        line.Format("Normal:  %1.6f  %1.6f  %1.6f\n", normal.x, normal.y, normal.z);
        AddToLog(line, 1);
        report.Format("X : %5.1f    Y : %5.1f    Z : %5.1f     Horizontal-Angle : %3.1f  Vertical-Angle : "
                      "%3.1f    3D-Angle : %3.1f\n",
                      r.x, r.y, r.z, horizontal, vertical, angle);
    } else if (!QVTIsConnected()) {
        report = kPickMissed;
        AfxMessageBox(report, MB_OK | MB_ICONINFORMATION);
    }
    AddToLog(report, 1);
    return hit;
}

int CVarnoluxDoc::MeasureOnBody(const MeasuredLine& line) {
    IwVector3d p1;
    IwVector3d n1;
    IwVector3d p2;
    IwVector3d n2;
    const bool hit = BitmapPixelToSurfacePoint(line.start.x, line.start.y, p1, n1) == 1 &&
                     BitmapPixelToSurfacePoint(line.end.x, line.end.y, p2, n2) == 1;
    if (!hit) {
        AddToLog(kMeasureFailed, 1);
        AfxMessageBox(kMeasureFailed, MB_OK | MB_ICONEXCLAMATION);
        return 0;
    }
    MeasureStart = p1;
    MeasureEnd = p2;
    CString text;
    text.Format("3D distance (in milimeters): %10.2f\t2D distance (in pixels): %10.2f",
                p1.DistanceBetween(p2), line.pixels);
    AddToLog(text, 1);
    return 1;
}

void CVarnoluxDoc::AddPickedPointToDefects() {
    if (!PickedPointValid) {
        AfxMessageBox("No point has been selected to store", MB_OK);
        return;
    }
    const int height = CurrentSensorImageSize(*this).cy;
    auto* record = static_cast<QvtDefectRecord*>(std::malloc(sizeof(QvtDefectRecord)));
    if (record == nullptr)
        throw std::bad_alloc();
    record->X = static_cast<float>(PickedPixel[0] - DefectOffsetX);
    record->Y = static_cast<float>(height - DefectOffsetY - PickedPixel[1]);
    record->XExtent = 1.0f;
    record->YExtent = 1.0f;
    record->Area = 1.0f;
    CurrentDefects.defects.Add(record);
    CurrentDefects.step1Done = 0;
    CurrentDefects.step2Done = 0;
    ProcessDefectsStep1();
    ProcessDefectsStep2();
    InvalidateCadViews();
    InvalidateBitmapViews();
}
