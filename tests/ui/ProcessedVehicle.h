// A processed vehicle set on a document, as the program has it after a scan, ready to be stored.
#pragma once

#include "document/VarnoluxDoc.h"
#include "qvtlink/QvtLink.h"

#include <cstdlib>
#include <vector>

namespace ui_test {

// A processed vehicle of placed defects, one of each class given, all in zone 1; the defects the document
// held before are freed.
inline void SetProcessedVehicle(CVarnoluxDoc& doc, int cid, const std::vector<int>& defectClasses) {
    DefectBlock& block = doc.CurrentDefects;
    for (void* defect : block.defects)
        std::free(defect);
    block.defects.RemoveAll();
    block.FreeProcessingArrays();
    const int n = static_cast<int>(defectClasses.size());
    block.points = static_cast<IwVector3d*>(std::malloc(n * sizeof(IwVector3d)));
    block.normals = static_cast<IwVector3d*>(std::malloc(n * sizeof(IwVector3d)));
    block.records = static_cast<DefectProcessRecord*>(std::malloc(n * sizeof(DefectProcessRecord)));
    for (int i = 0; i < n; ++i) {
        auto* record = static_cast<QvtDefectRecord*>(std::malloc(sizeof(QvtDefectRecord)));
        *record = QvtDefectRecord{10.0f * float(i), 20.0f, 2.0f, 3.0f, 6.0f};
        block.defects.Add(record);
        block.points[i] = IwVector3d(i, 1.0, 2.0);
        block.normals[i] = IwVector3d(0.0, 0.0, 1.0);
        DefectProcessRecord r;
        r.defectClass = defectClasses[static_cast<size_t>(i)];
        r.zone = 1;
        block.records[i] = r;
    }
    block.step1Done = block.step2Done = 1;
    doc.CurrentVehicle.cid = cid;
    doc.CurrentVehicle.bodyStyle = 1;
    doc.CurrentVehicle.colorNumber = 2;
}

} // namespace ui_test
