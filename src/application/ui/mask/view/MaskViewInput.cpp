// The mask view's mouse, wheel and keys.
#include "ui/mask/view/MaskView.h"

#include "DisplayEdgeTest.h"
#include "ui/mask/dialogs/MaskDialogs.h"

#include "afx/UiServices.h"
#include "document/VarnoluxDoc.h"

#include <QKeyEvent>

namespace ui::mask::view {

namespace {

// The calibration turn of Shift + Left (Shift + Right turns back), about the image's vertical axis.
constexpr float kQuarterTurn = 0.7853982f;

bool FromKeypad(const QKeyEvent* event) {
    return (event->modifiers() & Qt::KeypadModifier) != 0;
}

} // namespace

void MaskView::ProbeEdge(QPoint client) {
    CVarnoluxDoc& doc = Document();
    const int style = doc.CurrentStyle;
    const imaging::DibPoint q = ClientToMask(client);
    imaging::DibPoint found;
    const CDib* tool = doc.ToolMask[style];
    showClosestEdge_ = tool != nullptr && tool->FindClosestEdge(q.x, q.y, &found) != 0;
    if (showClosestEdge_) {
        probe_ = q;
        edge_ = found;
    }
    doc.InvalidateMaskViews();
    const CDib* zones = doc.ZoneBitmap[style];
    CString text;
    text.Format("Zone Number: %d", zones ? zones->GetPixel(q.x, q.y) : 0);
    afx::Ui().SetPaneText(0, text);
}

base::MouseDrag::Mode MaskView::LeftButtonPressed(QPoint p, Qt::KeyboardModifiers modifiers) {
    using Drag = base::MouseDrag::Mode;
    if (modifiers & Qt::ControlModifier) {
        ProbeEdge(p);
        return Drag::Edge;
    }
    if (modifiers & Qt::ShiftModifier) {
        const imaging::DibPoint q = ClientToMask(p);
        Document().AddZoneSeed(q.x, q.y);
        return Drag::None;
    }
    pickPoint_ = ClientToMask(p);
    // A click where the display shows an edge picks the lines there at the next paint.
    const CDib* display = Document().MaskDisplayBitmap[Document().CurrentStyle];
    const imaging::DibPoint d = geometry_.ToDisplay(pickPoint_.x, pickPoint_.y);
    if (display && DisplayShowsEdge(*display, d.x, d.y, composedRatio_)) {
        pickPending_ = true;
        Document().MarkCurrentStyleMaskDisplayOld();
    }
    return Drag::Pan;
}

void MaskView::DraggedTo(QPoint p) {
    if (drag_.Current() == base::MouseDrag::Mode::Edge)
        ProbeEdge(p);
}

void MaskView::LeftButtonReleased(base::MouseDrag::Mode, QPoint) {
    if (lineJustSelected_) {
        lineJustSelected_ = false;
        mask::dialogs::RunPropertyOverrides(Document(), this);
        Document().MarkCurrentStyleMaskDisplayOld();
    }
}

void MaskView::WheelTurned(int delta, Qt::KeyboardModifiers) {
    const double before = geometry_.Zoom();
    geometry_.WheelZoom(delta, MaskSize(), Client());
    if (geometry_.Zoom() != before)
        Document().MarkEveryStyleMaskDisplayOld();
    // A small display is shown at its new zoom at once.
    if (geometry_.SmallDisplay())
        repaint();
}

void MaskView::keyPressEvent(QKeyEvent* event) {
    const bool shift = (event->modifiers() & Qt::ShiftModifier) != 0;
    using document::ViewGeometry;
    switch (event->key()) {
    case Qt::Key_PageUp:
        ZoomOut();
        break;
    case Qt::Key_PageDown:
        ZoomIn();
        break;
    case Qt::Key_Minus:
        if (!FromKeypad(event))
            return QWidget::keyPressEvent(event);
        ZoomOut();
        break;
    case Qt::Key_Plus:
        if (!FromKeypad(event))
            return QWidget::keyPressEvent(event);
        ZoomIn();
        break;
    case Qt::Key_Left:
    case Qt::Key_Right: {
        const int sign = event->key() == Qt::Key_Left ? 1 : -1;
        if (shift) {
            TurnCalibration(sign * kQuarterTurn);
        } else {
            geometry_.PanBy(-sign * ViewGeometry::kPanStep, 0);
            update();
        }
        break;
    }
    case Qt::Key_Up:
    case Qt::Key_Down:
        geometry_.PanBy(0, event->key() == Qt::Key_Up ? -ViewGeometry::kPanStep : ViewGeometry::kPanStep);
        update();
        break;
    case Qt::Key_Delete:
        // Changes nothing unless a line is selected.
        Document().DeleteSelectedLines();
        break;
    case Qt::Key_N:
        Document().NextBodyStyle();
        break;
    case Qt::Key_Period:
    case Qt::Key_Comma:
        if (!FromKeypad(event))
            return QWidget::keyPressEvent(event);
        Document().NextBodyStyle();
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

} // namespace ui::mask::view
