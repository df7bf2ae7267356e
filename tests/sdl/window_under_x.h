// The real window of the real binary on a private X server, driven through
// xdotool: the fixture the window tests share.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/sdl/xvfb_display.h"
#include "tests/support/run_binary.h"
#include "tests/support/test_pc.h"

namespace sdltest {

class WindowUnderX : public testing::Test {
protected:
    void SetUp() override {
        if (!onPath("xdotool")) GTEST_SKIP() << "xdotool is not installed";
        if (!x.start()) GTEST_SKIP() << x.problem;
        kit = testpc::makeKit(temp.path.string());
        ASSERT_FALSE(kit.empty()) << "kitgen made no kit";
        env = environmentWith({"DISPLAY=" + x.display, "SDL_AUDIODRIVER=dummy"}, {"WAYLAND_DISPLAY"});
    }

    Ran xdotool(const std::vector<std::string>& arguments) { return runToEnd("xdotool", arguments, env); }

    // Starts the window on the kit (with `firstArguments`, then `more`) and
    // waits for it to be mapped; the X window id, or "" if none came up.
    std::string startWindow(Child& ketoba, const std::vector<std::string>& more = {}) {
        using namespace std::chrono_literals;
        std::vector<std::string> arguments = {"--dir", kit};
        arguments.insert(arguments.end(), firstArguments.begin(), firstArguments.end());
        arguments.insert(arguments.end(), more.begin(), more.end());
        if (!ketoba.start(KETOBA_BINARY, arguments, env, true)) return "";
        const auto until = std::chrono::steady_clock::now() + 30s;
        while (std::chrono::steady_clock::now() < until) {
            const Ran found = xdotool({"search", "--onlyvisible", "--name", "^KETOBA$"});
            if (found.status == 0 && !found.out.empty()) return found.out.substr(0, found.out.find('\n'));
            std::this_thread::sleep_for(100ms);
        }
        return "";
    }

    // Presses F12 until the saved picture is `expected` byte for byte, or
    // gives up; returns the last picture taken.
    std::string screenshotUntil(const std::string& expected) {
        using namespace std::chrono_literals;
        std::string last;
        const auto until = std::chrono::steady_clock::now() + 30s;
        while (std::chrono::steady_clock::now() < until) {
            char name[32];
            std::snprintf(name, sizeof name, "ketoba-%03d.png", ++shots);
            xdotool({"key", "F12"});
            const std::filesystem::path file = std::filesystem::path(kit) / name;
            for (int i = 0; i < 50 && !std::filesystem::exists(file); ++i) std::this_thread::sleep_for(20ms);
            std::this_thread::sleep_for(50ms);
            last = readAll(file);
            if (last == expected) return last;
            std::this_thread::sleep_for(200ms);
        }
        return last;
    }

    XvfbDisplay x;
    testpc::TempDir temp;
    std::string kit;
    std::vector<std::string> env;
    std::vector<std::string> firstArguments;
    int shots = 0;
};

}  // namespace sdltest
