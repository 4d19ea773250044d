#include "ui/base/DrawingOnlyDispatch.h"

#include <QCoreApplication>
#include <QTimer>
#include <QWindow>

namespace ui::base {

DrawingOnlyDispatch::DrawingOnlyDispatch() {
    QCoreApplication::instance()->installEventFilter(this);
}

DrawingOnlyDispatch::~DrawingOnlyDispatch() {
    if (QCoreApplication* app = QCoreApplication::instance())
        app->removeEventFilter(this);
}

void DrawingOnlyDispatch::DispatchOnce(QWidget* allowed) {
    allowed_ = allowed;
    QEventLoop::ProcessEventsFlags flags = QEventLoop::ExcludeSocketNotifiers;
    if (!allowed)
        flags |= QEventLoop::ExcludeUserInputEvents;
    QCoreApplication::processEvents(flags);
}

void DrawingOnlyDispatch::Release(QWidget* frame, std::mutex& frameMutex) {
    std::lock_guard lock(frameMutex);
    if (frame) {
        // Those still queued come before any posted from now on: hold them too, then post all in order.
        QCoreApplication::sendPostedEvents(frame, PostedMessageEvent::EventType());
        for (const Held& h : held_)
            QCoreApplication::postEvent(frame, new PostedMessageEvent(h.message, h.wParam, h.lParam));
    }
    held_.clear();
}

bool DrawingOnlyDispatch::Allowed(QObject* watched) const {
    if (!allowed_)
        return false;
    if (watched->isWidgetType())
        return static_cast<QWidget*>(watched)->window() == allowed_.data();
    if (watched->isWindowType())
        return allowed_->windowHandle() == watched;
    return false;
}

bool DrawingOnlyDispatch::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == PostedMessageEvent::EventType()) {
        const auto* posted = static_cast<const PostedMessageEvent*>(event);
        held_.push_back({posted->Message(), posted->WParam(), posted->LParam()});
        return true;
    }
    switch (event->type()) {
    case QEvent::Timer:
        // The program's timers wait; timer events of other kinds (the web views' work, posted as timer
        // events that never come again) go through.
        return (qobject_cast<QTimer*>(watched) || watched->inherits("QSingleShotTimer")) && !Allowed(watched);
    case QEvent::SockAct:
    case QEvent::Close:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Wheel:
    case QEvent::Shortcut:
    case QEvent::ShortcutOverride:
    case QEvent::ContextMenu:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
        return !Allowed(watched);
    default:
        return false;
    }
}

} // namespace ui::base
