// The window host against a real sound server: a private PulseAudio daemon
// with a null sink, its monitor recorded while the program plays a few
// live hits, also one that comes after a long silence. What the server
// received must not be silence.
//
// While no stream plays, a null sink keeps as much silence queued as its
// listeners allow (two seconds when none asks for less), and a new stream
// starts only after it: there the idle device is closed only while a
// stream of silence at a long buffer keeps the sink going, and the hit
// opens the device again beside it. A monitor recorded at a short latency
// keeps the sink quick to start a stream, and there the idle device is
// closed outright and reopened by the hit.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "tests/sdl/xvfb_display.h"
#include "tests/support/run_binary.h"
#include "tests/support/test_pc.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct Hits {
    const char* name;
    const char* script;
    const char* listenLatencyMs;  // the monitor recording's, "" for parec's own
    int streams;                  // the program's streams the server saw at least (a busy machine's late
                                  // callbacks reopen the device at a larger buffer), 0 for any number
};

class PulseAudioSink : public testing::TestWithParam<Hits> {};

TEST_P(PulseAudioSink, LiveHitsReachTheServer) {
    for (const char* tool : {"pulseaudio", "pactl", "parec", "Xvfb"}) {
        if (!sdltest::onPath(tool)) GTEST_SKIP() << tool << " is not installed";
    }
    testpc::TempDir temp;
    const fs::path runtime = temp.path / "runtime";
    const fs::path home = temp.path / "home";
    fs::create_directories(runtime);
    fs::create_directories(home);
    chmod(runtime.c_str(), 0700);
    // The daemon and every client find each other through these alone.
    const std::vector<std::string> audioEnv = {"XDG_RUNTIME_DIR=" + runtime.string(), "HOME=" + home.string()};
    const std::vector<std::string> dropped = {"PULSE_SERVER", "PULSE_SINK", "DBUS_SESSION_BUS_ADDRESS", "WAYLAND_DISPLAY"};

    sdltest::Child server;
    server.endSignal = SIGTERM;
    ASSERT_TRUE(server.start("pulseaudio",
                             {"-n", "--daemonize=no", "--exit-idle-time=-1", "--disallow-exit", "--use-pid-file=no",
                              "-L", "module-null-sink sink_name=ketoba_test rate=48000", "-L",
                              "module-native-protocol-unix"},
                             sdltest::environmentWith(audioEnv, dropped), false));
    bool up = false;
    for (int i = 0; i < 100 && !up; ++i) {
        up = sdltest::runToEnd("pactl", {"info"}, sdltest::environmentWith(audioEnv, dropped)).status == 0;
        if (!up) std::this_thread::sleep_for(100ms);
    }
    if (!up) GTEST_SKIP() << "the PulseAudio daemon did not come up here";

    // Every stream the program opens is a new sink input.
    sdltest::Child events;
    events.endSignal = SIGINT;
    ASSERT_TRUE(events.start("pactl", {"subscribe"}, sdltest::environmentWith(audioEnv, dropped), true));

    const fs::path heard = temp.path / "heard.wav";
    sdltest::Child recorder;
    recorder.endSignal = SIGINT;  // so that it finishes its file
    std::vector<std::string> recording = {"-d", "ketoba_test.monitor", "--format=s16le", "--channels=1",
                                          "--rate=48000", "--file-format=wav"};
    if (*GetParam().listenLatencyMs != '\0') recording.push_back(std::string("--latency-msec=") + GetParam().listenLatencyMs);
    recording.push_back(heard.string());
    ASSERT_TRUE(recorder.start("parec", recording, sdltest::environmentWith(audioEnv, dropped), false));

    sdltest::XvfbDisplay x;
    if (!x.start()) GTEST_SKIP() << x.problem;
    const std::string kit = testpc::makeKit(temp.path.string());
    ASSERT_FALSE(kit.empty()) << "kitgen made no kit";
    std::ofstream(fs::path(kit) / "hits.txt") << GetParam().script;

    std::vector<std::string> env = audioEnv;
    env.push_back("DISPLAY=" + x.display);
    env.push_back("SDL_AUDIODRIVER=pulseaudio");
    // A close listener makes the sink quick once the silence it queued
    // before is dropped: a suspended sink starts afresh.
    if (*GetParam().listenLatencyMs != '\0') {
        for (const char* suspended : {"1", "0"}) {
            sdltest::runToEnd("pactl", {"suspend-sink", "ketoba_test", suspended}, sdltest::environmentWith(audioEnv, dropped));
        }
    }

    sdltest::Child ketoba;
    ASSERT_TRUE(ketoba.start(KETOBA_BINARY, {"--dir", kit, "--script", kit + "/hits.txt", "--max-ticks", "2000"},
                             sdltest::environmentWith(env, dropped), true));
    const std::string output = ketoba.output();
    const std::optional<int> status = ketoba.wait(60s);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, 0) << output;
    EXPECT_EQ(output.find("no sound device"), std::string::npos) << output;

    // What the monitor has is what the sink was given, after the server's own latency.
    std::this_thread::sleep_for(300ms);
    kill(recorder.pid, SIGINT);
    recorder.wait(10s);
    const std::string wav = sdltest::readAll(heard);
    ASSERT_GT(wav.size(), 44u) << "the monitor recorded nothing";
    int loudest = 0;
    for (std::size_t i = 44; i + 1 < wav.size(); i += 2) {
        const auto sample = static_cast<std::int16_t>(static_cast<std::uint8_t>(wav[i]) |
                                                      (static_cast<std::uint8_t>(wav[i + 1]) << 8));
        loudest = std::max(loudest, std::abs(static_cast<int>(sample)));
    }
    // The kit's drums are recorded near full scale; silence (or dither) stays far below this.
    EXPECT_GT(loudest, 4000) << "the server received only silence (" << wav.size() << " bytes recorded)";

    kill(events.pid, SIGINT);
    events.wait(10s);
    const std::string seen = events.output();
    int streams = 0;
    for (std::size_t at = seen.find("'new' on sink-input"); at != std::string::npos;
         at = seen.find("'new' on sink-input", at + 1)) {
        ++streams;
    }
    if (GetParam().streams != 0) {
        EXPECT_GE(streams, GetParam().streams) << seen;
        // Each reopening at a larger buffer says so, and opens two: the
        // silent stream meanwhile and the device again.
        int grown = 0;
        for (std::size_t at = output.find("buffer is now"); at != std::string::npos;
             at = output.find("buffer is now", at + 1)) {
            ++grown;
        }
        EXPECT_LE(streams, GetParam().streams + 2 * grown) << seen << output;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Hits, PulseAudioSink,
    testing::Values(
        // Three drums once the picture is in, then Esc (the device may have
        // rested while the program started).
        Hits{"RightAway", "30 key 1\n36 key 2\n42 key 5\n60 key esc\n", "", 0},
        // One drum after five silent seconds: the device, closed while idle,
        // opened again by the hit.
        Hits{"AfterFiveSilentSeconds", "100 key 1\n112 key esc\n", "10", 2},
        // The same where the sink keeps seconds of silence queued, so that a
        // new stream starts late: the stream of silence, then the device again.
        Hits{"AfterFiveSilentSecondsOnASlowSink", "100 key 1\n112 key esc\n", "", 3}),
    [](const testing::TestParamInfo<Hits>& info) { return std::string(info.param.name); });

}  // namespace
