// The document's defect list: emptying it with its defect images, and freeing everything it holds.
#include "document/VarnoluxDoc.h"

#include <cstdlib>

using namespace document;

namespace {

constexpr int kDefectImageRecord = 1;

int FirstDefectImage(const CArray<CFeducialInfo*, CFeducialInfo*>& list) {
    for (int i = 0; i < list.GetSize(); ++i)
        if (list[i] != nullptr && list[i]->roiType == kDefectImageRecord)
            return i;
    return -1;
}

} // namespace

void CVarnoluxDoc::ClearDefects() {
    CPtrArray& defects = CurrentDefects.defects;
    for (int i = 0; i < defects.GetSize(); ++i) {
        std::free(defects[i]);
        defects[i] = nullptr;
        CadOverlayStale = 1;
    }

    // Defect images go, and the sensor pixels they covered come back; fiducials stay.
    for (int s = 0; s < kSensorCount; ++s) {
        CArray<CFeducialInfo*, CFeducialInfo*>& list = FiducialLists[s];
        for (int at = FirstDefectImage(list); at >= 0; at = FirstDefectImage(list)) {
            CFeducialInfo* record = list[at];
            if (CDib* bitmap = SensorBitmaps[s])
                bitmap->PasteImage8ToRoi(record->background.get(), record->roiTopLeft.x, record->roiTopLeft.y,
                                         record->roiBottomRight.x, record->roiBottomRight.y);
            delete record;
            list.RemoveAt(at);
        }
    }

    defects.RemoveAll();
}

void CVarnoluxDoc::FreeDefects() {
    for (void* defect : CurrentDefects.defects)
        std::free(defect);
    CurrentDefects.defects.RemoveAll();
    CurrentDefects.FreeProcessingArrays();
    CurrentDefects.step1Done = 0;
    CurrentDefects.step2Done = 0;
}
