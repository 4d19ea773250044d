// Drops a file on another program's window over X11 as a file manager does (the XDND protocol, as
// the drag source), and finds that program's top-level window; for tests and benchmarks that run the
// real program on a display.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include <X11/Xlib.h>

namespace test_support {

// An X error handler that ignores every error: for a program that reads other programs' windows,
// which may go at any time (XSetErrorHandler(IgnoreXError)).
int IgnoreXError(Display* display, XErrorEvent* error);

// The viewable top-level windows of the process pid that a window manager would manage (its main window
// and dialogs), largest first; with popUps, instead those it would not (pop-up menus, tool tips).
std::vector<unsigned long> WindowsOfProcess(Display* display, pid_t pid, bool popUps = false);

// The largest viewable top-level window of the process pid that accepts drops, or 0.
unsigned long FindDropWindowOfProcess(Display* display, pid_t pid);

// Drops the file (an absolute path) on window at its point (x, y) relative to the window, offering
// a copy as text/uri-list, and serves the data until the window reports the drop finished (for a
// document, once it is opened). whileOpening, when given, runs about every millisecond from when
// the window has read the file's name until then. True when the window accepted and finished the
// drop within the time.
bool DropFile(Display* display, unsigned long window, int x, int y, const std::string& path,
              std::chrono::milliseconds timeout, const std::function<void()>& whileOpening = {});

} // namespace test_support
