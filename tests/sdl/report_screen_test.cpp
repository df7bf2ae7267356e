// A fatal error in the real window on a private X server: the window shows
// the text screen with the report, as a DOS PC did, until a key or the
// close button; a scripted run does not wait for anyone. And the window's
// icon, set by the program itself.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "host/outputs/screen_files.h"
#include "pc/machine.h"
#include "tests/sdl/window_under_x.h"
#include "tests/support/run_binary.h"
#include "tests/support/test_pc.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using sdltest::Child;

// What a DOS PC's screen held: the report on the first line of the text
// screen, in light grey.
const std::string report = "Input past end of file (default.txt; lines must end with CR LF)";

std::string expectedPicture(const fs::path& where) {
    pc::Machine pc{pc::MachineConfig{}};
    pc.display.setMode(3);
    pc.display.printText(report + "\r\n", 0x07);
    std::string problem;
    EXPECT_TRUE(host::writeScreenshot(where.string(), pc.shownScreen(), problem)) << problem;
    return sdltest::readAll(where);
}

// The default.txt has line feeds alone, as an editor on Linux saves it.
class ReportScreen : public sdltest::WindowUnderX {
protected:
    void SetUp() override {
        WindowUnderX::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        std::ofstream(fs::path(kit) / "default.txt", std::ios::binary) << "1\n2\n3\n4\n";
    }
};

TEST_F(ReportScreen, TheTextScreenWithTheReportStaysUntilAKeyOrTheCloseButton) {
    const std::string expected = expectedPicture(temp.path / "expected.png");
    ASSERT_FALSE(expected.empty());
    enum class Ending { key, closeButton };
    for (const Ending ending : {Ending::key, Ending::closeButton}) {
        Child ketoba;
        const std::string window = startWindow(ketoba, {});
        ASSERT_FALSE(window.empty()) << "no window came up";
        ASSERT_EQ(xdotool({"windowfocus", "--sync", window}).status, 0);
        // Pictures taken after the program's end: the window waits, showing it.
        EXPECT_EQ(screenshotUntil(expected), expected) << "the text screen with the report";
        if (ending == Ending::key) {
            xdotool({"key", "space"});
        } else {
            ASSERT_TRUE(sdltest::askToClose(x.display, std::stoul(window)));
        }
        const std::optional<int> status = ketoba.wait(60s);
        ASSERT_TRUE(status.has_value()) << "the window did not close";
        EXPECT_EQ(*status, 1);
        EXPECT_NE(ketoba.output().find(report + "\n"), std::string::npos) << "the same line on standard error";
    }
}

TEST_F(ReportScreen, TheWindowShowsTheMenusIcon) {
    if (!sdltest::onPath("xprop")) GTEST_SKIP() << "xprop is not installed";
    Child ketoba;
    const std::string window = startWindow(ketoba, {});
    ASSERT_FALSE(window.empty()) << "no window came up";
    const sdltest::Ran icon = sdltest::runToEnd("xprop", {"-id", window, "_NET_WM_ICON"}, env);
    EXPECT_NE(icon.out.find("Icon (64 x 64):"), std::string::npos) << icon.out.substr(0, 200);
    xdotool({"key", "--window", window, "space"});
}

TEST_F(ReportScreen, AScriptedRunEndsAtOnce) {
    const fs::path script = fs::path(kit) / "keys.txt";
    std::ofstream(script) << "500 key esc\n";
    for (const std::vector<std::string>& more : {std::vector<std::string>{"--script", script.string()},
                                                 std::vector<std::string>{"--max-ticks", "500"}}) {
        Child ketoba;
        ASSERT_TRUE(ketoba.start(KETOBA_BINARY, {"--dir", kit, more[0], more[1]}, env, true));
        const std::optional<int> status = ketoba.wait(60s);
        ASSERT_TRUE(status.has_value()) << more[0] << ": the window waited";
        EXPECT_EQ(*status, 1) << ketoba.output();
        EXPECT_NE(ketoba.output().find(report + "\n"), std::string::npos);
    }
}

}  // namespace
