// A stored vehicle shown in the document's place while the database tools are open. Its body
// style, defects and fiducial records replace the document's own; these are set aside the first time
// each is replaced, written instead of the vehicle's by a save, and given back when the tools close.

#include "document/VarnoluxDoc.h"

#include <cstdlib>
#include <utility>

using namespace document;

namespace {

void SwapDefectBlocks(DefectBlock& a, DefectBlock& b) {
    std::swap(a.defects, b.defects);
    std::swap(a.step1Done, b.step1Done);
    std::swap(a.step2Done, b.step2Done);
    std::swap(a.points, b.points);
    std::swap(a.normals, b.normals);
    std::swap(a.records, b.records);
}

void DeleteRecords(CArray<CFeducialInfo*, CFeducialInfo*>& list) {
    for (CFeducialInfo* info : list)
        delete info;
    list.RemoveAll();
}

} // namespace

OwnVehicleData::~OwnVehicleData() {
    for (void* defect : defects.defects)
        std::free(defect);
    defects.FreeProcessingArrays();
    for (auto& list : fiducials)
        DeleteRecords(list);
}

void CVarnoluxDoc::BeginStoredVehicleView() {
    if (ownData_ == nullptr)
        ownData_ = std::make_unique<OwnVehicleData>();
}

bool CVarnoluxDoc::SelectStoredBodyStyle(int bodyStyle) {
    if (bodyStyle < 1 || bodyStyle > StyleCount)
        return false;
    if (ownData_ != nullptr && !ownData_->styleKept) {
        ownData_->style = CurrentStyle;
        ownData_->styleKept = true;
    }
    CurrentStyle = bodyStyle - 1;
    return true;
}

void CVarnoluxDoc::ClearStoredDefects() {
    if (ownData_ != nullptr && !ownData_->defectsKept) {
        // The document's defect images stay with its fiducial records until those are replaced.
        SwapDefectBlocks(CurrentDefects, ownData_->defects);
        ownData_->defectsKept = true;
        CadOverlayStale = 1;
    } else {
        ClearDefects();
    }
}

int CVarnoluxDoc::ShowStoredFiducials(int cid, int position, const CString& path) {
    if (ownData_ != nullptr && !ownData_->fiducialsKept && position != -1) {
        // Their pictures come off the sensor images before they go aside.
        RestoreFiducialBackgrounds();
        std::swap(FiducialLists, ownData_->fiducials);
        ownData_->fiducialsKept = true;
    }
    return LoadFiducialArchiveEntry(cid, position, path);
}

void CVarnoluxDoc::ExchangeOwnVehicleData() {
    if (ownData_ == nullptr)
        return;
    if (ownData_->styleKept)
        std::swap(CurrentStyle, ownData_->style);
    if (ownData_->defectsKept)
        SwapDefectBlocks(CurrentDefects, ownData_->defects);
    if (ownData_->fiducialsKept)
        std::swap(FiducialLists, ownData_->fiducials);
}

void CVarnoluxDoc::EndStoredVehicleView() {
    if (ownData_ == nullptr)
        return;
    if (ownData_->fiducialsKept) {
        RestoreFiducialBackgrounds();
        for (auto& list : FiducialLists)
            DeleteRecords(list);
    }
    if (ownData_->defectsKept)
        FreeDefects();
    // What the vehicle left is empty now; the exchange gives the document its own data back, and
    // the vehicle's empty places go with the holder.
    ExchangeOwnVehicleData();
    ownData_.reset();
    // The sensor images may have changed meanwhile: the pictures' backgrounds are taken again.
    for (int s = 0; s < kSensorCount; ++s)
        if (SensorBitmaps[s] != nullptr)
            for (CFeducialInfo* info : FiducialLists[s])
                SensorBitmaps[s]->CopyRoiToImage8(info->background.get(), info->roiTopLeft.x,
                                                  info->roiTopLeft.y, info->roiBottomRight.x,
                                                  info->roiBottomRight.y);
    PaintFiducialImages();
    CadOverlayStale = 1;
    ++CadRevision;
    InvalidateBitmapViews();
    InvalidateCadViews();
    InvalidateMaskViews();
}
