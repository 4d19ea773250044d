#pragma once
// A window shown while the program is busy: the window system maps it only some time after show(), and
// a paint before then goes nowhere, so the screen shows an empty (black) rectangle until the program
// next runs its event loop.

#include <functional>

class QWidget;

namespace ui::base {

// Waits until window is on the screen, calling dispatch() to let the window system's answer in, at
// most timeoutMs; then paints window at once. False when it did not come on the screen in time, or
// when dispatch() let the window be deleted (it is then not touched again).
bool PaintOnceOnScreen(QWidget& window, const std::function<void()>& dispatch, int timeoutMs = 2000);

} // namespace ui::base
