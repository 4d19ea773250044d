// Mouse clicks and key presses sent to another program's windows over X11, where they would land for
// an operator: a click to the top-level window at the point, a key to the window that has the focus.
#pragma once

#include <X11/Xlib.h>

namespace test_support {

// Presses and releases the left button at (x, y) of the root window, on the topmost viewable window
// there. False when no window of a client is at the point.
bool ClickAt(Display* display, int x, int y);

// Presses and releases the key on the window that has the input focus, else on fallback.
void PressKey(Display* display, KeySym key, Window fallback);

// Where window lies on the root window; false when it is gone.
bool RootGeometry(Display* display, Window window, int& x, int& y, int& width, int& height);

} // namespace test_support
