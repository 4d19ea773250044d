// The random defect test loop: random defects on the current sensor image through both
// processing steps, pass after pass, without the inspection system or the PLC.
#include "document/VarnoluxDoc.h"

#include "document/DefectProcessing.h"

#include "qvtlink/QvtLink.h"

#include "afx/UiServices.h"

#include <cstdlib>
#include <memory>

int TestLoopRunning = 0;

namespace {

// One draw of the C run-time generator as a fraction from 0 to 1, both included.
double Draw() {
    return static_cast<double>(Rand15()) / 32767.0;
}

} // namespace

int CVarnoluxDoc::RunRandomDefectLoop(BOOL oneTime) {
    // A scan step waiting in a pump still uses the defects that a pass would clear.
    if (RandomLoopBusy != 0 || ScanStepRunning())
        return 1;
    if (Certified == 0) {
        AfxMessageBox("The calibration is not certified.  Use the red \"CC\" button.", MB_OK | MB_ICONERROR);
        RandomLoopRun = 0;
        return 0;
    }
    RandomLoopBusy = 1;
    int goOn = 1;
    while (goOn != 0) {
        TestLoopRunning = 1;
        goOn = RandomLoopPass();
        if (oneTime != 0)
            goOn = 0;
    }
    RandomLoopRun = 0;
    RandomLoopBusy = 0;
    TestLoopRunning = 0;
    return 0;
}

void CVarnoluxDoc::UseRandomTestVehicle() {
    VehicleInfo& vehicle = CurrentVehicle;
    vehicle.cid = 1;
    vehicle.colorNumber = -1;
    vehicle.bodyStyle = 1 + static_cast<int>(2.0 * Rand15() / 32767.0);
    CurrentStyle = static_cast<int>(Draw() * StyleCount);
    if (CurrentStyle >= StyleCount)
        CurrentStyle = StyleCount - 1;
    vehicle.colorCode = "";
}

int CVarnoluxDoc::RandomLoopPass() {
    const int count = RandomTestDefectCount;
    ClearDefects();
    // Defects anywhere on the image step 1 classifies against.
    const imaging::DibSize size = document::MaskImageSize(*this);
    for (int i = 0; i < count; ++i) {
        auto* defect = static_cast<QvtDefectRecord*>(std::malloc(sizeof(QvtDefectRecord)));
        if (defect == nullptr)
            break;
        defect->YExtent = static_cast<float>(Draw() * 5.0);
        defect->XExtent = static_cast<float>(Draw() * 5.0);
        defect->Area = static_cast<float>(static_cast<double>(defect->YExtent) * defect->XExtent);
        defect->X = static_cast<float>(Draw() * size.cx);
        defect->Y = static_cast<float>(Draw() * size.cy);
        CurrentDefects.defects.Add(defect);
    }
    CurrentDefects.step1Done = 0;
    CurrentDefects.step2Done = 0;

    UseRandomTestVehicle();

    if (ProcessDefectsStep1() == 0 || ProcessDefectsStep2() == 0)
        return 0;

    RefreshLogViews();
    InvalidateCadViews();
    InvalidateMaskViews();
    InvalidateBitmapViews();
    afx::Ui().PumpPendingEvents();
    int goOn = RandomLoopRun;
    for (int waited = 0; RandomLoopDelay * 1000.0 > waited && goOn == 1; waited += 100) {
        afx::Ui().Sleep(100);
        afx::Ui().PumpPendingEvents();
        goOn = RandomLoopRun;
    }
    return goOn;
}
