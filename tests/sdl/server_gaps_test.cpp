// The window host against a real sound server's null sink, PulseAudio and
// PipeWire each (started here, in a runtime directory of their own): the
// sink's monitor, recorded while the program plays its pattern, must never
// go silent where the program's own recording of the card (--record-audio)
// is loud. The finder of such gaps is tried first on made-up recordings.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "host/sdl/audio_output.h"
#include "host/sdl/card_sample_ring.h"
#include "host/sdl/device/device_buffer.h"
#include "host/sdl/real_time_link.h"
#include "pc/machine.h"
#include "tests/sdl/xvfb_display.h"
#include "tests/support/handover_log.h"
#include "tests/support/run_binary.h"
#include "tests/support/test_pc.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The loudest deviation from silence in each millisecond.
std::vector<int> cardEnvelope(const std::vector<std::uint8_t>& card, double rate) {
    std::vector<int> out(static_cast<std::size_t>(card.size() / (rate / 1000.0)));
    for (std::size_t ms = 0; ms < out.size(); ++ms) {
        const auto from = static_cast<std::size_t>(ms * rate / 1000.0);
        const auto to = std::min(card.size(), static_cast<std::size_t>((ms + 1) * rate / 1000.0));
        for (std::size_t i = from; i < to; ++i) out[ms] = std::max(out[ms], std::abs(card[i] - 128) * 256);
    }
    return out;
}

std::vector<int> monitorEnvelope(const std::vector<std::int16_t>& monitor) {
    std::vector<int> out(monitor.size() / 48);
    for (std::size_t i = 0; i < out.size() * 48; ++i) out[i / 48] = std::max(out[i / 48], std::abs(int{monitor[i]}));
    return out;
}

// The monitor's millisecond at which the card's first is heard: the offset
// (up to `mostMs` either way) at which loud milliseconds of both meet most
// often. The monitor's recording may begin after the card's: a new record
// stream on a null sink starts late.
int heardAfter(const std::vector<int>& card, const std::vector<int>& monitor, int mostMs) {
    int best = -1, at = 0;
    for (int lag = -mostMs; lag <= mostMs; ++lag) {
        int score = 0;
        for (std::size_t i = lag < 0 ? static_cast<std::size_t>(-lag) : 0; i < card.size() && i + lag < monitor.size(); ++i) {
            score += card[i] > 2000 && monitor[i + lag] > 2000 ? 1 : 0;
        }
        if (score > best) best = score, at = lag;
    }
    return at;
}

// Runs of a millisecond or more of digital silence in the monitor (48 kHz)
// where the card (at `cardRate`) has sound in every millisecond from 3 ms
// before to 3 ms after: the listener heard a gap.
int gapsHeard(const std::vector<std::uint8_t>& card, double cardRate, const std::vector<std::int16_t>& monitor) {
    const std::vector<int> cardMs = cardEnvelope(card, cardRate);
    const int offset = heardAfter(cardMs, monitorEnvelope(monitor), 5000);
    constexpr int loud = 1024;
    int gaps = 0;
    for (std::size_t i = 0; i < monitor.size();) {
        if (monitor[i] != 0) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < monitor.size() && monitor[end] == 0) ++end;
        const long first = static_cast<long>(i / 48) - offset - 3;
        const long last = static_cast<long>(end / 48) - offset + 3;
        // Silence at either end of the monitor's file is the recording starting or stopping.
        bool cardLoud = end - i >= 48 && i > 0 && end < monitor.size() && first >= 0 &&
                        last < static_cast<long>(cardMs.size());
        for (long ms = first; cardLoud && ms <= last; ++ms) cardLoud = cardMs[static_cast<std::size_t>(ms)] >= loud;
        gaps += cardLoud ? 1 : 0;
        i = end;
    }
    return gaps;
}

