#include "ui/base/ScreenPlacement.h"

#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace ui::base {

namespace {
// The window manager's frame (title bar and borders) comes on top of the size given to a window.
constexpr QSize kFrame(16, 48);
} // namespace

void FitOnScreen(QWidget& window, QSize wanted, const QWidget* over) {
    const QScreen* screen = over ? over->screen() : window.screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen) {
        window.resize(wanted);
        return;
    }
    const QRect available = screen->availableGeometry();
    const QSize size = wanted.boundedTo(available.size() - kFrame).expandedTo(window.minimumSizeHint());
    window.resize(size);
    QRect outer(QPoint(0, 0), window.size() + kFrame);
    outer.moveCenter(over ? over->window()->frameGeometry().center() : available.center());
    outer.moveLeft(std::max(available.left(), std::min(outer.left(), available.right() + 1 - outer.width())));
    outer.moveTop(std::max(available.top(), std::min(outer.top(), available.bottom() + 1 - outer.height())));
    window.move(outer.topLeft());
}

} // namespace ui::base
