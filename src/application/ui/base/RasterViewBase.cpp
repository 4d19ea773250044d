#include "ui/base/RasterViewBase.h"

#include "ui/base/CommandIds.h"
#include "ui/base/CommandLayer.h"
#include "ui/base/FastZoomMode.h"
#include "ui/base/SharedPrinter.h"

#include "document/ProgramSettings.h"
#include "document/VarnoluxDoc.h"

#include "afx/UiServices.h"

#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPrinter>
#include <QWheelEvent>

namespace ui::base {

RasterViewBase::RasterViewBase(CVarnoluxDoc& doc, QWidget* parent, const char* printFailure)
    : QWidget(parent), DocumentViewBase(doc), geometry_(document::kMaximumZoomSetting.Value()),
      printFailure_(printFailure) {
    setFocusPolicy(Qt::StrongFocus);
    // The views paint every pixel themselves.
    setAttribute(Qt::WA_OpaquePaintEvent);
    const auto viewFull = [this] {
        SetZoom(1.0);
        update();
    };
    OnCommand(cmd::kViewFull, viewFull);
    OnCommand(cmd::kViewFullAlso, viewFull);
    OnCommand(cmd::kFasterZooming, ToggleFastZoomMode, UpdateFastZoomMode);
    OnCommand(cmd::kFilePrint, [this] { Print(); });
}

document::ClientRect RasterViewBase::Client() const {
    return {0, 0, width(), height()};
}

bool RasterViewBase::LoadGeometry() {
    if (geometryLoaded_)
        return false;
    geometryLoaded_ = true;
    const CVarnoluxDoc& doc = Document();
    geometry_.SetState(doc.BitmapPanX, doc.BitmapPanY, doc.BitmapZoom);
    return true;
}

void RasterViewBase::Print() {
    if (!ChooseOnePagePrint(this))
        return;
    if (!PrintTo(SharedPrinter()))
        AfxMessageBox(printFailure_, MB_OK | MB_ICONERROR);
}

void RasterViewBase::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    const QPoint at = event->position().toPoint();
    drag_.Begin(LeftButtonPressed(at, event->modifiers()), at);
}

void RasterViewBase::mouseMoveEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    switch (drag_.Current()) {
    case MouseDrag::Mode::None:
        return;
    case MouseDrag::Mode::Pan: {
        const QPoint step = drag_.Step(at);
        geometry_.PanBy(step.x(), step.y());
        update();
        return;
    }
    default:
        DraggedTo(at);
        return;
    }
}

void RasterViewBase::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    LeftButtonReleased(drag_.End(), event->position().toPoint());
}

void RasterViewBase::wheelEvent(QWheelEvent* event) {
    const int delta = event->angleDelta().y();
    if (delta == 0) {
        event->ignore();
        return;
    }
    WheelTurned(delta, event->modifiers());
    update();
    event->accept();
}

void RasterViewBase::contextMenuEvent(QContextMenuEvent* event) {
    // From the keyboard: just inside the view's top-left corner.
    const QPoint at =
        event->reason() == QContextMenuEvent::Keyboard ? mapToGlobal(QPoint(5, 5)) : event->globalPos();
    CommandLayer::Instance().Popup(PopupCommands(), at, this);
}

} // namespace ui::base
