// The lock-key indicators of an X display. Kept apart: X11's headers define macros (None, Bool,
// KeyPress, ...) that clash with Qt's names.
#include <X11/XKBlib.h>

namespace ui::app {

namespace {
bool NamedIndicator(Display* display, const char* name) {
    const Atom atom = XInternAtom(display, name, True);
    if (atom == None)
        return false;
    Bool on = False;
    if (!XkbGetNamedIndicator(display, atom, nullptr, &on, nullptr, nullptr))
        return false;
    return on != False;
}
} // namespace

void ReadX11LockKeys(void* display, bool on[3]) {
    auto* d = static_cast<Display*>(display);
    on[0] = NamedIndicator(d, "Caps Lock");
    on[1] = NamedIndicator(d, "Num Lock");
    on[2] = NamedIndicator(d, "Scroll Lock");
}

} // namespace ui::app
