// Fiducials drawn and dragged in the sensor bitmap view.
#include "document/VarnoluxDoc.h"

#include "afx/UiServices.h"
#include "imaging/FiducialImage.h"
#include "imaging/RoiClip.h"

#include <memory>

using namespace document;

namespace {

// The record's rectangle with rows counted from the top, ordered and clamped, as the inspection
// system takes a region.
RoiRect FetchRect(const CFeducialInfo& record, const CDib& image) {
    const int width = image.Width();
    const int height = image.Height();
    RoiRect r{{record.roiTopLeft.x, height - record.roiTopLeft.y},
              {record.roiBottomRight.x, height - record.roiBottomRight.y}};
    imaging::ClipRoiToImage(r.topLeft, r.bottomRight, width, height);
    return r;
}

int Fetch(CFeducialInfo& record, const RoiRect& r, int sensor) {
    return record.templateImage->GetQvtRoiImage(r.topLeft.x, r.topLeft.y, r.bottomRight.x, r.bottomRight.y,
                                                sensor);
}

void KeepPixelsUnder(CFeducialInfo& record, const CDib& image) {
    image.CopyRoiToImage8(record.background.get(), record.roiTopLeft.x, record.roiTopLeft.y,
                          record.roiBottomRight.x, record.roiBottomRight.y);
}

} // namespace

CFeducialInfo* CVarnoluxDoc::AddFiducialRegion(const DrawnRegion& region) {
    const int sensor = CurrentSensor;
    if (sensor < 0 || sensor >= kSensorCount || SensorBitmaps[sensor] == nullptr)
        return nullptr;
    const CDib& image = *SensorBitmaps[sensor];
    if (BitmapCadOverlay == 1) {
        BitmapCadOverlay = 0;
        CadOverlayStale = 1;
        InvalidateBitmapViews();
        InvalidateMaskViews();
    }
    auto record = std::make_unique<CFeducialInfo>(region.size.cx, region.size.cy, region.rect.topLeft.x,
                                                  region.rect.topLeft.y, region.rect.bottomRight.x,
                                                  region.rect.bottomRight.y);
    RestoreFiducialBackgrounds();
    KeepPixelsUnder(*record, image);
    CFeducialInfo* added = nullptr;
    if (Fetch(*record, region.fetch, sensor)) {
        record->displayGain = 1.0;
        record->displayOffset = 0;
        record->sensor = sensor;
        record->Process();
        record->SetDisplayLevels();
        added = record.release();
        FiducialLists[sensor].Add(added);
    } else {
        AfxMessageBox("Could not get ROI image from QVT", MB_OK | MB_ICONERROR);
        AddToLog("Could not get ROI image from QVT", 1);
    }
    PaintFiducialImages();
    CadOverlayStale = 1;
    InvalidateBitmapViews();
    InvalidateMaskViews();
    return added;
}

int CVarnoluxDoc::FiducialIndex(int sensor, const CFeducialInfo* record) const {
    if (sensor < 0 || sensor >= kSensorCount || record == nullptr)
        return -1;
    const auto& list = FiducialLists[sensor];
    for (int i = 0; i < list.GetSize(); ++i)
        if (list[i] == record)
            return i;
    return -1;
}

void CVarnoluxDoc::LiftFiducial(const CFeducialInfo* record) {
    if (FiducialIndex(CurrentSensor, record) < 0 || SensorBitmaps[CurrentSensor] == nullptr)
        return;
    SensorBitmaps[CurrentSensor]->PasteImage8ToRoi(record->background.get(), record->roiTopLeft.x,
                                                   record->roiTopLeft.y, record->roiBottomRight.x,
                                                   record->roiBottomRight.y);
}

void CVarnoluxDoc::MoveFiducial(CFeducialInfo* record, const RoiRect& rect) {
    if (FiducialIndex(CurrentSensor, record) < 0)
        return;
    record->roiTopLeft = rect.topLeft;
    record->roiBottomRight = rect.bottomRight;
    InvalidateBitmapViews();
    InvalidateMaskViews();
}

void CVarnoluxDoc::PlaceFiducial(CFeducialInfo* record) {
    if (FiducialIndex(CurrentSensor, record) < 0 || SensorBitmaps[CurrentSensor] == nullptr)
        return;
    const CDib& image = *SensorBitmaps[CurrentSensor];
    // Its own pixels went back at the start of the drag; pasting them at the new place would
    // overwrite the image there.
    RestoreFiducialBackgrounds(record);
    KeepPixelsUnder(*record, image);
    // A failed fetch keeps the image it had.
    Fetch(*record, FetchRect(*record, image), CurrentSensor);
    record->Process();
    PaintFiducialImages();
    CadOverlayStale = 1;
    record->setPointCurrent = 0;
    // Only the fiducial tool's own region is dragged, while the tool is open.
    if (record->offsetTriggerError == 1)
        UncertifyForFiducialTool();
    InvalidateBitmapViews();
    InvalidateMaskViews();
}
