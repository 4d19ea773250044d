#include "document/BitmapViewState.h"

#include "document/VarnoluxDoc.h"

#include "afx/UiServices.h"

namespace document {

void SaveBitmapDisplayMode(CVarnoluxDoc& doc, BitmapDisplayMode mode) {
    doc.BitmapViewMode = mode;
}

bool SetReferenceToPickedPoint(CVarnoluxDoc& doc) {
    if (!doc.PickedPointValid) {
        AfxMessageBox("No point has been selected for use as the new reference point", MB_OK);
        return false;
    }
    if (AfxMessageBox("Are you sure you want to set a new reference point?  \nNOTE: You must be sure the "
                      "repair robot will be using the same reference point!",
                      MB_OKCANCEL | MB_ICONQUESTION) != IDOK)
        return false;
    doc.ReferencePoint = doc.PickedPoint;
    // Counted as a calibration change: the overlay's reference mark is redrawn.
    ++doc.CadRevision;
    doc.CadOverlayStale = 1;
    doc.SetModifiedFlag(TRUE);
    doc.InvalidateCadViews();
    doc.InvalidateBitmapViews();
    doc.InvalidateMaskViews();
    return true;
}

} // namespace document
