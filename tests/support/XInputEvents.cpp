#include "XInputEvents.h"

#include <X11/Xutil.h>

#include <initializer_list>

namespace test_support {

namespace {

int IgnoreErrors(Display*, XErrorEvent*) {
    return 0;
}

// The topmost viewable child of the root window at (x, y).
Window TopLevelAt(Display* display, int x, int y) {
    const Window root = DefaultRootWindow(display);
    Window found = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    Window rootReturn = 0;
    if (!XQueryTree(display, root, &rootReturn, &parent, &children, &count))
        return 0;
    for (unsigned int i = count; i-- > 0 && found == 0;) {
        XWindowAttributes a;
        if (XGetWindowAttributes(display, children[i], &a) && a.map_state == IsViewable && x >= a.x &&
            y >= a.y && x < a.x + a.width && y < a.y + a.height)
            found = children[i];
    }
    if (children)
        XFree(children);
    return found;
}

} // namespace

bool RootGeometry(Display* display, Window window, int& x, int& y, int& width, int& height) {
    XWindowAttributes a;
    Window child = 0;
    if (!XGetWindowAttributes(display, window, &a) ||
        !XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child))
        return false;
    width = a.width;
    height = a.height;
    return true;
}

bool ClickAt(Display* display, int x, int y) {
    XSync(display, False);
    const auto previous = XSetErrorHandler(IgnoreErrors);
    const Window target = TopLevelAt(display, x, y);
    int localX = 0;
    int localY = 0;
    Window child = 0;
    const bool sent = target != 0 && XTranslateCoordinates(display, DefaultRootWindow(display), target, x, y,
                                                           &localX, &localY, &child);
    if (sent) {
        for (const int type : {ButtonPress, ButtonRelease}) {
            XEvent event{};
            event.xbutton.type = type;
            event.xbutton.display = display;
            event.xbutton.window = target;
            event.xbutton.root = DefaultRootWindow(display);
            event.xbutton.subwindow = None;
            event.xbutton.time = CurrentTime;
            event.xbutton.x = localX;
            event.xbutton.y = localY;
            event.xbutton.x_root = x;
            event.xbutton.y_root = y;
            event.xbutton.state = type == ButtonRelease ? Button1Mask : 0;
            event.xbutton.button = Button1;
            event.xbutton.same_screen = True;
            // To the client that made the window, as the server gives it a real click.
            XSendEvent(display, target, False, NoEventMask, &event);
        }
    }
    XSync(display, False);
    XSetErrorHandler(previous);
    return sent;
}

void PressKey(Display* display, KeySym key, Window fallback, unsigned int modifiers) {
    XSync(display, False);
    const auto previous = XSetErrorHandler(IgnoreErrors);
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    if (focus == None || focus == PointerRoot)
        focus = fallback;
    for (const int type : {KeyPress, KeyRelease}) {
        XEvent event{};
        event.xkey.type = type;
        event.xkey.display = display;
        event.xkey.window = focus;
        event.xkey.root = DefaultRootWindow(display);
        event.xkey.subwindow = None;
        event.xkey.time = CurrentTime;
        event.xkey.same_screen = True;
        event.xkey.state = modifiers;
        event.xkey.keycode = XKeysymToKeycode(display, key);
        XSendEvent(display, focus, False, NoEventMask, &event);
    }
    XSync(display, False);
    XSetErrorHandler(previous);
}

void AskToClose(Display* display, Window window) {
    const auto previous = XSetErrorHandler(IgnoreErrors);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.display = display;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XSync(display, False);
    XSetErrorHandler(previous);
}

std::string WindowRole(Display* display, Window window) {
    const auto previous = XSetErrorHandler(IgnoreErrors);
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    std::string role;
    if (XGetWindowProperty(display, window, XInternAtom(display, "WM_WINDOW_ROLE", False), 0, 64, False,
                           AnyPropertyType, &type, &format, &items, &after, &data) == Success &&
        data != nullptr && format == 8)
        role.assign(reinterpret_cast<const char*>(data), items);
    if (data)
        XFree(data);
    XSync(display, False);
    XSetErrorHandler(previous);
    return role;
}

} // namespace test_support
