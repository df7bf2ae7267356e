// The real window of the real binary on a private X server: keys pressed
// through the X server, pictures taken with the window's screenshot key,
// compared with the headless screen of the same keys.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "tests/sdl/window_under_x.h"
#include "tests/support/recording.h"
#include "tests/support/run_binary.h"
#include "tests/support/test_pc.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using sdltest::Child;
using sdltest::runToEnd;

// Runs the real binary as a child process and judges it from outside: by its exit status, its
// output, and the pictures and sound file it leaves in the kit folder. The window tests share a
// fixture that starts the X server, makes the kit and finds the window, after which keys go in
// through xdotool. The main test first makes reference pictures in a headless run and then presses
// F12 until the window's picture has the same bytes. The last two tests need no X server and run
// the binary straight to its end.
void writeText(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

class WindowSmoke : public sdltest::WindowUnderX {
protected:
    // When the base skips or fails, only its own SetUp returns early; the line after it still
    // runs, which does no harm as the test body is then not run. startWindow puts these arguments
    // after --dir and before the test's own.
    void SetUp() override {
        WindowUnderX::SetUp();
        firstArguments = {"--max-ticks", "5000"};
    }
};

TEST_F(WindowSmoke, KeysThroughTheXServerGiveTheScreenTheHeadlessHostShows) {
    // The reference: the same keys, headless, on the virtual clock.
    writeText(fs::path(kit) / "reference.txt",
              "30 shot start.png\n"
              "31 key right\n31 key down\n31 key down\n31 key +\n31 key f2\n"
              "40 shot keys.png\n"
              "41 key esc\n");
    const testpc::ProgramRun headless =
        testpc::runProgram(KETOBA_BINARY, {"--headless", "--dir", kit, "--script", "reference.txt"}, kit);
    ASSERT_EQ(headless.status, 0) << headless.err;
    const std::string startPicture = sdltest::readAll(fs::path(kit) / "start.png");
    const std::string keysPicture = sdltest::readAll(fs::path(kit) / "keys.png");
    ASSERT_FALSE(startPicture.empty());
    // If the keys changed nothing on the screen, both later comparisons would hold even with every
    // key lost.
    ASSERT_NE(startPicture, keysPicture);

    Child ketoba;
    const std::string window = startWindow(ketoba, {"--record-audio", kit + "/window.wav"});
    ASSERT_FALSE(window.empty()) << "no window came up";

    // Shown at 4:3 however it is scaled.
    const sdltest::Ran geometry = xdotool({"getwindowgeometry", window});
    int width = 0, height = 0;
    const std::size_t at = geometry.out.find("Geometry: ");
    ASSERT_NE(at, std::string::npos) << geometry.out;
    ASSERT_EQ(std::sscanf(geometry.out.c_str() + at, "Geometry: %dx%d", &width, &height), 2);
    // Cross-multiplied so that no division rounds: 640x480 gives 1920 on both sides.
    EXPECT_EQ(width * 3, height * 4) << geometry.out;

    // xdotool sends keys without a window argument to whichever window has the focus, so this
    // comes before the first F12.
    ASSERT_EQ(xdotool({"windowfocus", "--sync", window}).status, 0);
    // The picture faded in after start-up, as headless.
    EXPECT_EQ(screenshotUntil(startPicture), startPicture);
    // Cursor keys, "+" through text input, and F2 through its trap.
    ASSERT_EQ(xdotool({"key", "Right", "Down", "Down", "plus", "F2"}).status, 0);
    // The keys take effect some time after xdotool returns, so pictures are retaken for up to
    // about 30 s until one matches; on a mismatch the last one is compared.
    EXPECT_EQ(screenshotUntil(keysPicture), keysPicture);

    xdotool({"key", "Escape"});
    const std::optional<int> status = ketoba.wait(60s);
    // Has to stop the test here: output() reads until the child closes its end of the pipe, and
    // would block on a program still running.
    ASSERT_TRUE(status.has_value()) << "Esc did not end the program";
    EXPECT_EQ(*status, 0) << ketoba.output();

    // The recording was finished: its header counts the sound it holds.
    const std::string wav = sdltest::readAll(fs::path(kit) / "window.wav");
    EXPECT_EQ(wav.substr(0, 4), "RIFF");
    const testpc::Recording recording = testpc::readRecording(fs::path(kit) / "window.wav");
    EXPECT_EQ(recording.problem, "");
    EXPECT_GT(recording.frames, 0);
    // The header's count is held against the samples really read, so a header left at its starting
    // value would show.
    EXPECT_EQ(recording.samples.size(), static_cast<std::size_t>(recording.frames));
}

TEST_F(WindowSmoke, ClosingTheWindowEndsTheProgramWithStatusZero) {
    Child ketoba;
    const std::string window = startWindow(ketoba);
    ASSERT_FALSE(window.empty()) << "no window came up";
    // The search printed the window id in decimal, which is what stoul reads by default.
    ASSERT_TRUE(sdltest::askToClose(x.display, std::stoul(window)));
    const std::optional<int> status = ketoba.wait(60s);
    ASSERT_TRUE(status.has_value()) << "closing did not end the program";
    EXPECT_EQ(*status, 0) << ketoba.output();
}

TEST_F(WindowSmoke, WithoutASoundDeviceItPlaysSilentAfterOneWarning) {
    writeText(fs::path(kit) / "quit.txt", "20 key esc\n");
    Child ketoba;
    // The fixture's own environment names the dummy driver, so this test builds another and starts
    // the child itself instead of through startWindow.
    const std::vector<std::string> silent =
        sdltest::environmentWith({"DISPLAY=" + x.display, "SDL_AUDIODRIVER=no-such-driver"}, {"WAYLAND_DISPLAY"});
    ASSERT_TRUE(ketoba.start(KETOBA_BINARY, {"--dir", kit, "--script", kit + "/quit.txt", "--max-ticks", "5000"}, silent, true));
    // Returns once the child has closed its output, so the wait after it has little left to wait
    // for.
    const std::string output = ketoba.output();
    const std::optional<int> status = ketoba.wait(60s);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, 0) << output;
    EXPECT_NE(output.find("no sound device"), std::string::npos) << output;
    // Standard output and error share one pipe, so a single newline means the warning is the only
    // line on either.
    EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 1) << output;
}

TEST(NoDisplay, SaysSoAndPointsToHeadless) {
    testpc::TempDir temp;
    const sdltest::Ran run = runToEnd(KETOBA_BINARY, {"--dir", temp.path.string()},
                                      sdltest::environmentWith({}, {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}));
    // runToEnd gives -1 for a failed start or a death by signal, so 2 can only be the program's
    // own exit status.
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.out.find("no display"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("--headless"), std::string::npos) << run.out;
}

}  // namespace

namespace {

TEST(WindowKeys, HelpNamesThem) {
    const sdltest::Ran run = sdltest::runToEnd(KETOBA_BINARY, {"--help"}, sdltest::environmentWith({}));
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.out.find("F11"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("F12"), std::string::npos) << run.out;
}

}  // namespace
