// The sensor bitmap view's commands, their update states and its pop-up menu.
#include "ui/bitmap/view/BitmapCommandIds.h"
#include "ui/bitmap/view/BitmapView.h"

#include "DistributionPlotWindow.h"

#include "ui/bitmap/dialogs/BitmapDialogs.h"
#include "ui/bitmap/dialogs/CadAlignmentDialog.h"

#include "ui/base/CommandIds.h"
#include "ui/base/CommandLayer.h"
#include "ui/base/CommandTable.h"
#include "ui/base/ViewFactory.h"

#include "document/BitmapViewState.h"
#include "document/DistributionPlot.h"
#include "document/VarnoluxDoc.h"

#include "afx/StartupFolder.h"
#include "afx/UiServices.h"

#include <QGuiApplication>

namespace ui::bitmap::view {

using namespace cmd;

std::vector<int> BitmapView::PopupCommands() const {
    return {kCadViewProperties,
            kBmpViewProperties,
            kCadAlignmentTool,
            base::cmd::kSplit,
            0,
            kClearDefectList,
            kAddSelectedPointToDefects,
            kStoreDefectList,
            0,
            kDistributionPlot,
            0,
            kShowNextSensor,
            kDeleteSensorImage,
            0,
            kUpdateFiducials,
            kListFiducials};
}

void BitmapView::AddCommands() {
    const auto mode = [this](bool& flag) {
        return [&flag](base::CommandUpdate& u) {
            u.Enable();
            u.SetCheck(flag);
        };
    };
    OnCommand(
        base::cmd::kMeasureMode, [this] { ToggleMeasure(); }, mode(measureMode_));
    OnCommand(
        base::cmd::kSelectDefectsMode, [this] { TogglePick(); }, mode(pickMode_));
    OnCommand(
        base::cmd::kRegionOfInterestMode, [this] { ToggleRegion(); }, mode(roiMode_));
    OnCommand(
        kRectangleMode, [this] { ToggleRectangle(); }, mode(rectangleMode_));
    // The display modes: never offered, the one in force checked.
    using document::BitmapDisplayMode;
    for (const auto& [id, displayMode] : {std::pair{kRangeMode, BitmapDisplayMode::Range},
                                          {kIntensityMode, BitmapDisplayMode::Intensity},
                                          {kScannedImage, BitmapDisplayMode::ScannedImage}})
        OnCommand(
            id, [this, m = displayMode] { SetDisplayMode(m); },
            [this, m = displayMode](base::CommandUpdate& u) {
                u.Enable(false);
                u.SetCheck(displayMode_ == m);
            });

    // The zoom buttons are the keypad's plus and minus keys: with Ctrl held they scale the calibration.
    const auto keyboardModifier = [] {
        const Qt::KeyboardModifiers m = QGuiApplication::queryKeyboardModifiers();
        return document::ResolveKeyModifier(0, m & Qt::ControlModifier, m & Qt::ShiftModifier);
    };
    OnCommand(base::cmd::kZoomIn,
              [this, keyboardModifier] { ApplyKey(document::kKeyAdd, keyboardModifier()); });
    OnCommand(base::cmd::kZoomOut,
              [this, keyboardModifier] { ApplyKey(document::kKeySubtract, keyboardModifier()); });

    OnCommand(base::cmd::kReadBmpFile, [this] { ReadBmp(); });
    OnCommand(base::cmd::kWriteBmpFile, [this] {
        Document().WriteSensorBmp(displayMode_ == document::BitmapDisplayMode::ScannedImage);
    });
    // Read DAT File belongs to the document; the view leaves its state alone.
    OnCommand(
        base::cmd::kToggleCadData, [this] { Document().ToggleCadOverlay(); },
        [this](base::CommandUpdate& u) {
            u.Enable();
            u.SetCheck(Document().BitmapCadOverlay == 1);
        });
    OnCommand(kBmpViewProperties, [this] { bitmap::dialogs::RunBitmapViewProperties(Document(), *this); });
    OnCommand(
        kCadAlignmentTool, [this] { OpenCadAlignmentTool(); },
        [this](base::CommandUpdate& u) { u.Enable(bitmap::dialogs::CadAlignmentToolEnabled(Document())); });
    OnCommand(kResetCadAlignment, [this] { bitmap::dialogs::ResetCadAlignment(Document()); });
    OnCommand(kShowNextSensor, [this] { Document().ShowNextSensor(); });
    OnCommand(kDeleteSensorImage, [this] { Document().DeleteCurrentSensorImage(); });
    OnCommand(kClearDefectList, [this] { Document().ClearDefectList(); });
    OnCommand(kAddSelectedPointToDefects, [this] { Document().AddPickedPointToDefects(); });
    OnCommand(kAddSelectedPointAlso, [this] { Document().AddPickedPointToDefects(); });
    OnCommand(kSetReferencePoint, [this] { document::SetReferenceToPickedPoint(Document()); });
    OnCommand(
        kProcessDefectsStep2, [this] { Document().ProcessDefectsStep2(); },
        [this](base::CommandUpdate& u) { u.Enable(Document().CurrentDefects.step1Done == 1); });
    OnCommand(kStoreDefectList, [this] { Document().StoreDefectListAsTestVehicle(); });
    OnCommand(kDistributionPlot, [this] { ShowDistributionPlot(); });
    OnCommand(kUpdateFiducials, [this] { Document().TestFiducials(0); });
    OnCommand(kListFiducials, [this] { Document().ListFiducials(); });
}

void BitmapView::ReadBmp() {
    if (displayMode_ != document::BitmapDisplayMode::ScannedImage) {
        AfxMessageBox("Please press the \"Scanned Image\" button and try again.", MB_OK | MB_ICONINFORMATION);
        return;
    }
    Document().ReadSensorBmp();
}

void BitmapView::OpenCadAlignmentTool() {
    // One alignment tool per view: a new opening starts from a fresh one.
    alignment_.reset();
    alignment_ = bitmap::dialogs::OpenCadAlignmentTool(Document(), *this);
}

void BitmapView::ShowDistributionPlot() {
    CVarnoluxDoc& doc = Document();
    const imaging::CDib* image =
        sensor_ >= 0 && sensor_ < document::kSensorCount ? doc.SensorBitmaps[sensor_] : nullptr;
    if (image == nullptr)
        return;
    if (const auto plot = document::WriteDistributionPlot(*image, afx::StartupFolder()))
        RunDistributionPlot(*plot, this);
}

void RegisterBitmapView() {
    base::RegisterCommands({
        {kCadViewProperties, "CAD View Properties", "Properties of the CAD view", "", {}},
        {kBmpViewProperties, "BMP View Properties", "Properties of the sensor bitmap view", "", {}},
        {kCadAlignmentTool, "CAD Allignment Tool", "Align the CAD data with the sensor image", "", {}},
        {kResetCadAlignment, "Reset CAD Alignment", "Reset the CAD to sensor image calibration", "", {}},
        {kShowNextSensor, "Show Next Sensor", "Show the next sensor's image", "", {}},
        {kDeleteSensorImage,
         "Delete Current Sensor Image",
         "Replace the shown sensor image with a blank one",
         "",
         {}},
        {kClearDefectList, "Clear Out the Defect List", "Remove every defect of the current list", "", {}},
        {kAddSelectedPointToDefects,
         "Add Selected Point To Defect List",
         "Add the picked point as a defect",
         "",
         {}},
        {kStoreDefectList,
         "Store the Defect List to the Database",
         "Store the defects as a test vehicle",
         "",
         {}},
        {kDistributionPlot,
         "Sensor Data Distribution Plot",
         "Plot the histogram of a DAT-read sensor image",
         "",
         {}},
        {kUpdateFiducials, "Update Fiducials Now", "Test the fiducials against the sensor images", "", {}},
        {kListFiducials,
         "List Existing Fiducials",
         "Write the fiducials of every sensor into the log",
         "",
         {}},
        {kIntensityMode, "Intensity Mode", "Show the intensity data", "", {}},
        {kRangeMode, "Range Mode", "Show the range data", "", {}},
        {kScannedImage, "Scanned Image", "Show the scanned image", "", {}},
        {kSetReferencePoint,
         "Set Reference Point",
         "Make the picked point the point positions are reported from",
         "",
         {}},
        {kAddSelectedPointAlso,
         "Add Selected Point To Defect List",
         "Add the picked point as a defect",
         "",
         {}},
        {kProcessDefectsStep2, "Process Defects Step 2", "Place the classified defects on the body", "", {}},
        {kRectangleMode, "Rectangle Mode", "Draw a rectangle on the sensor image", "", {}},
    });
    base::RegisterViewFactory(DocumentViewKind::Bitmap,
                              [](CVarnoluxDoc& doc, QWidget* parent) { return new BitmapView(doc, parent); });
}

} // namespace ui::bitmap::view
