// The fiducial and defect-image records' pictures on the sensor bitmaps: taking them off (the saved
// background pixels go back) and painting them on again.

#include "document/VarnoluxDoc.h"

using namespace document;

void CVarnoluxDoc::RestoreFiducialBackgrounds(const CFeducialInfo* except) {
    for (int s = 0; s < kSensorCount; ++s) {
        CDib* bitmap = SensorBitmaps[s];
        if (bitmap == nullptr)
            continue;
        for (CFeducialInfo* info : FiducialLists[s])
            if (info != nullptr && info != except)
                bitmap->PasteImage8ToRoi(info->background.get(), info->roiTopLeft.x, info->roiTopLeft.y,
                                         info->roiBottomRight.x, info->roiBottomRight.y);
    }
}

void CVarnoluxDoc::PaintFiducialImages() {
    for (int s = 0; s < kSensorCount; ++s)
        for (CFeducialInfo* info : FiducialLists[s])
            PaintFiducialImage(s, info);
}

void CVarnoluxDoc::PaintFiducialImage(int sensor, const CFeducialInfo* info) {
    CDib* bitmap = SensorBitmaps[sensor];
    if (bitmap == nullptr || info == nullptr)
        return;
    bitmap->PaintImage16ToRoi(info->workImage.get(), info->roiTopLeft.x, info->roiTopLeft.y,
                              info->roiBottomRight.x, info->roiBottomRight.y, info->displayOffset,
                              info->displayGain);
}