// A card's drums: 200 ms of a loud tone every 500 ms, `seconds` long.
std::vector<std::uint8_t> madeUpCard(double rate, double seconds) {
    std::vector<std::uint8_t> card(static_cast<std::size_t>(rate * seconds), 128);
    for (std::size_t i = 0; i < card.size(); ++i) {
        if (std::fmod(i / rate, 0.5) < 0.2) card[i] = static_cast<std::uint8_t>(128 + 90 * std::sin(i * 0.3));
    }
    return card;
}

struct HoleCase {
    const char* name;
    int heardAfterMs;  // how late the monitor has the card (< 0: its file begins that far into the card)
    double holeAtS;    // in card time; < 0: none
    double holeMs;
    int gaps;
    double silentStartMs = 0;  // the monitor's file begins with this much silence
};

class GapFinder : public testing::TestWithParam<HoleCase> {};

TEST_P(GapFinder, FindsSilenceInTheMonitorOnlyWhereTheCardIsLoud) {
    const HoleCase& c = GetParam();
    const double cardRate = 1e6 / 45.0;
    const std::vector<std::uint8_t> card = madeUpCard(cardRate, 3.0);
    std::vector<std::int16_t> monitor(static_cast<std::size_t>(48 * (3000 + c.heardAfterMs)), 0);
    for (std::size_t i = static_cast<std::size_t>(48 * c.silentStartMs); i < monitor.size(); ++i) {
        const double cardS = i / 48000.0 - c.heardAfterMs / 1000.0;
        if (cardS < 0) continue;
        const auto at = std::min(card.size() - 1, static_cast<std::size_t>(cardS * cardRate));
        monitor[i] = static_cast<std::int16_t>((card[at] - 128) * 256);
    }
    if (c.holeAtS >= 0) {
        const auto from = static_cast<std::size_t>(48000 * c.holeAtS) + 48 * c.heardAfterMs;
        std::fill_n(monitor.begin() + static_cast<long>(from), static_cast<long>(48 * c.holeMs), std::int16_t{0});
    }
    EXPECT_EQ(gapsHeard(card, cardRate, monitor), c.gaps);
}

INSTANTIATE_TEST_SUITE_P(
    ServerGaps, GapFinder,
    testing::Values(HoleCase{"None", 0, -1, 0, 0}, HoleCase{"NoneHeardLate", 87, -1, 0, 0},
                    HoleCase{"AHoleInTheSound", 0, 1.1, 5, 1}, HoleCase{"AHoleInTheSoundHeardLate", 87, 1.6, 3, 1},
                    // The card is silent there: nothing was missed.
                    HoleCase{"AHoleInTheSilence", 87, 1.3, 20, 0},
                    HoleCase{"ShorterThanAMillisecond", 0, 1.1, 0.5, 0},
                    // The monitor's recording began after the card's, in its sound, with
                    // a little silence of its own first: that is no gap, a later hole is.
                    HoleCase{"RecordingBegunInTheSound", -1100, -1, 0, 0, 12},
                    HoleCase{"AHoleAfterTheRecordingBegan", -1100, 1.6, 3, 1, 12}),
    [](const testing::TestParamInfo<HoleCase>& info) { return std::string(info.param.name); });

// The bytes of a WAV file's data chunk (the card's RF64 too); its rate.
std::string wavData(const std::string& file, double& rate) {
    const std::size_t fmt = file.find("fmt ");
    const std::size_t data = file.find("data", fmt == std::string::npos ? 0 : fmt);
    if (fmt == std::string::npos || data == std::string::npos || fmt + 16 > file.size()) return "";
    std::uint32_t hz = 0;
    std::memcpy(&hz, file.data() + fmt + 12, 4);
    rate = hz;
    return file.substr(data + 8);
}

