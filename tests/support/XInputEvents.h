// Mouse clicks and key presses sent to another program's windows over X11, where they would land for
// an operator: a click to the top-level window at the point, a key to the window that has the focus.
#pragma once

#include <X11/Xlib.h>

#include <string>

namespace test_support {

// Presses and releases the left button at (x, y) of the root window, on the topmost viewable window
// there. False when no window of a client is at the point.
bool ClickAt(Display* display, int x, int y);

// Presses and releases the key on the window that has the input focus, else on fallback, with the
// modifiers held (ControlMask, Mod1Mask for Alt).
void PressKey(Display* display, KeySym key, Window fallback, unsigned int modifiers = 0);

// Asks window to close as a window manager does (WM_DELETE_WINDOW).
void AskToClose(Display* display, Window window);

// The window's WM_WINDOW_ROLE; empty when it has none.
std::string WindowRole(Display* display, Window window);

// Where window lies on the root window; false when it is gone.
bool RootGeometry(Display* display, Window window, int& x, int& y, int& width, int& height);

} // namespace test_support
