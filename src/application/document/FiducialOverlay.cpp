// The fiducial and defect-image records' pictures on the sensor bitmaps: taking them off (the saved
// background pixels go back), painting them on again, and a new image under them.

#include "document/VarnoluxDoc.h"

#include <cstddef>
#include <memory>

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

void CVarnoluxDoc::SetSensorBitmap(int sensor, std::unique_ptr<CDib> bitmap) {
    const auto s = static_cast<std::size_t>(sensor);
    delete SensorBitmaps[s];
    SensorBitmaps[s] = bitmap.release();
    CDib* image = SensorBitmaps[s];
    // The pixels saved under the records belong to the image they were taken from. They are taken
    // again from the new one, so that taking the pictures off never pastes pieces of the old image in.
    for (CFeducialInfo* info : FiducialLists[s]) {
        if (info == nullptr || !info->background)
            continue;
        *info->background = imaging::Image8(info->background->Width(), info->background->Height());
        if (image != nullptr)
            image->CopyRoiToImage8(info->background.get(), info->roiTopLeft.x, info->roiTopLeft.y,
                                   info->roiBottomRight.x, info->roiBottomRight.y);
    }
    for (CFeducialInfo* info : FiducialLists[s])
        PaintFiducialImage(sensor, info);
}
