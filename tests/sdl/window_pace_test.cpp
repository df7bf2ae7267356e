// The window keeps the program's pace as the virtual clock does: the Esc
// fade ends when it ends headless, and at the fastest tempo a step comes
// every tick. Both are read from the runs' own outputs (the machine time
// the recording covers, the hits in the port trace), not from a stopwatch.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/sdl/window_under_x.h"
#include "tests/support/recording.h"
#include "tests/support/run_binary.h"
#include "tests/support/test_pc.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr double tickMs = 65536.0 * 1000.0 / 1193182.0;

// Transfers started in a port trace: the DSP's time constant (0x40, its
// value), then the single-cycle output command (0x14) and its length.
int hitsIn(const std::string& trace) {
    std::istringstream lines(trace);
    std::string line;
    std::vector<std::string> dsp;
    while (std::getline(lines, line)) {
        if (line.rfind("out 0x22C ", 0) == 0) dsp.push_back(line.substr(10));
    }
    int hits = 0;
    for (std::size_t i = 0; i + 2 < dsp.size(); ++i) {
        if (dsp[i] != "0x40") continue;
        if (dsp[i + 2] == "0x14") ++hits;
        i += 1;
    }
    return hits;
}

// Machine time at the run's end, in ms: the recording holds a sample
// every 45 us from machine time 0 to the end.
double endMs(const fs::path& recording) {
    const testpc::Recording r = testpc::readRecording(recording);
    EXPECT_EQ(r.problem, "") << recording;
    return static_cast<double>(r.frames) * 0.045;
}

struct Outputs {
    double endMs = 0;
    int hits = 0;
};

class WindowPace : public sdltest::WindowUnderX {
protected:
    // The same script, options and start time headless and in the window.
    // `limit`: a --max-ticks to end it by (status 3) instead of the script's Esc.
    Outputs run(const std::string& script, bool window, int limit = 0) {
        const fs::path recording = fs::path(kit) / (window ? "window.wav" : "headless.wav");
        const fs::path trace = fs::path(kit) / (window ? "window.txt" : "headless.txt");
        std::ofstream(fs::path(kit) / "pace.txt") << script;
        std::vector<std::string> arguments = {"--start-time", "12:00:00", "--script", kit + "/pace.txt",
                                              "--record-audio", recording.string(), "--trace-ports", trace.string()};
        if (limit) arguments.insert(arguments.end(), {"--max-ticks", std::to_string(limit)});
        const int expected = limit ? 3 : 0;
        if (window) {
            sdltest::Child ketoba;
            if (startWindow(ketoba, arguments).empty()) {
                ADD_FAILURE() << "no window came up";
                return {};
            }
            const std::optional<int> status = ketoba.wait(60s);
            EXPECT_EQ(status, std::optional<int>(expected)) << ketoba.output();
        } else {
            arguments.insert(arguments.begin(), {"--headless", "--dir", kit});
            const testpc::ProgramRun ran = testpc::runProgram(KETOBA_BINARY, arguments);
            EXPECT_EQ(ran.status, expected) << ran.err;
        }
        return {endMs(recording), hitsIn(sdltest::readAll(trace))};
    }
};

// The fade's steps each wait for the next tick, as headless: a poll between
// them (the key, the retrace) is looked at, not slept on. Sleeping there
// made the fade twice as long.
TEST_F(WindowPace, TheEscFadeEndsWhenItEndsHeadless) {
    const std::string script = "20 key esc\n";
    const Outputs headless = run(script, false);
    const Outputs window = run(script, true);
    ASSERT_GT(headless.endMs, 20 * tickMs);
    // Never sooner than the virtual clock; later only by a late wake or two.
    EXPECT_GE(window.endMs, headless.endMs - tickMs);
    EXPECT_LE(window.endMs, headless.endMs + 5 * tickMs) << "headless it ends at " << headless.endMs << " ms";
}

// At the fastest tempo the step clock waits one tick a step; the key poll
// before its wait is no second one.
TEST_F(WindowPace, AtTheFastestTempoAStepComesEveryTick) {
    std::string script;
    for (int i = 0; i < 5; ++i) script += "20 key +\n";
    script += "21 key space\n";
    const Outputs headless = run(script, false, 76);
    const Outputs window = run(script, true, 76);
    ASSERT_GE(headless.hits, 50);
    // A tick slept through on a loaded machine is a step lost, no more.
    EXPECT_GE(window.hits, headless.hits - 3);
    EXPECT_LE(window.hits, headless.hits);
}

}  // namespace
