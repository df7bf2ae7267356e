// How the window benchmarks start: the build's kit must be there, and the
// window goes to a private X display (with SDL's dummy sound driver unless
// SDL_AUDIODRIVER names one).
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "tests/sdl/xvfb_display.h"

namespace bench {

// -1 when the benchmark can go on on `x`; else the status to exit with.
inline int startWindowDisplay(sdltest::XvfbDisplay& x) {
    if (!std::filesystem::exists(std::filesystem::path(KETOBA_BUILD_DIR) / "kit")) {
        std::printf("no kit in %s: build the whole project first\n", KETOBA_BUILD_DIR);
        return 1;
    }
    if (!x.start()) {
        std::printf("skipped: %s\n", x.problem.c_str());
        return 0;
    }
    setenv("DISPLAY", x.display.c_str(), 1);
    unsetenv("WAYLAND_DISPLAY");
    if (std::getenv("SDL_AUDIODRIVER") == nullptr) setenv("SDL_AUDIODRIVER", "dummy", 1);
    return -1;
}

}  // namespace bench
