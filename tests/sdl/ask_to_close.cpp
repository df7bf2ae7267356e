// Xlib's macros clash with GoogleTest's names, so this lives on its own.
#include <X11/Xlib.h>
#include <dlfcn.h>

#include "tests/sdl/xvfb_display.h"

namespace sdltest {

// Asks a window to close as a window manager does (WM_DELETE_WINDOW).
// Xlib is loaded here, so the tests need no X library at link time.
bool askToClose(const std::string& display, unsigned long window) {
    void* xlib = dlopen("libX11.so.6", RTLD_NOW);
    if (xlib == nullptr) return false;
    auto openDisplay = reinterpret_cast<Display* (*)(const char*)>(dlsym(xlib, "XOpenDisplay"));
    auto internAtom = reinterpret_cast<Atom (*)(Display*, const char*, Bool)>(dlsym(xlib, "XInternAtom"));
    auto sendEvent = reinterpret_cast<Status (*)(Display*, Window, Bool, long, XEvent*)>(dlsym(xlib, "XSendEvent"));
    auto flush = reinterpret_cast<int (*)(Display*)>(dlsym(xlib, "XFlush"));
    auto closeDisplay = reinterpret_cast<int (*)(Display*)>(dlsym(xlib, "XCloseDisplay"));
    bool sent = false;
    if (openDisplay && internAtom && sendEvent && flush && closeDisplay) {
        if (Display* x = openDisplay(display.c_str())) {
            XEvent event{};
            event.xclient.type = ClientMessage;
            event.xclient.window = window;
            event.xclient.message_type = internAtom(x, "WM_PROTOCOLS", False);
            event.xclient.format = 32;
            event.xclient.data.l[0] = static_cast<long>(internAtom(x, "WM_DELETE_WINDOW", False));
            event.xclient.data.l[1] = CurrentTime;
            sent = sendEvent(x, window, False, NoEventMask, &event) != 0;
            flush(x);
            closeDisplay(x);
        }
    }
    dlclose(xlib);
    return sent;
}

}  // namespace sdltest
