#include "ui/bitmap/view/BitmapView.h"

#include "BitmapMarks.h"
#include "ui/base/PrintPage.h"
#include "ui/bitmap/dialogs/BitmapDialogs.h"
#include "ui/bitmap/dialogs/CadAlignmentDialog.h"

#include "document/BitmapViewState.h"
#include "document/DefectProcessing.h"
#include "document/LineConnection.h"
#include "document/VarnoluxDoc.h"

#include "afx/UiServices.h"
#include "imaging/Dib.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>

#include <algorithm>

namespace ui::bitmap::view {
namespace {

imaging::DibPoint ToDib(QPoint p) {
    return {p.x(), p.y()};
}

// The virtual-key code of a key event; 0 for a key the view does not use.
int VirtualKeyOf(const QKeyEvent& event) {
    const bool keypad = event.modifiers() & Qt::KeypadModifier;
    const int key = event.key();
    if (keypad) {
        switch (key) {
        case Qt::Key_Plus:
            return document::kKeyAdd;
        case Qt::Key_Minus:
            return document::kKeySubtract;
        // With NumLock off the keypad gives Delete, End and Page Up: those act by key, as below.
        case Qt::Key_Period:
            return document::kKeyDecimal;
        case Qt::Key_1:
            return document::kKeyNumpad1;
        case Qt::Key_9:
            return document::kKeyNumpad9;
        default:
            break;
        }
    }
    switch (key) {
    case Qt::Key_PageUp:
        return document::kKeyPageUp;
    case Qt::Key_PageDown:
        return document::kKeyPageDown;
    case Qt::Key_Left:
        return document::kKeyLeft;
    case Qt::Key_Up:
        return document::kKeyUp;
    case Qt::Key_Right:
        return document::kKeyRight;
    case Qt::Key_Down:
        return document::kKeyDown;
    case Qt::Key_Delete:
        return document::kKeyDelete;
    case Qt::Key_A:
        return document::kKeyA;
    case Qt::Key_I:
        return document::kKeyI;
    case Qt::Key_N:
        return document::kKeyN;
    case Qt::Key_X:
        return document::kKeyX;
    case Qt::Key_Y:
        return document::kKeyY;
    case Qt::Key_F9:
        return document::kKeyF9;
    case Qt::Key_F10:
        return document::kKeyF10;
    default:
        break;
    }
    if (key >= Qt::Key_0 && key <= Qt::Key_9 && !keypad)
        return document::kKey0 + (key - Qt::Key_0);
    return 0;
}

} // namespace

BitmapView::BitmapView(CVarnoluxDoc& doc, QWidget* parent)
    : RasterViewBase(doc, parent,
                     "The sensor image could not be printed: the printer did not accept the page.") {
    AddCommands();
}

BitmapView::~BitmapView() = default;

void BitmapView::Invalidate() {
    if (Document().CadOverlayStale != 0)
        MarkDisplayStale();
    update();
}

void BitmapView::MarkDisplayStale() {
    // A change the fiducial tool asked to show needs only its fiducial's rectangle again.
    if (repaintFiducial_ != nullptr)
        regionStale_ = true;
    else
        stale_ = true;
}

void BitmapView::ToggleMeasure() {
    measureMode_ = !measureMode_;
    if (measureMode_)
        pickMode_ = roiMode_ = rectangleMode_ = false;
    bandStart_ = bandEnd_ = QPoint();
    update();
}

void BitmapView::TogglePick() {
    pickMode_ = !pickMode_;
    if (pickMode_) {
        measureMode_ = roiMode_ = rectangleMode_ = false;
        update();
    }
}

void BitmapView::ToggleRegion() {
    if (FiducialToolOpen != 0) {
        Document().AddToLog("You can not do this while the fiducial tool is in use.", 1);
        AfxMessageBox("You can not do this while the fiducial tool is in use.", MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    roiMode_ = !roiMode_;
    if (roiMode_)
        pickMode_ = measureMode_ = rectangleMode_ = false;
    bandStart_ = bandEnd_ = QPoint();
    update();
}

void BitmapView::ToggleRectangle() {
    rectangleMode_ = !rectangleMode_;
    if (rectangleMode_)
        pickMode_ = measureMode_ = roiMode_ = false;
    bandStart_ = bandEnd_ = QPoint();
    update();
}

void BitmapView::SetDisplayMode(document::BitmapDisplayMode mode) {
    LoadViewState();
    displayMode_ = mode;
    stale_ = true;
    SetZoom(1.0);
    SaveViewState();
    update();
}

imaging::DibSize BitmapView::ImageSize() const {
    const CVarnoluxDoc& doc = Document();
    const imaging::CDib* image =
        sensor_ >= 0 && sensor_ < document::kSensorCount ? doc.SensorBitmaps[sensor_] : nullptr;
    return image != nullptr ? imaging::DibSize{image->Width(), image->Height()} : imaging::DibSize{};
}

imaging::DibPoint BitmapView::ToBitmap(QPoint client) const {
    return geometry_.ClientToBitmap(ToDib(client), ImageSize().cy);
}

void BitmapView::LoadViewState() {
    if (!LoadGeometry())
        return;
    const CVarnoluxDoc& doc = Document();
    displayMode_ = doc.BitmapViewMode;
    sensor_ = doc.CurrentSensor;
}

void BitmapView::SaveViewState() {
    Document().SaveBitmapViewState(geometry_.PanX(), geometry_.PanY(), geometry_.Zoom());
    document::SaveBitmapDisplayMode(Document(), displayMode_);
}

void BitmapView::Rebuild() {
    display_.Rebuild(Document(), sensor_, geometry_.Zoom(), devicePixelRatioF());
    stale_ = false;
}

int BitmapView::SetZoom(double zoom) {
    LoadViewState();
    const int changed = geometry_.SetZoom(zoom, ImageSize(), Client());
    if (changed) {
        stale_ = true;
        SaveViewState();
        bandStart_ = bandEnd_ = QPoint();
        update();
    }
    return changed;
}

void BitmapView::SetMaximumZoom(double zoom) {
    LoadViewState();
    const int panX = geometry_.PanX();
    const int panY = geometry_.PanY();
    const double current = geometry_.Zoom();
    geometry_ = document::ViewGeometry(zoom);
    geometry_.SetState(panX, panY, current);
}

void BitmapView::RequestFiducialRepaint(const CFeducialInfo* fiducial) {
    repaintFiducial_ = fiducial;
    update();
}

void BitmapView::FiducialToolClosed() {
    if (drag_.Current() == Drag::Fiducial)
        drag_.End();
    toolFiducial_ = dragged_ = nullptr;
    repaintFiducial_ = nullptr;
}

void BitmapView::BringDisplayUpToDate() {
    CVarnoluxDoc& doc = Document();
    LoadViewState();
    // Every bitmap view of the document shows the document's zoom; the pan is each view's own.
    if (doc.BitmapZoom > 0.0 && doc.BitmapZoom != geometry_.Zoom()) {
        geometry_.SetState(geometry_.PanX(), geometry_.PanY(), doc.BitmapZoom);
        stale_ = true;
    }
    if (sensor_ != doc.CurrentSensor) {
        sensor_ = doc.CurrentSensor;
        stale_ = true;
    }
    // Moved to a screen of another pixel ratio.
    if (display_.PixelRatio() != devicePixelRatioF())
        stale_ = true;
    if (doc.CadRevision != seenRevision_) {
        seenRevision_ = doc.CadRevision;
        stale_ = true;
    }
    if (doc.CadOverlayStale != 0) {
        MarkDisplayStale();
        doc.CadOverlayStale = 0;
    }
    const CFeducialInfo* fiducial = repaintFiducial_;
    if (regionStale_ && !stale_) {
        const CDib* image = doc.SensorBitmaps[sensor_];
        if (doc.FiducialIndex(sensor_, fiducial) >= 0 && image != nullptr)
            display_.RefreshRegion(*image, {fiducial->roiTopLeft, fiducial->roiBottomRight});
        else
            stale_ = true; // the fiducial is gone
    }
    // The fiducial tool's request is met once the display has been drawn again.
    if (regionStale_ || stale_)
        repaintFiducial_ = nullptr;
    if (stale_)
        Rebuild();
    regionStale_ = false;
}

void BitmapView::paintEvent(QPaintEvent*) {
    BringDisplayUpToDate();
    QPainter painter(this);
    DrawPicture(painter, true);
}

bool BitmapView::PrintTo(QPaintDevice& device) {
    BringDisplayUpToDate();
    QPainter painter;
    if (!base::BeginPage(painter, device))
        return false;
    // The whole image at the view's zoom, whatever part the window shows, scaled to fit the page.
    const QSize display =
        displayMode_ == document::BitmapDisplayMode::ScannedImage ? display_.DisplaySize() : QSize();
    const QSize picture = display.isEmpty() ? size() : display;
    if (!picture.isEmpty()) {
        const double scale = std::min(static_cast<double>(device.width()) / picture.width(),
                                      static_cast<double>(device.height()) / picture.height());
        painter.scale(scale, scale);
    }
    const int panX = geometry_.PanX();
    const int panY = geometry_.PanY();
    geometry_.SetState(0, 0, geometry_.Zoom());
    DrawPicture(painter, false);
    geometry_.SetState(panX, panY, geometry_.Zoom());
    return base::EndPage(painter);
}

void BitmapView::DrawPicture(QPainter& painter, bool background) {
    const CVarnoluxDoc& doc = Document();
    const bool showImage = displayMode_ == document::BitmapDisplayMode::ScannedImage;
    const QSize display = showImage ? display_.DisplaySize() : QSize();
    geometry_.LimitPan({display.width(), display.height()}, Client());
    const QPoint pan(geometry_.PanX(), geometry_.PanY());
    if (background)
        DrawBitmapBackground(painter, rect(), pan, display);
    if (showImage)
        display_.Draw(painter, pan);

    if (measureMode_ || roiMode_ || rectangleMode_) {
        painter.setPen(QPen(Qt::white, 2));
        painter.setBrush(Qt::NoBrush);
        if (measureMode_)
            painter.drawLine(bandStart_, bandEnd_);
        else
            painter.drawPolygon(QPolygon({bandStart_, QPoint(bandEnd_.x(), bandStart_.y()), bandEnd_,
                                          QPoint(bandStart_.x(), bandEnd_.y())}));
    }
    const int height = ImageSize().cy;
    DrawFiducialMarks(painter, doc, sensor_, geometry_, height);
    if (doc.ShowFiducials == 1)
        DrawDefectMarks(painter, doc, geometry_, height);
}

BitmapView::Drag BitmapView::LeftButtonPressed(QPoint p, Qt::KeyboardModifiers modifiers) {
    CVarnoluxDoc& doc = Document();
    bandStart_ = bandEnd_ = p;
    Drag drag = Drag::Pan;
    if (measureMode_ || roiMode_ || rectangleMode_) {
        drag = Drag::Band;
    } else if (modifiers & Qt::ControlModifier) {
        drag = doc.locked == 0 ? Drag::Calibration : Drag::None;
    } else {
        drag = ClickFiducials(p);
        // In fast zoom mode a cache kept at its size is let go and made anew.
        if (imaging::CDib::FastZoomMode() && display_.SameSizeHit()) {
            display_.Empty();
            stale_ = true;
        }
    }
    if (pickMode_)
        doc.PickPixel(ToBitmap(p).x, ToBitmap(p).y);
    doc.OnUserActivity();
    return drag;
}

BitmapView::Drag BitmapView::ClickFiducials(QPoint p) {
    CVarnoluxDoc& doc = Document();
    Drag drag = Drag::Pan;
    if (sensor_ >= 0 && sensor_ < document::kSensorCount) {
        const imaging::DibPoint pixel = ToBitmap(p);
        const auto& list = doc.FiducialLists[sensor_];
        for (int j = 0; j < list.GetSize(); ++j) {
            CFeducialInfo* f = list[j];
            if (f == nullptr || !document::RoiHolds({f->roiTopLeft, f->roiBottomRight}, pixel))
                continue;
            if (doc.FiducialEditing == 1) {
                // While the tool is open only its own fiducial moves.
                if (f == toolFiducial_) {
                    drag = Drag::Fiducial;
                    dragged_ = f;
                    dragStart_ = {f->roiTopLeft, f->roiBottomRight};
                    doc.LiftFiducial(f);
                    break;
                }
            } else {
                // Opened or refused, the click does not pan; overlapping fiducials behind the first
                // one each report the tool in use.
                drag = Drag::None;
                if (OpenFiducialTool(j))
                    toolFiducial_ = f;
            }
        }
    }
    return drag;
}

void BitmapView::DraggedTo(QPoint p) {
    switch (drag_.Current()) {
    case Drag::Band:
        bandEnd_ = p;
        update();
        return;
    case Drag::Calibration: {
        const QPoint travel = drag_.Step(p);
        const imaging::DibPoint step =
            document::CalibrationDragStep(travel.x(), travel.y(), geometry_.Zoom());
        if (step.x != 0 || step.y != 0)
            Document().ChangeCalibration(document::CalibrationChange::MoveOffsets(step.x, step.y));
        return;
    }
    case Drag::Fiducial: {
        const QPoint travel = drag_.Travel(p);
        const imaging::DibSize size = ImageSize();
        Document().MoveFiducial(dragged_, document::DraggedRoi(dragStart_, travel.x(), travel.y(),
                                                               geometry_.Zoom(), size.cx, size.cy));
        return;
    }
    default:
        return;
    }
}

void BitmapView::LeftButtonReleased(Drag drag, QPoint at) {
    CVarnoluxDoc& doc = Document();
    bandEnd_ = at;
    const imaging::DibSize size = ImageSize();
    if (measureMode_ && drag == Drag::Band) {
        doc.MeasureOnBody(document::MeasureBand(ToBitmap(bandStart_), ToBitmap(bandEnd_), size.cx, size.cy));
        SaveViewState();
    } else if (roiMode_ && drag == Drag::Band) {
        if (doc.FiducialEditing == 0)
            EndRegion();
    } else if (drag == Drag::Fiducial) {
        doc.PlaceFiducial(dragged_);
        dragged_ = nullptr;
    } else if (drag != Drag::None) {
        SaveViewState();
    }
    update();
}

void BitmapView::EndRegion() {
    CVarnoluxDoc& doc = Document();
    const imaging::DibSize size = ImageSize();
    const auto region = document::RegionFromBand(ToBitmap(bandStart_), ToBitmap(bandEnd_), size.cx, size.cy);
    if (!region)
        return; // nothing drawn: the mode stays on
    if (CFeducialInfo* added = doc.AddFiducialRegion(*region)) {
        toolFiducial_ = added;
        OpenFiducialTool(doc.FiducialIndex(sensor_, added));
    }
    roiMode_ = false;
    bandStart_ = bandEnd_ = QPoint();
}

bool BitmapView::OpenFiducialTool(int index) {
    return bitmap::dialogs::OpenFiducialTool(Document(), *this, index) != nullptr;
}

void BitmapView::WheelTurned(int delta, Qt::KeyboardModifiers modifiers) {
    if (modifiers & Qt::ControlModifier) {
        document::ApplyCalibrationWheel(Document(), sensitivity_, delta);
    } else {
        LoadViewState();
        if (geometry_.WheelZoom(delta, ImageSize(), Client())) {
            stale_ = true;
            bandStart_ = bandEnd_ = QPoint();
        }
        SaveViewState();
    }
}

void BitmapView::ApplyKey(int virtualKey, document::KeyModifier modifier) {
    const document::BitmapKeyResult result =
        document::ApplyBitmapKey(Document(), sensitivity_, virtualKey, modifier);
    if (result.zoomFactor != 0.0)
        SetZoom(geometry_.Zoom() * result.zoomFactor);
    update();
}

void BitmapView::SendKeyDown(int virtualKey, UINT flags) {
    const Qt::KeyboardModifiers m = QGuiApplication::queryKeyboardModifiers();
    ApplyKey(virtualKey, document::ResolveKeyModifier(flags, m & Qt::ControlModifier, m & Qt::ShiftModifier));
}

void BitmapView::keyPressEvent(QKeyEvent* event) {
    const int key = VirtualKeyOf(*event);
    if (key == 0) {
        QWidget::keyPressEvent(event);
        return;
    }
    const Qt::KeyboardModifiers m = event->modifiers();
    ApplyKey(key, document::ResolveKeyModifier(0, m & Qt::ControlModifier, m & Qt::ShiftModifier));
}

} // namespace ui::bitmap::view
