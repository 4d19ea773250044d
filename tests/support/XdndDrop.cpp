#include "XdndDrop.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <thread>
#include <utility>
#include <vector>

namespace test_support {

namespace {

using Clock = std::chrono::steady_clock;

bool HasProperty(Display* display, Window window, Atom property) {
    Atom type = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    const bool has = XGetWindowProperty(display, window, property, 0, 1, False, AnyPropertyType, &type,
                                        &format, &items, &after, &data) == Success &&
                     type != None;
    if (data)
        XFree(data);
    return has;
}

long PidOf(Display* display, Window window) {
    const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
    Atom type = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    long pid = -1;
    if (XGetWindowProperty(display, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after,
                           &data) == Success &&
        type == XA_CARDINAL && format == 32 && items == 1)
        pid = *reinterpret_cast<long*>(data);
    if (data)
        XFree(data);
    return pid;
}

void SendClientMessage(Display* display, Window to, Atom type, const long (&l)[5]) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.display = display;
    event.xclient.window = to;
    event.xclient.message_type = type;
    event.xclient.format = 32;
    for (int i = 0; i < 5; ++i)
        event.xclient.data.l[i] = l[i];
    XSendEvent(display, to, False, NoEventMask, &event);
    XFlush(display);
}

} // namespace

int IgnoreXError(Display*, XErrorEvent*) {
    return 0;
}

std::vector<unsigned long> WindowsOfProcess(Display* display, pid_t pid, bool popUps) {
    // Windows may go between the listing and the questions about them.
    XSync(display, False);
    const auto previous = XSetErrorHandler(IgnoreXError);
    Window root = DefaultRootWindow(display);
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, root, &root, &parent, &children, &count))
        count = 0;
    std::vector<std::pair<long, unsigned long>> found;
    for (unsigned int i = 0; i < count; ++i) {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(display, children[i], &attributes) || attributes.map_state != IsViewable ||
            bool(attributes.override_redirect) != popUps)
            continue;
        if (PidOf(display, children[i]) == pid)
            found.emplace_back(long(attributes.width) * attributes.height, children[i]);
    }
    if (children)
        XFree(children);
    XSync(display, False);
    XSetErrorHandler(previous);
    std::stable_sort(found.begin(), found.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<unsigned long> windows;
    for (const auto& [area, window] : found)
        windows.push_back(window);
    return windows;
}

unsigned long FindDropWindowOfProcess(Display* display, pid_t pid) {
    const Atom aware = XInternAtom(display, "XdndAware", False);
    const auto previous = XSetErrorHandler(IgnoreXError);
    unsigned long drop = 0;
    for (const unsigned long window : WindowsOfProcess(display, pid))
        if (HasProperty(display, window, aware)) {
            drop = window;
            break;
        }
    XSync(display, False);
    XSetErrorHandler(previous);
    return drop;
}

bool DropFile(Display* display, unsigned long window, int x, int y, const std::string& path,
              std::chrono::milliseconds timeout, const std::function<void()>& whileOpening) {
    const Atom enter = XInternAtom(display, "XdndEnter", False);
    const Atom position = XInternAtom(display, "XdndPosition", False);
    const Atom status = XInternAtom(display, "XdndStatus", False);
    const Atom drop = XInternAtom(display, "XdndDrop", False);
    const Atom finished = XInternAtom(display, "XdndFinished", False);
    const Atom leave = XInternAtom(display, "XdndLeave", False);
    const Atom selection = XInternAtom(display, "XdndSelection", False);
    const Atom copy = XInternAtom(display, "XdndActionCopy", False);
    const Atom uriList = XInternAtom(display, "text/uri-list", False);
    const Atom targets = XInternAtom(display, "TARGETS", False);
    const std::string uris = "file://" + path + "\r\n";

    const Window root = DefaultRootWindow(display);
    const Window source = XCreateSimpleWindow(display, root, -10, -10, 1, 1, 0, 0, 0);
    XSetSelectionOwner(display, selection, source, CurrentTime);
    int rootX = 0;
    int rootY = 0;
    Window child = 0;
    XTranslateCoordinates(display, window, root, x, y, &rootX, &rootY, &child);

    const auto deadline = Clock::now() + timeout;
    int served = 0;
    // Serves the target's requests for the data and reads its messages until done() or the time is up.
    const auto runUntil = [&](const std::function<bool(const XEvent&)>& done) {
        while (Clock::now() < deadline) {
            if (!XPending(display)) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                if (done(XEvent{}))
                    return true;
                continue;
            }
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == SelectionRequest) {
                const XSelectionRequestEvent& request = event.xselectionrequest;
                XEvent reply{};
                reply.xselection.type = SelectionNotify;
                reply.xselection.requestor = request.requestor;
                reply.xselection.selection = request.selection;
                reply.xselection.target = request.target;
                reply.xselection.time = request.time;
                reply.xselection.property = request.property != None ? request.property : request.target;
                if (request.target == uriList) {
                    XChangeProperty(display, request.requestor, reply.xselection.property, uriList, 8,
                                    PropModeReplace, reinterpret_cast<const unsigned char*>(uris.data()),
                                    static_cast<int>(uris.size()));
                    ++served;
                } else if (request.target == targets) {
                    const Atom offered[] = {targets, uriList};
                    XChangeProperty(display, request.requestor, reply.xselection.property, XA_ATOM, 32,
                                    PropModeReplace, reinterpret_cast<const unsigned char*>(offered), 2);
                } else {
                    reply.xselection.property = None;
                }
                XSendEvent(display, request.requestor, False, NoEventMask, &reply);
                XFlush(display);
            }
            if (done(event))
                return true;
        }
        return false;
    };

    SendClientMessage(display, window, enter, {long(source), 5L << 24, long(uriList), 0, 0});
    SendClientMessage(display, window, position,
                      {long(source), 0, (long(rootX) << 16) | long(rootY), long(CurrentTime), long(copy)});
    bool accepted = false;
    const bool answered = runUntil([&](const XEvent& event) {
        if (event.type != ClientMessage || event.xclient.message_type != status)
            return false;
        accepted = (event.xclient.data.l[1] & 1) != 0;
        return true;
    });
    if (!answered || !accepted) {
        SendClientMessage(display, window, leave, {long(source), 0, 0, 0, 0});
        XDestroyWindow(display, source);
        XFlush(display);
        return false;
    }
    SendClientMessage(display, window, drop, {long(source), 0, long(CurrentTime), 0, 0});
    // The target reads the file's name, opens it and then reports the drop finished.
    const bool done = runUntil([&](const XEvent& event) {
        if (event.type == ClientMessage && event.xclient.message_type == finished)
            return true;
        if (whileOpening && served > 0)
            whileOpening();
        return false;
    });
    XDestroyWindow(display, source);
    XFlush(display);
    return done;
}

} // namespace test_support
