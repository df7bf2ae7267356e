// The window host's outputs and end: the same statuses and messages as the
// headless host, and a missing display reported by us alone.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "tests/sdl/xvfb_display.h"
#include "tests/support/recording.h"
#include "tests/support/run_binary.h"
#include "tests/support/test_pc.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(WindowOutputs, AnUnreachableDisplayIsReportedByUsFirstAndAlone) {
    testpc::TempDir temp;
    const sdltest::Ran run =
        sdltest::runToEnd(KETOBA_BINARY, {"--dir", temp.path.string()},
                          sdltest::environmentWith({"DISPLAY=:987"}, {"WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "XDG_RUNTIME_DIR"}));
    EXPECT_EQ(run.status, 2);
    // Searching backwards from position 0 can only match at position 0, so the output has to begin
    // with this message; any line before it fails the test.
    EXPECT_EQ(run.out.rfind("ketoba: no display to open the window on", 0), 0u) << run.out;
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 2) << run.out;
}

class WindowOutputsOnX : public testing::Test {
protected:
    void SetUp() override {
        // The skip returns from SetUp and gtest leaves the test body out, so a machine where the X
        // server does not start reports a skip, not a failure.
        if (!x.start()) GTEST_SKIP() << x.problem;
        kit = testpc::makeKit(temp.path.string());
        ASSERT_FALSE(kit.empty()) << "kitgen made no kit";
        env = sdltest::environmentWith({"DISPLAY=" + x.display, "SDL_AUDIODRIVER=dummy"}, {"WAYLAND_DISPLAY"});
    }
    sdltest::XvfbDisplay x;
    testpc::TempDir temp;
    std::string kit;
    std::vector<std::string> env;
};

// Opening /dev/full works but every write to it fails for want of space, so the error arises while
// the output is written. Each option gets its own run, so neither failure can hide the other.
TEST_F(WindowOutputsOnX, AFailedOutputEndsWithTheHeadlessStatus) {
    for (const char* option : {"--record-audio", "--trace-ports"}) {
        const sdltest::Ran window =
            sdltest::runToEnd(KETOBA_BINARY, {"--dir", kit, "--max-ticks", "200", option, "/dev/full"}, env);
        const testpc::ProgramRun headless =
            testpc::runProgram(KETOBA_BINARY, {"--headless", "--dir", kit, "--max-ticks", "200", option, "/dev/full"});
        // Reaching --max-ticks alone ends a run with 3, as window_pace_test.cpp expects, so 4
        // shows that the failed output decides the status.
        EXPECT_EQ(window.status, 4) << option << "\n" << window.out;
        EXPECT_EQ(window.status, headless.status) << option;
        EXPECT_NE(window.out.find(std::string("ketoba: ") + option + " /dev/full:"), std::string::npos) << window.out;
    }
}

TEST_F(WindowOutputsOnX, SigtermFinishesTheRecordingAndExitsWithItsStatus) {
    sdltest::Child ketoba;
    const fs::path wav = fs::path(kit) / "window.wav";
    ASSERT_TRUE(ketoba.start(KETOBA_BINARY, {"--dir", kit, "--record-audio", wav.string()}, env, false));
    // Waits at most 300 times 50 ms, 15 s, for more than 20000 bytes, so that the signal meets a
    // recording under way. exists() comes first because file_size() throws for a missing file.
    for (int i = 0; i < 300 && !(fs::exists(wav) && fs::file_size(wav) > 20000); ++i) std::this_thread::sleep_for(50ms);
    kill(ketoba.pid, SIGTERM);
    const std::optional<int> status = ketoba.wait(30s);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, 128 + SIGTERM);
    const testpc::Recording recording = testpc::readRecording(wav);
    EXPECT_EQ(recording.problem, "");
    EXPECT_GT(recording.frames, 20000 - 112) << "the header counts what was recorded";
    EXPECT_EQ(recording.samples.size(), static_cast<std::size_t>(recording.frames));
}

}  // namespace
