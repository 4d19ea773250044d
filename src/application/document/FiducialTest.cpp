// The fiducial test: every fiducial's region fetched and processed, the validated ones checked
// against their image bounds, and the mean shift of those that offset defects made into the two
// whole-pixel defect corrections.

#include "document/FiducialCheck.h"
#include "document/VarnoluxDoc.h"

#include "imaging/RoiClip.h"
#include "numtext/CLocale.h"

#include <cmath>
#include <limits>

using namespace document;

namespace document {

bool FiducialWithinBounds(double result, int roiWidth, int roiHeight, int vertical) {
    const int size = vertical ? roiHeight : roiWidth;
    return 4.0 <= result && result <= static_cast<double>(size) - 4.0;
}

int RoundHalfAwayFromZero(double m) {
    if (std::isnan(m))
        return 0;
    const double r = m > 0 ? std::trunc(m + 0.5) : std::trunc(m - 0.5);
    constexpr int kLimit = std::numeric_limits<int>::max();
    if (r >= static_cast<double>(kLimit))
        return kLimit;
    if (r <= -static_cast<double>(kLimit))
        return -kLimit;
    return static_cast<int>(r);
}

} // namespace document

int CVarnoluxDoc::TestFiducials(BOOL setReference) {
    FiducialAdjustX = 0;
    FiducialAdjustY = 0;
    double sumX = 0.0;
    double sumY = 0.0;
    int countX = 0;
    int countY = 0;
    int outcome = -1;
    bool any = false;

    for (int s = 0; s < kSensorCount; ++s) {
        for (int j = 0; j < FiducialLists[s].GetSize(); ++j) {
            CFeducialInfo* info = FiducialLists[s][j];
            if (info == nullptr || info->roiType != 0)
                continue;
            // The rectangle lies on its own sensor's image, whose size may differ from the others'.
            const imaging::DibSize size =
                SensorBitmaps[s] != nullptr ? SensorBitmaps[s]->GetDimensions() : imaging::DibSize{};
            const int W = size.cx;
            const int H = size.cy;
            // Bitmap rows count from the bottom, the inspection system's from the top.
            imaging::DibPoint a{info->roiTopLeft.x, H - info->roiTopLeft.y};
            imaging::DibPoint b{info->roiBottomRight.x, H - info->roiBottomRight.y};
            imaging::ClipRoiToImage(a, b, W, H);
            // A region that cannot be fetched does not fail the scan: the record's previous image is
            // processed again and the result follows from it.
            const int fetched = info->FetchAndProcess(a.x, a.y, b.x, b.y);
            if (!fetched) {
                CString failure;
                failure.Format("***** Error: The region of sensor %d fiducial %d could not be fetched from "
                               "QVT.  Its previous image is processed again. *****",
                               s, j);
                AddToLog(failure, 1);
            }

            CString line;
            {
                numtext::CLocaleScope cLocale;
                line.Format("Sensor %d Fiducial %d Result %3.2f", s, j, info->result);
            }
            AddToLog(line, 1);

            // A reference is taken only from a region of this scan.
            if (setReference && fetched) {
                info->referenceResult = info->result;
                info->setPointCurrent = 1;
            }
            PaintFiducialImage(s, info);

            if (info->activeValidation) {
                if (outcome == -1)
                    outcome = 1;
                if (!FiducialWithinBounds(info->result, info->roiSize.cx, info->roiSize.cy,
                                          info->direction)) {
                    outcome = 0;
                } else if (info->offsetTriggerError) {
                    const double shift = info->referenceResult - info->result;
                    if (info->direction == 0) {
                        sumX += shift;
                        ++countX;
                    } else {
                        sumY += shift;
                        ++countY;
                    }
                }
            }
            any = true;
        }
    }

    FiducialAdjustX = 0;
    FiducialAdjustY = 0;
    if (countX > 0) {
        FiducialAdjustX = RoundHalfAwayFromZero(sumX / countX);
        CString line;
        line.Format("Defect X offset adjustment = %d", -FiducialAdjustX);
        AddToLog(line, 1);
    }
    if (countY > 0) {
        FiducialAdjustY = RoundHalfAwayFromZero(sumY / countY);
        CString line;
        line.Format("Defect Y offset adjustment = %d", FiducialAdjustY);
        AddToLog(line, 1);
    }
    if (any)
        InvalidateBitmapViews();
    return outcome;
}
