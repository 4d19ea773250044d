#include "ui/mask/view/MaskView.h"

#include "ui/mask/view/MaskViewCommands.h"

#include "ui/base/CommandIds.h"
#include "ui/base/CommandTable.h"
#include "ui/base/ViewFactory.h"
#include "ui/mask/dialogs/MaskDialogs.h"

#include "afx/UiServices.h"
#include "document/VarnoluxDoc.h"

namespace ui::mask::view {

namespace {

constexpr const char* kStep1Done = "Defect process step 1 was already completed.";
constexpr const char* kStep1Complete =
    "Process defects step 1 complete.\n\nHint:  Now go to a BMP window and run "
    "step 2.";
constexpr const char* kStep1Failed = "Process defects step 1 faild";

} // namespace

MaskView::MaskView(CVarnoluxDoc& doc, QWidget* parent)
    : RasterViewBase(doc, parent,
                     "The mask could not be printed: there is no mask to print or the printer did not accept "
                     "the page.") {
    setObjectName("MaskView");
    firstDraw_.fill(true);
    AddCommands();
}

std::vector<int> MaskView::PopupCommands() const {
    return {kMaskProperties,
            kEdgeProperties,
            0,
            kNewMask,
            kRegenerate,
            kRestoreDeletedLines,
            0,
            kProcessDefectsStep1,
            0,
            base::cmd::kSplit};
}

imaging::DibSize MaskView::MaskSize() const {
    const CDib* tool = Document().ToolMask[Document().CurrentStyle];
    return tool ? tool->GetDimensions() : imaging::DibSize{};
}

imaging::DibPoint MaskView::ClientToMask(QPoint client) const {
    return geometry_.ClientToBitmap({client.x(), client.y()}, MaskSize().cy);
}

QPoint MaskView::MaskToClient(imaging::DibPoint mask) const {
    const imaging::DibPoint c = geometry_.BitmapToClient(mask, MaskSize().cy);
    return {c.x, c.y};
}

int MaskView::SetZoom(double zoom) {
    const double before = geometry_.Zoom();
    const int result = geometry_.SetZoom(zoom, MaskSize(), Client());
    if (geometry_.Zoom() != before)
        Document().MarkEveryStyleMaskDisplayOld();
    return result;
}

void MaskView::CenterMask() {
    geometry_.Centre(MaskSize(), Client());
}

void MaskView::ZoomBy(double factor, bool repaintNow) {
    SetZoom(geometry_.Zoom() * factor);
    if (repaintNow)
        repaint();
    else
        update();
}

void MaskView::ZoomIn() {
    ZoomBy(document::ViewGeometry::kZoomInFactor, true);
}

void MaskView::ZoomOut() {
    ZoomBy(document::ViewGeometry::kKeyOutFactor, false);
}

void MaskView::TurnCalibration(float angle) {
    // Refused while the calibration is locked.
    if (Document().ChangeCalibration(document::CalibrationChange::Rotate(angle, 0.0f, 1.0f, 0.0f)))
        Document().MarkCurrentStyleMaskDisplayOld();
}

void MaskView::ProcessDefectsStep1() {
    CVarnoluxDoc& doc = Document();
    if (doc.CurrentDefects.step1Done != 0) {
        AfxMessageBox(kStep1Done, MB_ICONQUESTION);
        return;
    }
    doc.ProcessDefectsStep1();
    const bool done = doc.CurrentDefects.step1Done == 1;
    const char* text = done ? kStep1Complete : kStep1Failed;
    doc.AddToLog(text, 1);
    AfxMessageBox(text, done ? MB_ICONQUESTION : MB_ICONERROR);
}

void MaskView::AddCommands() {
    OnCommand(base::cmd::kZoomIn, [this] { ZoomIn(); });
    OnCommand(base::cmd::kZoomOut, [this] { ZoomOut(); });
    OnCommand(kMaskProperties, [this] {
        // A mask read from a file is shown whole.
        if (mask::dialogs::RunMaskProperties(Document(), this))
            SetZoom(1.0);
        Document().InvalidateMaskViews();
    });
    OnCommand(
        kEdgeProperties, [this] { mask::dialogs::RunEdgeProperties(Document(), this); },
        [this](base::CommandUpdate& u) { u.Enable(Document().CountLines(document::kLineSelected) > 0); });
    OnCommand(
        kProcessDefectsStep1, [this] { ProcessDefectsStep1(); },
        [this](base::CommandUpdate& u) { u.Enable(Document().CurrentDefects.defects.GetSize() > 0); });
    OnCommand(kNewMask, [this] {
        if (!Document().OnNewMask())
            return;
        // A new mask is shown half size in the middle of the view.
        SetZoom(kFirstFitZoom);
        Document().ComputeMaskScale();
        CenterMask();
        firstFit_ = false;
        update();
    });
    OnCommand(kRegenerate, [this] { Document().OnRegenerate(); });
    OnCommand(kRoundCorners, [this] { Document().OnRoundCorners(); });
    OnCommand(
        kRestoreDeletedLines, [this] { Document().RestoreDeletedLines(); },
        [this](base::CommandUpdate& u) { u.Enable(Document().CountLines(document::kLineDeleted) > 0); });
}

void RegisterMaskView() {
    base::RegisterCommands({
        {kMaskProperties, "Mask Properties", "Set the mask widths; save or load a mask bitmap", {}, {}},
        {kEdgeProperties, "Edge Properties", "Give the selected boundary lines their own widths", {}, {}},
        {kProcessDefectsStep1,
         "Process Defects Step 1",
         "Classify the defects against the repair mask",
         {},
         {}},
        {kNewMask, "New Mask", "Build an empty repair mask from the boundary lines", {}, {}},
        {kRegenerate, "Regenerate", "Build the repair mask again with its zones", {}, {}},
        {kRestoreDeletedLines, "Restore Deleted Lines", "Bring the deleted boundary lines back", {}, {}},
        {kRoundCorners, "Round the corners", "Round the corners of the tool area", {}, {}},
    });
    base::RegisterViewFactory(DocumentViewKind::Mask,
                              [](CVarnoluxDoc& doc, QWidget* parent) { return new MaskView(doc, parent); });
}

} // namespace ui::mask::view
