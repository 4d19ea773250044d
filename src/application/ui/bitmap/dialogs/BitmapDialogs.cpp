#include "ui/bitmap/dialogs/BitmapDialogs.h"

#include "ui/bitmap/dialogs/BitmapViewHost.h"
#include "ui/bitmap/dialogs/BmpViewPropertiesDialog.h"
#include "ui/bitmap/dialogs/CadAlignmentDialog.h"
#include "ui/bitmap/dialogs/FiducialToolDialog.h"

#include "document/LineConnection.h"
#include "document/ProgramSettings.h"
#include "document/VarnoluxDoc.h"

#include "afx/UiServices.h"
#include "qvtlink/QvtLink.h"

#include <QComboBox>

namespace ui::bitmap::dialogs {

namespace {

void ApplyMaximumZoom(const QString& text, BitmapViewHost& host) {
    double zoom = 0.0;
    if (ParseNumber(text, zoom) && zoom >= kMinimumMaximumZoom && zoom <= kMaximumMaximumZoom) {
        const QByteArray typed = text.trimmed().toLatin1();
        document::kMaximumZoomSetting.Write(typed.constData());
        host.SetMaximumZoom(zoom);
        return;
    }
    const CString kept = document::kMaximumZoomSetting.Text();
    CString message;
    message.Format("The maximum zoom factor must be a number from 0.01 to 4.0.\nIt stays at %s.",
                   kept.GetString());
    AfxMessageBox(message, MB_OK | MB_ICONEXCLAMATION);
}

} // namespace

void RunBitmapViewProperties(CVarnoluxDoc& doc, BitmapViewHost& host) {
    BmpViewPropertiesDialog dialog(doc, host.ShownSensor(), host.HostWidget());
    const CString zoom = document::kMaximumZoomSetting.Text();
    const int sensor = doc.CurrentSensor;
    if (sensor >= 0 && sensor < document::kSensorCount) {
        const auto s = static_cast<size_t>(sensor);
        dialog.SetTexts(QString::fromLatin1(zoom.GetString()), QString::number(doc.SensorOffset[s]),
                        QString::number(static_cast<double>(doc.SensorGain[s]), 'f', 6),
                        QString::number(doc.SensorSample[s]));
    } else {
        dialog.SetTexts(QString::fromLatin1(zoom.GetString()), "", "", "");
    }
    dialog.exec();
    ApplyMaximumZoom(dialog.MaximumZoomText(), host);
    // The sensor current now: "All Sensors" has set it back to the one before.
    dialog.StoreParameters(doc.CurrentSensor);
}

FiducialToolDialog* OpenFiducialTool(CVarnoluxDoc& doc, BitmapViewHost& host, int index) {
    const int sensor = host.ShownSensor();
    if (FiducialToolOpen != 0) {
        doc.AddToLog("The fiducial tool is already in use.", 1);
        AfxMessageBox("The fiducial tool is already in use.", MB_OK | MB_ICONERROR);
        return nullptr;
    }
    if (QVTIsConnected()) {
        doc.AddToLog("This is not allowed while connected to QVT", 1);
        AfxMessageBox("This is not allowed while connected to QVT", MB_OK | MB_ICONERROR);
        return nullptr;
    }
    if (sensor < 0 || sensor >= document::kSensorCount || index < 0 ||
        index >= doc.FiducialLists[static_cast<size_t>(sensor)].GetSize())
        return nullptr;
    CFeducialInfo* record = doc.FiducialLists[static_cast<size_t>(sensor)][index];
    if (record == nullptr)
        return nullptr;
    auto* tool = new FiducialToolDialog(doc, host, *record, sensor);
    tool->show();
    return tool;
}

bool CadAlignmentToolEnabled(const CVarnoluxDoc& doc) {
    const auto style = static_cast<size_t>(doc.CurrentStyle);
    return doc.PointsPerLine[style].GetSize() > 0 || doc.CadCurves[style].GetSize() > 0 ||
           doc.CadSurfaces[style].GetSize() > 0 || doc.CadBreps[style].GetSize() > 0;
}

std::unique_ptr<CadAlignmentDialog> OpenCadAlignmentTool(CVarnoluxDoc& doc, BitmapViewHost& host) {
    if (doc.BitmapCadOverlay == 0) {
        doc.BitmapCadOverlay = 1;
        doc.CadOverlayStale = 1;
        doc.InvalidateBitmapViews();
        doc.InvalidateMaskViews();
    }
    if (doc.IsCertified() == 1) {
        const char* question =
            "The calibration is currently certified.  If you continue, the \ncalibration will "
            "no longer be certified.\n\nDo you wish to continue?";
        doc.AddToLog(question, 1);
        if (AfxMessageBox(question, MB_OKCANCEL | MB_ICONEXCLAMATION) != IDOK)
            return nullptr;
    }
    doc.Uncertify();
    auto dialog = std::make_unique<CadAlignmentDialog>(doc, host);
    if (doc.ResetCalibrationPending == 1) {
        // After an IGES read every alignment starts from the reset calibration. The dialog unlocks the
        // calibration as it shows; the reset is the first change made under it.
        doc.locked = 0;
        doc.ChangeCalibration(document::CalibrationChange::Reset());
    }
    dialog->show();
    return dialog;
}

bool ResetCadAlignment(CVarnoluxDoc& doc) {
    if (doc.locked != 0)
        return false;
    if (AfxMessageBox(
            "Are you sure you want to reset the \nCAD to BMP calibration matrix?\n\nNote: This may be "
            "very handy if you have \ntrouble locating the CAD data in the BMP view!",
            MB_OKCANCEL | MB_ICONQUESTION) != IDOK)
        return false;
    return doc.ChangeCalibration(document::CalibrationChange::Reset());
}

} // namespace ui::bitmap::dialogs
