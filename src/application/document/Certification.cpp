// The certification command: set-point warning, mask check, and the password dialog.
#include "document/VarnoluxDoc.h"

#include "document/CertificationPassword.h"

#include "afx/UiServices.h"

namespace {

constexpr const char* kSetPointWarning =
    "There are fiducials that are flagged to offset defects based on the fiducial's result.\n"
    "Due to changes in the ROI's fiducial parameters, the offset set point is out of date with the "
    "scanner. You must get a current image from QVT, manualy update the calibration, and regenerate "
    "the masks\nbefore cerfification will be allowed.\nYou must do this whenever fiducials that "
    "offset defects are added or modified.\n\nIf you are sure you have a current image from QVT and "
    "you have calibrated to it then it is OK to continue.\n\nDo you still want to certify the "
    "calibration?";

constexpr const char* kNoPasswordMessage =
    "Certification is not possible: no certification password is set for this installation.\n"
    "Ask the administrator to set one (setting CertificationPasswordHash, made with "
    "varnolux-certpass).";

} // namespace

int CVarnoluxDoc::OffsetSetPointsCurrent() const {
    for (const auto& list : FiducialLists)
        for (int i = 0; i < list.GetSize(); ++i) {
            const imaging::CFeducialInfo* record = list[i];
            if (record->roiType == 0 && record->offsetTriggerError != 0 && record->setPointCurrent == 0)
                return 0;
        }
    return 1;
}

void CVarnoluxDoc::OnCalibrationCertification() {
    int lastOldMask = 0;
    for (int style = 0; style < StyleCount; ++style)
        if (MaskIsOld[style])
            lastOldMask = style + 1;

    if (OffsetSetPointsCurrent() == 0 && AfxMessageBox(kSetPointWarning, MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    if (lastOldMask != 0) {
        CString text;
        text.Format("The Mask is old and requires regeneration. \nPlease regenerate the mask and try "
                    "again.\n\nVehicle Number = %d",
                    lastOldMask);
        afx::Ui().MessageBox(text, afx::kProgramTitle, MB_OK);
        return;
    }
    if (!document::CertificationPasswordSet()) {
        AfxMessageBox(kNoPasswordMessage, MB_OK | MB_ICONSTOP);
        return;
    }
    const int answer = document::Dialogs().RunCalibrationCertification(
        [](const CString& typed) { return document::CheckCertificationPassword(typed); });
    if (answer != IDOK)
        return;
    SetCertified();
    // The operator sees that it took: in the log and in the status bar.
    AddToLog("The calibration is certified.\n", 1);
    RefreshLogViews();
    afx::Ui().SetPaneText(0, "The calibration is certified.");
}
