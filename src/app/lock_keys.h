// The state of the Caps Lock, Num Lock and Scroll Lock keys, as far as the
// window system tells it. Qt has no call for it; on X11 the keyboard
// extension names the three indicators. Elsewhere (Wayland, offscreen) the
// state is unknown.
#pragma once

namespace resonote::app {

struct LockKeyState {
    bool known = false;
    bool capsLock = false;
    bool numLock = false;
    bool scrollLock = false;
};

LockKeyState readLockKeys();

}  // namespace resonote::app