// One server with a null sink named ketoba_test, in a directory of its own.
struct SoundServer {
    SoundServer(const std::string& kind, const fs::path& dir) {
        fs::create_directories(dir / "runtime");
        fs::create_directories(dir / "home");
        chmod((dir / "runtime").c_str(), 0700);
        env = {"XDG_RUNTIME_DIR=" + (dir / "runtime").string(), "HOME=" + (dir / "home").string()};
        const std::vector<std::string> all = sdltest::environmentWith(env, dropped);
        if (kind == "pulseaudio") {
            children.emplace_back().start("pulseaudio",
                                          {"-n", "--daemonize=no", "--exit-idle-time=-1", "--disallow-exit",
                                           "--use-pid-file=no", "-L",
                                           "module-null-sink sink_name=ketoba_test rate=48000", "-L",
                                           "module-native-protocol-unix"},
                                          all, false);
        } else {
            children.emplace_back().start("pipewire", {}, all, false);
            // WirePlumber links the program's stream to the sink; it wants a session bus, ours
            // (dbus-run-session would leave its bus running when ended from outside).
            const std::string bus = "unix:path=" + (dir / "runtime" / "bus").string();
            children.emplace_back().start("dbus-daemon", {"--session", "--nofork", "--address=" + bus}, all, false);
            std::this_thread::sleep_for(300ms);
            std::vector<std::string> withBus = env;
            withBus.push_back("DBUS_SESSION_BUS_ADDRESS=" + bus);
            children.emplace_back().start("wireplumber", {}, sdltest::environmentWith(withBus, dropped), false);
            children.emplace_back().start("pipewire-pulse", {}, all, false);
        }
        for (Child& child : children) child.endSignal = SIGTERM;
        for (int i = 0; i < 100 && !up; ++i) {
            up = sdltest::runToEnd("pactl", {"info"}, all).status == 0;
            if (!up) std::this_thread::sleep_for(100ms);
        }
        if (up && kind == "pipewire") {
            sdltest::runToEnd("pw-cli", {"create-node", "adapter",
                                         "{ factory.name=support.null-audio-sink node.name=ketoba_test "
                                         "media.class=Audio/Sink object.linger=true audio.position=[MONO] "
                                         "audio.rate=48000 }"},
                              all);
            up = false;
            for (int i = 0; i < 100 && !up; ++i) {
                up = sdltest::runToEnd("pactl", {"info"}, all).out.find("Default Sink: ketoba_test") != std::string::npos;
                if (!up) std::this_thread::sleep_for(100ms);
            }
        }
    }

    using Child = sdltest::Child;
    std::vector<std::string> env;
    const std::vector<std::string> dropped = {"PULSE_SERVER", "PULSE_SINK", "DBUS_SESSION_BUS_ADDRESS",
                                              "WAYLAND_DISPLAY", "SDL_AUDIODRIVER"};
    std::deque<Child> children;  // never copied: a copy would end the server with it
    bool up = false;
};

// The first tool a run against this server needs that is not installed.
std::string missingTool(const std::string& kind, bool withX) {
    std::vector<const char*> tools = {kind == "pipewire" ? "pipewire" : "pulseaudio", "pactl", "parec"};
    if (withX) tools.push_back("Xvfb");
    if (kind == "pipewire") {
        for (const char* tool : {"wireplumber", "pipewire-pulse", "pw-cli", "dbus-daemon"}) tools.push_back(tool);
    }
    for (const char* tool : tools) {
        if (!sdltest::onPath(tool)) return tool;
    }
    return "";
}

struct Play {
    const char* server;
    const char* name;
    const char* script;
    int loudMs;  // the card's loud milliseconds, at least
    // The device buffer fixed, or "" for the one the window chooses: what the
    // server hears of the card is judged, not how busy the machine is (on a
    // busy one, callbacks late at the smallest buffer make real gaps).
    const char* frames;
};

class ServerGaps : public testing::TestWithParam<Play> {};

