#include "app/lock_keys.h"

#include <QGuiApplication>

#ifdef RESONOTE_HAVE_XKB
#include <X11/XKBlib.h>
#endif

namespace resonote::app {

LockKeyState readLockKeys() {
    LockKeyState state;
#ifdef RESONOTE_HAVE_XKB
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    Display* display = x11 ? x11->display() : nullptr;
    if (!display) return state;
    const auto indicator = [display](const char* name, bool& on) {
        const Atom atom = XInternAtom(display, name, True);
        Bool value = False;
        if (atom == None || !XkbGetNamedIndicator(display, atom, nullptr, &value, nullptr, nullptr)) return false;
        on = value;
        return true;
    };
    const bool caps = indicator("Caps Lock", state.capsLock);
    const bool num = indicator("Num Lock", state.numLock);
    const bool scroll = indicator("Scroll Lock", state.scrollLock);
    state.known = caps || num || scroll;
#endif
    return state;
}

}  // namespace resonote::app
