// Defects of a vehicle read back from the vehicle database.
#include "document/DefectProcessing.h"
#include "document/VarnoluxDoc.h"

#include "qvtlink/QvtLink.h"

#include <cstdlib>

using namespace document;

namespace {

constexpr int kNotRepairableType = 3;
constexpr int kScannerBandClass = 2;
constexpr int kToolAreaClass = 3;

} // namespace

void CVarnoluxDoc::ShowStoredDefects(const std::vector<StoredVehicleDefect>& defects) {
    ClearStoredDefects();
    FreeDefects();
    const int n = static_cast<int>(defects.size());
    CurrentDefects.points = AllocateFilled(n, IwVector3d(0.0, 0.0, 0.0));
    CurrentDefects.normals = AllocateFilled(n, IwVector3d(0.0, 0.0, 0.0));
    CurrentDefects.records = AllocateFilled(n, DefectProcessRecord());
    for (int i = 0; i < n; ++i) {
        const StoredVehicleDefect& stored = defects[static_cast<std::size_t>(i)];
        CurrentDefects.points[i] = IwVector3d(stored.point[0], stored.point[1], stored.point[2]);
        CurrentDefects.normals[i] = IwVector3d(stored.normal[0], stored.normal[1], stored.normal[2]);
        DefectProcessRecord& record = CurrentDefects.records[i];
        record.edgePoint = IwVector3d(stored.maskEdge[0], stored.maskEdge[1], stored.maskEdge[2]);
        record.defectClass = stored.repairType == kNotRepairableType ? kScannerBandClass : kToolAreaClass;
        // The stored defects have no place in the sensor image; a unit-sized record stands for each.
        auto* defect = static_cast<QvtDefectRecord*>(std::malloc(sizeof(QvtDefectRecord)));
        if (defect == nullptr)
            throw std::bad_alloc();
        *defect = QvtDefectRecord{0.0f, 0.0f, 1.0f, 1.0f, 1.0f};
        CurrentDefects.defects.Add(defect);
    }
    CurrentDefects.step1Done = 1;
    CurrentDefects.step2Done = 1;
    CadOverlayStale = 1;
    ++CadRevision;
    InvalidateBitmapViews();
    InvalidateCadViews();
    InvalidateMaskViews();
}
