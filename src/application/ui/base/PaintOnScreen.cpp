#include "ui/base/PaintOnScreen.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QThread>
#include <QWidget>
#include <QWindow>

namespace ui::base {

bool PaintOnceOnScreen(QWidget& window, const std::function<void()>& dispatch, int timeoutMs) {
    const QPointer<QWidget> alive(&window);
    const auto exposed = [&window] { return window.windowHandle() && window.windowHandle()->isExposed(); };
    QElapsedTimer waited;
    waited.start();
    while (!exposed() && window.isVisible() && waited.elapsed() < timeoutMs) {
        dispatch();
        if (!alive)
            return false;
        if (!exposed())
            QThread::msleep(1);
    }
    window.repaint();
    return exposed();
}

} // namespace ui::base
