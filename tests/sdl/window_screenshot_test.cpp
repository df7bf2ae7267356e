// F12 in the real window on a private X server: the picture takes the
// first free name, where a link (one that points at nothing too) is a
// name taken, and nothing is ever made through one.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "tests/sdl/xvfb_display.h"
#include "tests/support/run_binary.h"
#include "tests/support/test_pc.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Puts links on the first two picture names in the kit folder, runs the real program there under
// Xvfb and presses F12 through xdotool until the third name appears. It then closes the window and
// checks the exit status, the printed path and that neither link was written through. The links
// have to be in place before the program starts, and its output is read only after the wait for
// its end.
TEST(WindowScreenshot, F12SkipsNamesTakenByLinksAndNeverWritesThroughOne) {
    if (!sdltest::onPath("xdotool")) GTEST_SKIP() << "xdotool is not installed";
    sdltest::XvfbDisplay x;
    if (!x.start()) GTEST_SKIP() << x.problem;
    testpc::TempDir temp;
    const std::string kit = testpc::makeKit(temp.path.string());
    ASSERT_FALSE(kit.empty()) << "kitgen made no kit";
    const fs::path outside = temp.path / "outside.png", kept = temp.path / "kept.png";
    // `outside` is not created, so exists() on this link follows it and says false although the
    // name is taken.
    fs::create_symlink(outside, fs::path(kit) / "ketoba-001.png");
    std::ofstream(kept) << "a picture of the user's";
    fs::create_symlink(kept, fs::path(kit) / "ketoba-002.png");
    const std::vector<std::string> env =
        sdltest::environmentWith({"DISPLAY=" + x.display, "SDL_AUDIODRIVER=dummy"}, {"WAYLAND_DISPLAY"});

    sdltest::Child ketoba;
    ASSERT_TRUE(ketoba.start(KETOBA_BINARY, {"--dir", kit}, env, true));
    std::string window;
    for (int i = 0; i < 300 && window.empty(); ++i) {
        const sdltest::Ran found = sdltest::runToEnd("xdotool", {"search", "--onlyvisible", "--name", "^KETOBA"}, env);
        if (found.status == 0 && !found.out.empty()) window = found.out.substr(0, found.out.find('\n'));
        else std::this_thread::sleep_for(100ms);
    }
    ASSERT_FALSE(window.empty()) << "no window came up";
    ASSERT_EQ(sdltest::runToEnd("xdotool", {"windowfocus", "--sync", window}, env).status, 0);
    const fs::path picture = fs::path(kit) / "ketoba-003.png";
    for (int i = 0; i < 100 && !fs::exists(picture); ++i) {
        // Pressed again every tenth round, about each half second, since a press made before the
        // window takes keys may be lost.
        if (i % 10 == 0) sdltest::runToEnd("xdotool", {"key", "F12"}, env);
        std::this_thread::sleep_for(50ms);
    }
    ASSERT_TRUE(sdltest::askToClose(x.display, std::stoul(window)));
    EXPECT_EQ(ketoba.wait(30s), 0);
    const std::string said = ketoba.output();
    EXPECT_NE(said.find("screen saved as " + picture.string()), std::string::npos) << said;
    // A PNG file starts with the byte 0x89 and then these three letters, hence the offset of 1.
    EXPECT_EQ(sdltest::readAll(picture).substr(1, 3), "PNG");
    EXPECT_FALSE(fs::exists(outside)) << "nothing was made through the link";
    EXPECT_EQ(sdltest::readAll(kept), "a picture of the user's");
    // A plain file put in the link's place would pass the checks above, so the link itself is
    // looked at.
    EXPECT_TRUE(fs::is_symlink(fs::path(kit) / "ketoba-001.png"));
}

}  // namespace
