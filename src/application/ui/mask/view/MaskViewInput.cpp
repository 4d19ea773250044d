// The mask view's mouse, wheel, keys and pop-up menu.
#include "ui/mask/view/MaskView.h"

#include "DisplayEdgeTest.h"
#include "ui/base/CommandLayer.h"
#include "ui/mask/dialogs/MaskDialogs.h"

#include "afx/UiServices.h"
#include "document/VarnoluxDoc.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

#include <cmath>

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

void MaskView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    const QPoint p = event->position().toPoint();
    lastMouse_ = p;
    buttonDown_ = true;
    if (event->modifiers() & Qt::ControlModifier) {
        edgeDrag_ = true;
        panDrag_ = false;
        ProbeEdge(p);
    } else if (event->modifiers() & Qt::ShiftModifier) {
        const imaging::DibPoint q = ClientToMask(p);
        Document().AddZoneSeed(q.x, q.y);
    } else {
        panDrag_ = true;
        edgeDrag_ = false;
        pickPoint_ = ClientToMask(p);
        // A click where the display shows an edge picks the lines there at the next paint.
        const CDib* display = Document().MaskDisplayBitmap[Document().CurrentStyle];
        const imaging::DibPoint d = geometry_.ToDisplay(pickPoint_.x, pickPoint_.y);
        if (display && DisplayShowsEdge(*display, d.x, d.y, composedRatio_)) {
            pickPending_ = true;
            Document().MarkCurrentStyleMaskDisplayOld();
        }
    }
}

void MaskView::mouseMoveEvent(QMouseEvent* event) {
    if (!buttonDown_)
        return;
    const QPoint p = event->position().toPoint();
    if (panDrag_) {
        const QPoint d = p - lastMouse_;
        geometry_.PanBy(d.x(), d.y());
        update();
        lastMouse_ = p;
    } else if (edgeDrag_) {
        ProbeEdge(p);
    }
}

void MaskView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    if (buttonDown_) {
        lastMouse_ = {};
        buttonDown_ = panDrag_ = edgeDrag_ = false;
    }
    if (lineJustSelected_) {
        lineJustSelected_ = false;
        mask::dialogs::RunPropertyOverrides(Document(), this);
        Document().MarkCurrentStyleMaskDisplayOld();
    }
}

void MaskView::wheelEvent(QWheelEvent* event) {
    const int delta = event->angleDelta().y();
    if (delta == 0) {
        event->ignore();
        return;
    }
    const double before = geometry_.Zoom();
    geometry_.WheelZoom(delta, MaskSize(), Client());
    if (geometry_.Zoom() != before)
        Document().MarkEveryStyleMaskDisplayOld();
    // A small display is shown at its new zoom at once.
    if (geometry_.SmallDisplay())
        repaint();
    update();
    event->accept();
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

void MaskView::contextMenuEvent(QContextMenuEvent* event) {
    QPoint at = event->globalPos();
    if (event->reason() == QContextMenuEvent::Keyboard)
        at = mapToGlobal(QPoint(5, 5));
    base::CommandLayer::Instance().Popup(PopupCommands(), at, this);
}

} // namespace ui::mask::view