TEST_P(ServerGaps, TheMonitorIsNeverSilentWhereTheCardIsLoud) {
    const std::string kind = GetParam().server;
    const std::string missing = missingTool(kind, true);
    if (!missing.empty()) GTEST_SKIP() << missing << " is not installed";
    testpc::TempDir temp;
    SoundServer server(kind, temp.path);
    if (!server.up) GTEST_SKIP() << kind << " did not come up here";
    const std::vector<std::string> audioEnv = sdltest::environmentWith(server.env, server.dropped);

    sdltest::XvfbDisplay x;
    if (!x.start()) GTEST_SKIP() << x.problem;
    const std::string kit = testpc::makeKit(temp.path.string());
    ASSERT_FALSE(kit.empty()) << "kitgen made no kit";
    std::ofstream(fs::path(kit) / "play.txt") << GetParam().script;

    // A second play where the first had a gap: a virtual machine's core
    // taken away for tens of milliseconds stalls every thread on it, real
    // time or not. A fault of ours is heard in both.
    int gaps = -1;
    std::string output;
    for (int attempt = 0; attempt < 2 && gaps != 0; ++attempt) {
        // Recorded from just before the program starts: the two recordings
        // begin within a few seconds of each other.
        const fs::path heard = temp.path / ("heard" + std::to_string(attempt) + ".wav");
        const fs::path cardFile = fs::path(kit) / ("card" + std::to_string(attempt) + ".wav");
        sdltest::Child recorder;
        recorder.endSignal = SIGINT;  // so that it finishes its file
        ASSERT_TRUE(recorder.start("parec", {"-d", "ketoba_test.monitor", "--format=s16le", "--channels=1", "--rate=48000",
                                             "--file-format=wav", heard.string()},
                                   audioEnv, false));

        std::vector<std::string> env = server.env;
        env.push_back("DISPLAY=" + x.display);
        const std::string frames = GetParam().frames;
        if (!frames.empty()) env.push_back("KETOBA_SOUND_FRAMES=" + frames);
        sdltest::Child ketoba;
        ASSERT_TRUE(ketoba.start(KETOBA_BINARY,
                                 {"--dir", kit, "--script", kit + "/play.txt", "--max-ticks", "400", "--record-audio", cardFile.string()},
                                 sdltest::environmentWith(env, server.dropped), true));
        output = ketoba.output();
        const std::optional<int> status = ketoba.wait(60s);
        ASSERT_TRUE(status.has_value());
        EXPECT_EQ(*status, 0) << output;
        EXPECT_NE(output.find("ketoba: sound through " + kind + (frames.empty() ? "" : " at " + frames + " frames")),
                  std::string::npos)
            << output;

        std::this_thread::sleep_for(300ms);
        kill(recorder.pid, SIGINT);
        recorder.wait(10s);
        double cardRate = 0, monitorRate = 0;
        const std::string cardBytes = wavData(sdltest::readAll(cardFile), cardRate);
        const std::string monitorBytes = wavData(sdltest::readAll(heard), monitorRate);
        ASSERT_GT(cardBytes.size(), cardRate * 5) << "the card's recording is short";
        ASSERT_EQ(monitorRate, 48000);
        std::vector<std::uint8_t> card(cardBytes.begin(), cardBytes.end());
        std::vector<std::int16_t> monitor(monitorBytes.size() / 2);
        std::memcpy(monitor.data(), monitorBytes.data(), monitor.size() * 2);
        int loudest = 0;
        for (std::int16_t v : monitor) loudest = std::max(loudest, std::abs(int{v}));
        ASSERT_GT(loudest, 4000) << "the server received only silence";
        const std::vector<int> cardMs = cardEnvelope(card, cardRate);
        EXPECT_GT(std::count_if(cardMs.begin(), cardMs.end(), [](int v) { return v >= 1024; }), GetParam().loudMs)
            << "the card played too little to tell";
        gaps = gapsHeard(card, cardRate, monitor);
    }
    EXPECT_EQ(gaps, 0) << output;
}

