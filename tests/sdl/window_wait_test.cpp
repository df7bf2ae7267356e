// The window's wait for input on a private X server: it wakes at the
// moment asked for, for what the display sends, and for an event another
// thread pushes (the benchmark's keys), and says which.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_syswm.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "host/sdl/real_time_link.h"
#include "host/sdl/window.h"
#include "tests/sdl/xvfb_display.h"

namespace {

using Woken = host::SdlWindow::Woken;

class WindowWait : public testing::Test {
protected:
    void SetUp() override {
        if (!x.start()) GTEST_SKIP() << x.problem;
        setenv("DISPLAY", x.display.c_str(), 1);
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS), 0) << SDL_GetError();
        std::string problem;
        window = std::make_unique<host::SdlWindow>();
        ASSERT_TRUE(window->open(1, false, problem)) << problem;
        ASSERT_TRUE(window->waitsForInput());
        // What the window's opening sent (shown, exposed) out of the way.
        SDL_Event event;
        while (SDL_WaitEventTimeout(&event, 300)) {
        }
    }
    void TearDown() override {
        window.reset();
        SDL_Quit();
    }

    unsigned long xWindow() {
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        return SDL_GetWindowWMInfo(window->window, &info) ? info.info.x11.window : 0;
    }

    sdltest::XvfbDisplay x;
    std::unique_ptr<host::SdlWindow> window;
};

struct Cause {
    const char* what;
    enum { none, pushedHere, pushedElsewhere, closeAsked } kind;
    Woken woken;
    Uint32 eventType;  // what the queue holds then (0: nothing)
};

TEST_F(WindowWait, WakesAtTheMomentOrForInputAndSaysWhich) {
    const Uint32 ours = SDL_RegisterEvents(1);
    const Cause causes[] = {
        {"nothing: the moment", Cause::none, Woken::time, 0},
        {"an event this thread queued before the wait", Cause::pushedHere, Woken::input, ours},
        {"an event another thread pushes in the wait", Cause::pushedElsewhere, Woken::pushed, ours},
        {"the window manager asks the window to close", Cause::closeAsked, Woken::input, SDL_WINDOWEVENT},
    };
    for (const Cause& cause : causes) {
        SCOPED_TRACE(cause.what);
        SDL_Event event{};
        event.type = ours;
        std::thread other;
        if (cause.kind == Cause::pushedHere) SDL_PushEvent(&event);
        if (cause.kind == Cause::pushedElsewhere) {
            other = std::thread([&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                SDL_PushEvent(&event);
            });
        }
        if (cause.kind == Cause::closeAsked) {
            ASSERT_TRUE(sdltest::askToClose(x.display, xWindow()));
        }
        // Long enough that only the cause can end it early; the moment itself when there is none.
        const std::int64_t until = host::steadyNs() + (cause.kind == Cause::none ? 30'000'000 : 20'000'000'000);
        EXPECT_EQ(window->waitForInput(until), cause.woken);
        if (cause.kind == Cause::none) {
            EXPECT_GE(host::steadyNs(), until);
        }
        if (other.joinable()) other.join();
        SDL_Event taken{};
        if (cause.eventType == 0) {
            EXPECT_EQ(SDL_PollEvent(&taken), 0);
        } else {
            ASSERT_EQ(SDL_WaitEventTimeout(&taken, 5000), 1);
            EXPECT_EQ(taken.type, cause.eventType);
        }
        while (SDL_PollEvent(&taken)) {
        }
    }
}

}  // namespace
