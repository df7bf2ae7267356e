// The window names the song it plays, and F12 says where the picture went.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "tests/sdl/xvfb_display.h"
#include "tests/support/run_binary.h"
#include "tests/support/test_pc.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Starts the real program on a song under Xvfb, finds its window by the full title, presses F12
// until the first picture name exists, then closes the window and looks for the picture's path in
// the output. Finding the window is itself the title check, and the id found is used for both the
// key and the close request.
TEST(WindowNames, TheTitleNamesTheSongAndF12SaysTheFullPath) {
    if (!sdltest::onPath("xdotool")) GTEST_SKIP() << "xdotool is not installed";
    sdltest::XvfbDisplay x;
    if (!x.start()) GTEST_SKIP() << x.problem;
    testpc::TempDir temp;
    const std::string kit = testpc::makeKit(temp.path.string());
    ASSERT_FALSE(kit.empty());
    const auto env = sdltest::environmentWith({"DISPLAY=" + x.display, "SDL_AUDIODRIVER=dummy"}, {"WAYLAND_DISPLAY"});

    sdltest::Child ketoba;
    ASSERT_TRUE(ketoba.start(KETOBA_BINARY, {"--dir", kit, "--max-ticks", "600", "rock.txt"}, env, true));
    std::string window;
    for (auto until = std::chrono::steady_clock::now() + 30s; window.empty() && std::chrono::steady_clock::now() < until;
         std::this_thread::sleep_for(100ms)) {
        // Anchored at both ends with the dot escaped, so a bare KETOBA title or extra text after
        // the song's name does not match and the search goes on until the deadline.
        const sdltest::Ran found =
            sdltest::runToEnd("xdotool", {"search", "--onlyvisible", "--name", "^KETOBA - rock\\.txt$"}, env);
        if (found.status == 0) window = found.out.substr(0, found.out.find('\n'));
    }
    ASSERT_FALSE(window.empty()) << "no window titled after its song";

    const fs::path picture = fs::path(kit) / "ketoba-001.png";
    for (auto until = std::chrono::steady_clock::now() + 20s;
         !fs::exists(picture) && std::chrono::steady_clock::now() < until; std::this_thread::sleep_for(200ms)) {
        // Sent to the window by its id, so it needs no focus first.
        sdltest::runToEnd("xdotool", {"key", "--window", window, "F12"}, env);
    }
    ASSERT_TRUE(fs::exists(picture));
    ASSERT_TRUE(sdltest::askToClose(x.display, std::stoul(window)));
    EXPECT_EQ(ketoba.wait(30s), 0);
    // The newline is part of the text looked for, so the line has to end right after the full
    // path.
    EXPECT_NE(ketoba.output().find("ketoba: screen saved as " + picture.string() + "\n"), std::string::npos);
}

}  // namespace