// The pattern played for six seconds, from a second and a half in; one
// long drum (the crash) after five silent seconds, the device rested by then
// (on PulseAudio's null sink beside a silent stream, as a new stream starts
// late there) and woken by the hit, which is heard whole: the silent stream
// closed as the hit played held up the sound written after it. At 1024
// frames too: on two busy cores a late callback at 256 was a real gap now
// and then, which says nothing of the wake.
constexpr const char* pattern = "30 key space\n140 key esc\n";
constexpr const char* hitAfterARest = "100 key 5\n130 key esc\n";

INSTANTIATE_TEST_SUITE_P(Servers, ServerGaps,
                         testing::Values(Play{"pulseaudio", "", pattern, 500, "1024"}, Play{"pipewire", "", pattern, 500, "1024"},
                                         Play{"pulseaudio", "HitAfterARest", hitAfterARest, 300, "1024"}),
                         [](const testing::TestParamInfo<Play>& info) {
                             return std::string(info.param.server) + info.param.name;
                         });

// A change of buffer while the card is loud: the stream at the new size
// opened beside the playing one, the two crossfaded. The sink's monitor
// never goes silent meanwhile (a reopening was a gap of 20 to 50 ms).
// A change of buffer in the sound: to the next size up and back, and to the
// size for listening (several sizes up) and back, as a key brings it.
struct Handover {
    const char* server;
    const char* name;
    bool listening;
};

class HandoverServerGaps : public testing::TestWithParam<Handover> {};

// What the card plays: a square wave of 1.1 kHz, loud throughout, made as
// the program makes the card's sound, as its time comes and 100 ms ahead
// (the program's preview of the card). Written all at once, far ahead, it
// reached the streams only a second later, after both changes.
struct ToneFeed {
    host::CardSampleRing& ring;
    std::int64_t origin;
    std::int64_t until = 0;  // the card sample the tone ends at

    void feed() {
        constexpr std::int64_t ahead = 100'000'000 / pc::outputSampleNs;
        const std::int64_t to = std::min((host::steadyNs() - origin) / pc::outputSampleNs + ahead, until);
        const std::int64_t from = ring.end();
        if (to <= from) return;
        std::vector<std::uint8_t> part(static_cast<std::size_t>(to - from));
        for (std::int64_t i = from; i < to; ++i) part[static_cast<std::size_t>(i - from)] = (i / 10) % 2 == 0 ? 200 : 56;
        ring.write(part.data(), part.size(), false);
    }
};

// As the program's thread does while it plays: the card's sound made, and
// each stream's thread raised to real time once it runs.
void playFor(host::SdlAudio& audio, ToneFeed& tone, std::chrono::milliseconds length) {
    const auto until = std::chrono::steady_clock::now() + length;
    while (std::chrono::steady_clock::now() < until) {
        host::Priority given;
        audio.raiseCallbackThread(given);
        tone.feed();
        std::this_thread::sleep_for(5ms);
    }
}

// Until the change asked for is over (the callbacks run meanwhile).
bool changeBufferTo(host::SdlAudio& audio, ToneFeed& tone, int frames, host::BufferWhy why) {
    audio.askBuffer(frames, why);
    for (int i = 0; i < 400; ++i) {
        host::Priority given;
        audio.raiseCallbackThread(given);
        tone.feed();
        audio.settle();
        if (audio.wantsOtherBuffer()) audio.changeBuffer();
        if (!audio.wantsOtherBuffer() && !audio.handingOverNow() && audio.deviceBufferFrames() == frames) return true;
        std::this_thread::sleep_for(5ms);
    }
    return false;
}

// A run of at least a millisecond of digital silence between the first and
// the last loud sample: where it began, in ms after the first, and its length.
struct Silence {
    std::int64_t atMs;
    std::ptrdiff_t samples;
};

