// What the sensor bitmap view's keys do to the document besides adjusting the calibration.
#include "document/DefectProcessing.h"
#include "document/VarnoluxDoc.h"

#include "qvtlink/QvtLink.h"

using namespace document;

void CVarnoluxDoc::ShowSensor(int sensor) {
    if (sensor < 0 || sensor >= kSensorCount)
        return;
    CurrentSensor = sensor;
    CadOverlayStale = 1;
    InvalidateBitmapViews();
    InvalidateMaskViews();
    TextureStale[CurrentStyle] = 1;
    InvalidateCadViews();
}

void CVarnoluxDoc::MoveDefectOffsets(int dx, int dy) {
    DefectOffsetX += dx;
    DefectOffsetY += dy;
    CadOverlayStale = 1;
    InvalidateBitmapViews();
    InvalidateMaskViews();
    SetModifiedFlag(TRUE);
    CString line;
    line.Format("Defect offset: %d %d\n", DefectOffsetX, DefectOffsetY);
    AddToLog(line, 1);
    Uncertify();
}

void CVarnoluxDoc::SimulateSensorShift(int direction) {
    if (CurrentSensor >= 0 && CurrentSensor < kSensorCount) {
        const auto& fiducials = FiducialLists[CurrentSensor];
        for (int i = 0; i < fiducials.GetSize(); ++i)
            if (fiducials[i]->direction == direction)
                fiducials[i]->result += 1.0;
    }
    for (void* defect : CurrentDefects.defects) {
        auto* record = static_cast<QvtDefectRecord*>(defect);
        if (record == nullptr)
            continue;
        if (direction == 0)
            record->X += 1.0f;
        else
            record->Y -= 1.0f;
    }
    if (direction == 0)
        ++FiducialAdjustX;
    else
        ++FiducialAdjustY;
    InvalidateBitmapViews();
    InvalidateMaskViews();
}

void CVarnoluxDoc::SimulateScan() {
    CurrentVehicle.cid = 1;
    CurrentVehicle.colorNumber = -1;
    CurrentVehicle.bodyStyle = 1 + Rand15() % 2;
    CurrentVehicle.colorCode.Empty();
    CurrentVehicle.valid = 1;
    CurrentStyle = StyleCount > 0 ? Rand15() % StyleCount : 0;
    OnScanComplete();
}