std::vector<Silence> silencesInTheSound(const std::vector<std::int16_t>& monitor) {
    const auto loud = [](std::int16_t v) { return std::abs(int{v}) > 4000; };
    const auto first = std::find_if(monitor.begin(), monitor.end(), loud);
    const auto last = std::find_if(monitor.rbegin(), monitor.rend(), loud).base();
    std::vector<Silence> runs;
    for (auto at = first; at < last;) {
        const auto end = std::find_if(at, last, [](std::int16_t v) { return v != 0; });
        if (end - at >= 48) runs.push_back({(at - first) / 48, end - at});
        at = end == at ? at + 1 : end;
    }
    return runs;
}

// Where a change of buffer can be heard, in ms after the tone's first
// sound: from when it was asked for (less the old stream's latency, by
// which the tone's start was heard late) to when it was over, plus the
// latency of the longest stream (two buffers of 2048 frames and what the
// server keeps).
struct Heard {
    std::int64_t fromMs;
    std::int64_t toMs;
};

Heard changeHeard(std::int64_t toneNs, std::int64_t askedNs, std::int64_t overNs) {
    return {(askedNs - toneNs) / 1'000'000 - 20, (overNs - toneNs) / 1'000'000 + 150};
}

// The tone played through the change and back, the monitor recorded into
// `heard`: the runs of silence heard where the buffer changed in
// `silences`; the sizes and every silence, in `sizes`. A silence away from
// the changes is the machine's load on the stream (the test of the
// program's runs against a server judges those).
void playThroughChange(const SoundServer& server, const fs::path& heard, bool listening, int& silences,
                       std::string& sizes) {
    sdltest::Child recorder;
    recorder.endSignal = SIGINT;
    // At a short latency, so that PulseAudio's null sink keeps little silence queued before a new stream.
    ASSERT_TRUE(recorder.start("parec", {"-d", "ketoba_test.monitor", "--format=s16le", "--channels=1", "--rate=48000",
                                         "--file-format=wav", heard.string()},
                               sdltest::environmentWith(server.env, server.dropped), false));
    // PulseAudio's monitor hands its recorder the sink's sound a second or two late: once it does.
    const auto began = std::chrono::steady_clock::now();
    const auto size = [&heard] {
        std::error_code error;
        const std::uintmax_t bytes = fs::file_size(heard, error);
        return error ? 0 : bytes;
    };
    while (size() < 9'600 && std::chrono::steady_clock::now() - began < 5s) std::this_thread::sleep_for(20ms);
    // This process plays, as the server's own client.
    for (const std::string& name : server.dropped) unsetenv(name.c_str());
    for (const std::string& set : server.env) {
        setenv(set.substr(0, set.find('=')).c_str(), set.substr(set.find('=') + 1).c_str(), 1);
    }

    host::CardSampleRing ring;
    testpc::HandoverLog handovers(100000);
    host::SdlAudio audio;
    audio.observer = &handovers;
    std::string problem;
    ASSERT_TRUE(audio.open(ring, problem)) << problem;
    const int start = audio.deviceBufferFrames();
    const int grown = listening ? host::listeningFramesFor(audio.driver()) : host::grownFrames(start);
    const std::int64_t origin = host::steadyNs();
    audio.start(origin);
    // A first stream on PulseAudio's null sink waits for the silence it keeps queued: until it plays.
    ToneFeed tone{ring, origin};
    for (int i = 0; i < 250 && handovers.size() < 50; ++i) playFor(audio, tone, 20ms);
    ASSERT_GE(handovers.size(), 50u) << "the stream did not play";
    // Two and a half seconds of the tone, from now on.
    const std::vector<std::uint8_t> before(static_cast<std::size_t>((host::steadyNs() - origin) / pc::outputSampleNs), 128);
    ring.write(before.data(), before.size(), false);
    const std::int64_t toneAt = host::steadyNs();
    tone.until = ring.end() + 55'000;
    playFor(audio, tone, 500ms);
    std::int64_t asked = host::steadyNs();
    EXPECT_TRUE(changeBufferTo(audio, tone, grown, listening ? host::BufferWhy::listening : host::BufferWhy::grown))
        << "grown to " << grown;
    const Heard up = changeHeard(toneAt, asked, host::steadyNs());
    playFor(audio, tone, 500ms);
    asked = host::steadyNs();
    EXPECT_TRUE(changeBufferTo(audio, tone, start, listening ? host::BufferWhy::keys : host::BufferWhy::halved))
        << "halved to " << start;
    const Heard back = changeHeard(toneAt, asked, host::steadyNs());
    playFor(audio, tone, 1000ms);
    tone.until = ring.end();
    const std::vector<std::uint8_t> quiet(2000, 128);
    ring.write(quiet.data(), quiet.size(), true);  // after the tone
    std::this_thread::sleep_for(300ms);
    audio.close();
    const std::uintmax_t played = size() + 96'000 * 3;
    const auto ended = std::chrono::steady_clock::now();
    while (size() < played && std::chrono::steady_clock::now() - ended < 5s) std::this_thread::sleep_for(50ms);
    kill(recorder.pid, SIGINT);
    recorder.wait(10s);

    double rate = 0;
    const std::string bytes = wavData(sdltest::readAll(heard), rate);
    ASSERT_EQ(rate, 48000);
    std::vector<std::int16_t> monitor(bytes.size() / 2);
    std::memcpy(monitor.data(), bytes.data(), monitor.size() * 2);
    const auto loudCount = std::count_if(monitor.begin(), monitor.end(), [](std::int16_t v) { return std::abs(int{v}) > 4000; });
    ASSERT_GT(loudCount, 48'000) << "the server received too little of the tone";
    EXPECT_EQ(audio.timesGrown(), listening ? 0 : 1);
    EXPECT_EQ(audio.timesHalved(), listening ? 0 : 1);
    sizes = "from " + std::to_string(start) + " to " + std::to_string(grown) + " frames and back, heard at " +
            std::to_string(up.fromMs) + "-" + std::to_string(up.toMs) + " and " + std::to_string(back.fromMs) + "-" +
            std::to_string(back.toMs) + " ms; silences at";
    silences = 0;
    for (const Silence& silence : silencesInTheSound(monitor)) {
        const auto within = [&silence](const Heard& change) {
            return silence.atMs >= change.fromMs && silence.atMs <= change.toMs;
        };
        if (within(up) || within(back)) ++silences;
        sizes += " " + std::to_string(silence.atMs) + " ms (" + std::to_string(silence.samples) + " samples)";
    }
}

TEST_P(HandoverServerGaps, TheSinkHearsNoGapWhereTheBufferChangesInTheSound) {
    const std::string kind = GetParam().server;
    const std::string missing = missingTool(kind, false);
    if (!missing.empty()) GTEST_SKIP() << missing << " is not installed";
    testpc::TempDir temp;
    SoundServer server(kind, temp.path);
    if (!server.up) GTEST_SKIP() << kind << " did not come up here";
    // Another play where one had a gap where the buffer changed: a virtual
    // machine's core taken away for tens of milliseconds stalls every
    // thread on it. A fault of ours is heard in every play.
    int silences = -1;
    std::string sizes;
    for (int attempt = 0; attempt < 3 && silences != 0; ++attempt) {
        playThroughChange(server, temp.path / ("heard" + std::to_string(attempt) + ".wav"), GetParam().listening,
                          silences, sizes);
        if (HasFatalFailure()) return;
    }
    EXPECT_EQ(silences, 0) << sizes;
}

INSTANTIATE_TEST_SUITE_P(Servers, HandoverServerGaps,
                         testing::Values(Handover{"pulseaudio", "Grown", false}, Handover{"pipewire", "Grown", false},
                                         Handover{"pulseaudio", "Listening", true}, Handover{"pipewire", "Listening", true}),
                         [](const testing::TestParamInfo<Handover>& info) {
                             return std::string(info.param.server) + info.param.name;
                         });

}  // namespace
