// The sound device's buffer: its size by server and scheduling, the steps
// it grows by, and which callbacks count as late, on made-up times.
#include "host/sdl/device/device_buffer.h"
#include "host/sdl/device/server_variable.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/test_pc.h"

namespace {

constexpr std::int64_t ms = 1'000'000;

struct SizeCase {
    const char* driver;
    bool realTime;
    int frames;
};

TEST(DeviceBuffer, IsChosenByTheServerAndByRealTime) {
    const SizeCase cases[] = {
        {"pipewire", true, 256}, {"pipewire", false, 512}, {"pulseaudio", true, 256},
        {"pulseaudio", false, 1024}, {"alsa", true, 256}, {"alsa", false, 512},
    };
    for (const SizeCase& c : cases) {
        EXPECT_EQ(host::bufferFramesFor(c.driver, c.realTime), c.frames) << c.driver << " " << c.realTime;
    }
}

TEST(DeviceBuffer, TheUserMayFixItWithinBounds) {
    struct Case {
        const char* value;
        int frames;
        bool refused;
    };
    for (const Case c : {Case{nullptr, 0, false}, Case{"", 0, false}, Case{"1024", 1024, false}, Case{"64", 64, false},
                         Case{"8192", 8192, false}, Case{"384", 384, false}, Case{"63", 0, true}, Case{"8193", 0, true},
                         Case{"0", 0, true}, Case{"-256", 0, true}, Case{"512 ", 0, true}, Case{"1e3", 0, true},
                         Case{"99999999999999999999", 0, true}}) {
        bool refused = !c.refused;
        EXPECT_EQ(host::framesAskedFor(c.value, refused), c.frames) << (c.value ? c.value : "(unset)");
        EXPECT_EQ(refused, c.refused) << (c.value ? c.value : "(unset)");
    }
}

TEST(DeviceBuffer, GrowsByDoublingUpToTheLargest) {
    EXPECT_EQ(host::grownFrames(256), 512);
    EXPECT_EQ(host::grownFrames(1024), 2048);
    EXPECT_EQ(host::grownFrames(2048), 2048);
    // A device that gave more than the largest keeps it.
    EXPECT_EQ(host::grownFrames(4096), 4096);
}

TEST(DeviceBuffer, PulseAudioKeepsAtLeastEightMillisecondsQueued) {
    // SDL asks for one buffer: more only where that is less than 8 ms.
    EXPECT_EQ(host::pulseLatencyMs(128, 48000), 8);
    EXPECT_EQ(host::pulseLatencyMs(256, 48000), 8);
    EXPECT_EQ(host::pulseLatencyMs(384, 48000), 0);
    EXPECT_EQ(host::pulseLatencyMs(512, 48000), 0);
    EXPECT_EQ(host::pulseLatencyMs(4096, 48000), 0);
    // For listening, as long as the idle buffer whatever the size.
    EXPECT_EQ(host::pulseLatencyMs(2048, 48000, true), 85);
    EXPECT_EQ(host::pulseLatencyMs(256, 48000, true), 85);
}

TEST(DeviceBuffer, AStreamPlaysOnceTheServersQueueIsFull) {
    // The first buffer fills a queue of one buffer: the second callback waits for the server.
    EXPECT_EQ(host::playingCallback(256, 48000, 0), 2);
    EXPECT_EQ(host::playingCallback(4096, 48000, 0), 2);
    // 8 ms are a buffer and a half of 256 frames: the third waits.
    EXPECT_EQ(host::playingCallback(256, 48000, 8), 3);
    EXPECT_EQ(host::playingCallback(128, 48000, 8), 4);
}

// libpulse's variable: ours to set where the user left it unset, each
// stream's own value then; the user's own is never touched.
TEST(DeviceBuffer, PulseLatencyIsAskedOnlyWhereTheUserSetNone) {
    const char* name = "PULSE_LATENCY_MSEC";
    const char* was = std::getenv(name);
    const std::string kept = was != nullptr ? was : "";
    unsetenv(name);
    host::ServerVariable ours(name, "0");
    ours.set("8");
    EXPECT_EQ(std::getenv(name), nullptr) << "asked before it was claimed";
    ours.claim();
    ASSERT_NE(std::getenv(name), nullptr);
    EXPECT_STREQ(std::getenv(name), "0");
    ours.set("8");
    EXPECT_STREQ(std::getenv(name), "8");
    ours.set("0");
    EXPECT_STREQ(std::getenv(name), "0");

    setenv(name, "30", 1);
    host::ServerVariable theUsers(name, "0");
    theUsers.claim();
    theUsers.set("8");
    EXPECT_STREQ(std::getenv(name), "30");
    if (was != nullptr) setenv(name, kept.c_str(), 1);
    else unsetenv(name);
}

TEST(DeviceBuffer, PipeWireIsFoundByItsSocketAlone) {
    testpc::TempDir temp;
    EXPECT_EQ(host::serverDriver(nullptr), "");
    EXPECT_EQ(host::serverDriver(""), "");
    EXPECT_EQ(host::serverDriver(temp.path.c_str()), "");
    // A file of that name is not a server.
    std::ofstream(temp.path / "pipewire-0") << "";
    EXPECT_EQ(host::serverDriver(temp.path.c_str()), "");
    std::filesystem::remove(temp.path / "pipewire-0");
    const int listening = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listening, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = (temp.path / "pipewire-0").string();
    ASSERT_LT(path.size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    ASSERT_EQ(bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(host::serverDriver(temp.path.c_str()), "pipewire");
    close(listening);
}

// Callbacks of a 5.33 ms buffer (256 frames at 48 kHz): later than the
// buffer and 2 ms more is a gap the server played, while there is sound.
struct LateCase {
    const char* name;
    std::vector<double> apartMs;  // from one callback to the next
    int onTimeAfterEach;          // callbacks on time after each of those
    bool loud;
    int late;
    bool wantsLarger;
};

class DeviceBufferLate : public testing::TestWithParam<LateCase> {};

TEST_P(DeviceBufferLate, CountsCallbacksLaterThanTheirBufferWhileTheCardPlays) {
    const LateCase& c = GetParam();
    host::LateCallbacks late(256 * 1'000'000'000LL / 48000);
    std::int64_t at = 5'000 * ms;
    EXPECT_FALSE(late.note(at, c.loud)) << "the first callback has none before it";
    for (double apart : c.apartMs) {
        late.note(at += static_cast<std::int64_t>(apart * ms), c.loud);
        for (int i = 0; i < c.onTimeAfterEach; ++i) EXPECT_FALSE(late.note(at += 5'333'333, c.loud));
    }
    EXPECT_EQ(late.count(), c.late);
    EXPECT_EQ(late.wantsLarger(), c.wantsLarger);
}

INSTANTIATE_TEST_SUITE_P(
    DeviceBuffer, DeviceBufferLate,
    testing::Values(LateCase{"OnTime", {5.33, 5.33, 5.33, 5.33}, 0, true, 0, false},
                    // A burst after a pause is on time as a whole.
                    LateCase{"JitterWithinTheMargin", {7.3, 3.3, 5.3, 7.3, 3.3}, 0, true, 0, false},
                    LateCase{"JustOverTheMargin", {7.4}, 0, true, 1, false},
                    LateCase{"TwoLate", {20, 30}, 100, true, 2, false},
                    LateCase{"ThreeLateInTenSeconds", {20, 30, 40}, 800, true, 3, true},
                    // Too far apart to say the buffer is too short.
                    LateCase{"ThreeLateInALongerTime", {20, 30, 40}, 1200, true, 3, false},
                    LateCase{"LateInSilence", {50, 50, 50, 50}, 0, false, 0, false}),
    [](const testing::TestParamInfo<LateCase>& info) { return std::string(info.param.name); });

// Three late callbacks ask for a larger buffer; the reopening waits for a
// silence of the card, or two seconds of sound without one.
struct GrowCase {
    const char* name;
    double loudAfterMs;  // sound after the third late one, then silence
    double growsAtMs;    // after the third late one
};

TEST(DeviceBuffer, GrowsAtASilenceOrTwoSecondsOn) {
    const GrowCase cases[] = {{"SilenceAtOnce", 0, 0}, {"SilenceAfterASecond", 1000, 1000},
                              {"SoundForThreeSeconds", 3000, 2000}};
    for (const GrowCase& c : cases) {
        host::LateCallbacks late(256 * 1'000'000'000LL / 48000);
        std::int64_t at = 5'000 * ms;
        late.note(at, true);
        for (int i = 0; i < 3; ++i) ASSERT_TRUE(late.note(at += 20 * ms, true)) << c.name;
        const std::int64_t third = at;
        double grewAt = -1;
        for (int i = 0; i < 1000 && grewAt < 0; ++i) {
            const bool quiet = at - third >= static_cast<std::int64_t>(c.loudAfterMs * ms);
            if (late.growNow(at, quiet)) grewAt = static_cast<double>(at - third) / ms;
            late.note(at += 5'333'333, !quiet);
        }
        EXPECT_NEAR(grewAt, c.growsAtMs, 5.4) << c.name;
    }
}

}  // namespace

// The buffer's size over a run, on made-up stretches of sound: `onTimeS`
// seconds of sound with every callback on time, then what happens.
namespace run {

constexpr std::int64_t second = 1'000'000'000;

void playOnTime(host::BufferSizes& sizes, double seconds) {
    // In 10 ms callbacks, as a device would.
    for (std::int64_t played = 0; played < static_cast<std::int64_t>(seconds * second); played += 10 * ms) {
        sizes.played(10 * ms, false);
    }
}

// Seconds of sound on time until the size asks to be halved (-1: never within `most`).
double secondsUntilHalving(host::BufferSizes& sizes, double most) {
    for (double s = 0; s < most; s += 0.5) {
        if (sizes.wantsSmaller()) return s;
        playOnTime(sizes, 0.5);
    }
    return sizes.wantsSmaller() ? most : -1;
}

}  // namespace run

TEST(DeviceBuffer, NeverAsksForLessThanItStartedAt) {
    host::BufferSizes sizes(256);
    run::playOnTime(sizes, 600);
    EXPECT_FALSE(sizes.wantsSmaller());
    EXPECT_EQ(sizes.halve(), 256);
    EXPECT_EQ(sizes.frames(), 256);
}

TEST(DeviceBuffer, IsHalvedAfterAStretchOnTimeAtAGrownSize) {
    host::BufferSizes sizes(256);
    EXPECT_EQ(sizes.grow(), 512);
    EXPECT_EQ(sizes.grow(), 1024);
    EXPECT_NEAR(run::secondsUntilHalving(sizes, 120), 30, 0.5);
    EXPECT_EQ(sizes.halve(), 512);
    // Each halving waits for its own stretch, down to the start and no further.
    EXPECT_FALSE(sizes.wantsSmaller());
    EXPECT_NEAR(run::secondsUntilHalving(sizes, 120), 30, 0.5);
    EXPECT_EQ(sizes.halve(), 256);
    EXPECT_EQ(run::secondsUntilHalving(sizes, 300), -1);
}

TEST(DeviceBuffer, ALateCallbackOrSilenceDoesNotCountAsOnTime) {
    host::BufferSizes sizes(256);
    sizes.grow();
    run::playOnTime(sizes, 25);
    sizes.played(10 * ms, true);
    // The stretch starts again after the late one.
    EXPECT_NEAR(run::secondsUntilHalving(sizes, 120), 30, 0.5);
    // Silence on time proves nothing of the buffer.
    host::BufferSizes quiet(256);
    quiet.grow();
    for (int i = 0; i < 10'000; ++i) quiet.played(0, false);
    EXPECT_FALSE(quiet.wantsSmaller());
}

// Growing again soon after a halving doubles the next wait, up to sixteen
// times; a halving that held for long starts the waits over.
struct BackOffCase {
    const char* name;
    std::vector<double> heldAfterHalving;  // seconds of sound, each ended by growing again
    double nextWait;                       // seconds on time before the next halving
};

TEST(DeviceBuffer, BacksOffWhereItGrowsAgainSoonAfterAHalving) {
    const BackOffCase cases[] = {
        {"NeverHalvedBefore", {}, 30},
        {"GrewAgainAtOnce", {1}, 60},
        {"GrewAgainSoonTwice", {1, 5}, 120},
        {"GrewAgainSoonFiveTimes", {1, 1, 1, 1, 1}, 480},
        {"HeldAMinuteAndMore", {90}, 30},
        {"SoonThenHeld", {1, 90}, 30},
        {"HeldThenSoon", {90, 1}, 60},
    };
    for (const BackOffCase& c : cases) {
        host::BufferSizes sizes(256);
        sizes.grow();
        for (double held : c.heldAfterHalving) {
            ASSERT_GT(run::secondsUntilHalving(sizes, 600), 0) << c.name;
            sizes.halve();
            run::playOnTime(sizes, held);
            sizes.grow();
        }
        EXPECT_EQ(sizes.waitFactor(), static_cast<int>(c.nextWait / 30)) << c.name;
        EXPECT_NEAR(run::secondsUntilHalving(sizes, 600), c.nextWait, 0.5) << c.name;
    }
}

// When the buffer changes, on a made-up run of 5.3 ms callbacks: at once
// where two streams take over from each other unheard, else (reopening)
// at a silence, or two seconds on when growing; halving never while loud.
struct ChangeCase {
    const char* name;
    bool handover;
    int lateOnes;       // callbacks 20 ms apart at the start, then all on time
    double loudS;       // the card's sound from the start, then silence
    double changesAtS;  // the first change (-1: none within 100 s)
    int changesTo;
};

TEST(DeviceBuffer, ChangesAtOnceWhereTwoStreamsTakeOverElseAtASilence) {
    const ChangeCase cases[] = {
        {"GrowsAtOnceInTheSound", true, 3, 100, 0.06, 512},
        {"ReopensTwoSecondsOnInTheSound", false, 3, 100, 2.06, 512},
        {"ReopensAtTheSilence", false, 3, 1, 1.0, 512},
        {"NoChangeOnTime", true, 0, 100, -1, 0},
        {"NoChangeForTwoLateOnes", true, 2, 100, -1, 0},
    };
    for (const ChangeCase& c : cases) {
        host::BufferSizes sizes(256);
        host::LateCallbacks late(256 * 1'000'000'000LL / 48000);
        const std::int64_t from = 5'000 * ms;
        std::int64_t at = from;
        late.note(at, true);
        double changedAt = -1;
        int changedTo = 0;
        for (int i = 0; at - from < 100 * run::second && changedAt < 0; ++i) {
            at += i < c.lateOnes ? 20 * ms : 5'333'333;
            const bool quiet = at - from >= static_cast<std::int64_t>(c.loudS * run::second);
            const bool wasLate = late.note(at, !quiet);
            sizes.played(quiet ? 0 : 5'333'333, wasLate);
            changedTo = host::bufferChange(sizes, late, at, quiet, c.handover);
            if (changedTo != 0) changedAt = static_cast<double>(at - from) / run::second;
        }
        EXPECT_NEAR(changedAt, c.changesAtS, 0.01) << c.name;
        EXPECT_EQ(changedTo, c.changesTo) << c.name;
        EXPECT_EQ(sizes.frames(), c.changesTo != 0 ? c.changesTo : 256) << c.name;
    }
}

// Grown, then on time: halved after 30 s of sound where two streams take
// over (the card never rests), but a reopening waits for the card's silence.
TEST(DeviceBuffer, IsHalvedInTheSoundWhereTwoStreamsTakeOver) {
    for (const bool handover : {true, false}) {
        host::BufferSizes sizes(256);
        sizes.grow();
        host::LateCallbacks late(512 * 1'000'000'000LL / 48000);
        std::int64_t at = 5'000 * ms;
        double halvedAt = -1;
        for (int i = 0; i < 20'000 && halvedAt < 0; ++i) {
            at += 10 * ms;
            const bool quiet = i >= 6'000;  // a minute of sound, then silence
            late.note(at, !quiet);
            sizes.played(quiet ? 0 : 10 * ms, false);
            if (host::bufferChange(sizes, late, at, quiet, handover) == 256) halvedAt = i * 0.01;
        }
        EXPECT_NEAR(halvedAt, handover ? 30.0 : 60.0, 0.02) << handover;
    }
}

// The crossfade: the new stream's gain rises from 0 to 1 over the fade from
// when it is guessed to be heard, the old one's falls as much. The fade
// lasts 20 ms and twice the larger buffer, so that a new stream heard a
// buffer or more later than guessed (behind silence it queued) still finds
// the old one sounding: the sum dips by the error's share of the fade, and
// to silence only where the error is the whole fade.
struct FadeCase {
    const char* name;
    std::int64_t newHeardLaterNs;  // than guessed
    double leastSum;
    double mostSum;
};

TEST(DeviceBuffer, TheTwoStreamsCrossfadeWithoutADipToSilence) {
    const std::int64_t from = 1'000 * ms;
    const std::int64_t length = host::handoverFadeNs(256, 512, 48000);
    EXPECT_EQ(length, 41'333'333);
    EXPECT_EQ(host::handoverFadeNs(2048, 1024, 48000), 105'333'333);
    EXPECT_EQ(host::handoverGain(from - 1 * ms, from, length), 0.0f);
    EXPECT_EQ(host::handoverGain(from, from, length), 0.0f);
    EXPECT_NEAR(host::handoverGain(from + length / 2, from, length), 0.5f, 1e-6);
    EXPECT_EQ(host::handoverGain(from + length, from, length), 1.0f);
    const FadeCase cases[] = {{"HeardAsGuessed", 0, 1.0, 1.0},
                              {"NewHeardABufferLater", 10'666'667, 0.742, 1.0},
                              {"NewHeardABufferSooner", -10'666'667, 1.0, 1.258},
                              {"NewHeardAlmostTheWholeFadeLater", 40 * ms, 0.032, 1.0}};
    for (const FadeCase& c : cases) {
        double least = 2, most = 0;
        for (std::int64_t heard = from - 40 * ms; heard < from + 120 * ms; heard += 100'000) {
            const double sum = host::handoverGain(heard - c.newHeardLaterNs, from, length) +
                               (1.0 - host::handoverGain(heard, from, length));
            least = std::min(least, sum);
            most = std::max(most, sum);
        }
        EXPECT_NEAR(least, c.leastSum, 0.005) << c.name;
        EXPECT_NEAR(most, c.mostSum, 0.005) << c.name;
    }
}

TEST(DeviceBuffer, AStreamIsHeardABufferAfterWhatTheServerKeeps) {
    // What the server keeps: one buffer, or more where asked.
    EXPECT_EQ(host::streamLatencyNs(256, 48000, 0), 10'666'666);
    EXPECT_EQ(host::streamLatencyNs(256, 48000, 8), 13'333'333);
    EXPECT_EQ(host::streamLatencyNs(512, 48000, 0), 21'333'333);
    EXPECT_EQ(host::streamLatencyNs(1024, 48000, 8), 42'666'666);
}

// The buffer follows use, on a made-up run of callbacks a buffer apart:
// keys at the start size, the listening size once no key has come for ten
// seconds while the card sounds, back at the next key; growing and halving
// at whichever is in use.
namespace use {

struct Change {
    double atS;
    int frames;
};

struct UseCase {
    const char* name;
    bool handover;
    std::vector<double> keysAtS;   // keys the program read
    std::vector<double> lateAtS;   // a callback three buffers after the one before
    std::vector<std::pair<double, double>> quietS;  // the card silent from, to (else it sounds)
    double untilS;
    std::vector<Change> changes;
};

std::vector<Change> run(const UseCase& c) {
    constexpr std::int64_t second = 1'000'000'000;
    host::BufferSizes sizes(256, 1024);
    int frames = sizes.frames();
    auto bufferNs = [&] { return static_cast<std::int64_t>(frames) * second / 48000; };
    host::LateCallbacks late(bufferNs());
    const std::int64_t from = 5 * second;  // the device opened
    std::int64_t at = from, lastKey = from;
    std::size_t nextKey = 0, nextLate = 0;
    std::vector<Change> changes;
    late.note(at, true);
    while (at - from < static_cast<std::int64_t>(c.untilS * second)) {
        const double s = static_cast<double>(at - from) / second;
        const bool comesLate = nextLate < c.lateAtS.size() && s >= c.lateAtS[nextLate];
        nextLate += comesLate ? 1 : 0;
        at += bufferNs() * (comesLate ? 3 : 1);
        const double now = static_cast<double>(at - from) / second;
        while (nextKey < c.keysAtS.size() && now >= c.keysAtS[nextKey]) lastKey = from + static_cast<std::int64_t>(c.keysAtS[nextKey++] * second);
        bool quiet = false;
        for (const auto& [quietFrom, quietTo] : c.quietS) quiet = quiet || (now >= quietFrom && now < quietTo);
        const bool wasLate = late.note(at, !quiet);
        sizes.played(quiet ? 0 : bufferNs(), wasLate);
        const int next = host::bufferChange(sizes, late, at, quiet, c.handover, at - lastKey);
        if (next == 0) continue;
        changes.push_back({now, next});
        // The new stream's callbacks, at its own buffer.
        frames = next;
        late = host::LateCallbacks(bufferNs());
        late.note(at, !quiet);
    }
    return changes;
}

TEST(DeviceBuffer, FollowsUseKeysQuickASongListenedToSafe) {
    const UseCase cases[] = {
        {"ListensOnceNoKeyCameForTenSeconds", true, {0}, {}, {}, 60, {{10, 1024}}},
        {"CountsFromTheLastKey", true, {0, 4, 8.5}, {}, {}, 60, {{18.5, 1024}}},
        {"BackToTheKeysSizeAtTheNextKey", true, {0, 30}, {}, {}, 45, {{10, 1024}, {30, 256}, {40, 1024}}},
        {"NeverHalvedBelowTheListeningSize", true, {0}, {}, {}, 200, {{10, 1024}}},
        {"GrowsAboveItAndIsHalvedBackToIt", true, {0}, {20, 20.5, 21}, {}, 120, {{10, 1024}, {21, 2048}, {51, 1024}}},
        {"KeysGoBackToTheSizeTheyGrewTo", true, {0, 30}, {1, 1.2, 1.4}, {}, 45, {{1.4, 512}, {10, 1024}, {30, 512}, {40, 1024}}},
        {"NotWhileTheCardIsSilent", true, {0}, {}, {{5, 61}}, 60, {}},
        {"ReopeningListensAtASilence", false, {0}, {}, {{15, 16}}, 25, {{15, 1024}}},
        {"ReopeningGoesBackAtASilence", false, {0, 20}, {}, {{15, 16}, {25, 26}}, 30, {{15, 1024}, {25, 256}}},
    };
    for (const UseCase& c : cases) {
        const std::vector<Change> changes = run(c);
        ASSERT_EQ(changes.size(), c.changes.size()) << c.name << (changes.empty() ? "" : ": first at " + std::to_string(changes[0].atS) + " s to " + std::to_string(changes[0].frames));
        for (std::size_t i = 0; i < changes.size(); ++i) {
            EXPECT_NEAR(changes[i].atS, c.changes[i].atS, 0.15) << c.name << " change " << i;
            EXPECT_EQ(changes[i].frames, c.changes[i].frames) << c.name << " change " << i;
        }
    }
}

TEST(DeviceBuffer, ListensAtTheSizeTheHalfHourRunsHeardNoGapAt) {
    EXPECT_EQ(host::listeningFramesFor("pipewire"), 2048);
    EXPECT_EQ(host::listeningFramesFor("pulseaudio"), 2048);
    EXPECT_EQ(host::listeningFramesFor("alsa"), 1024);
    // Never below where the keys start.
    host::BufferSizes sizes(2048, 1024);
    EXPECT_EQ(sizes.toListening(), 2048);
}

// PipeWire's graph stays at the keys' quantum up to the listening buffer,
// which holds two of the quantum it asks for (the graph at 1024, as before).
TEST(DeviceBuffer, AListeningBufferOnPipeWireHoldsTwoQuanta) {
    const std::pair<int, int> cases[] = {{128, 128}, {256, 256}, {512, 512}, {1024, 1024}, {2048, 1024}, {4096, 2048}};
    for (const auto& [frames, quantum] : cases) EXPECT_EQ(host::pipewireQuantumFor(frames), quantum) << frames;
}

// libpipewire's variable, as libpulse's: ours where the user left it
// unset, each stream's own value then; the user's own is never touched.
TEST(DeviceBuffer, PipewireQuantumIsAskedOnlyWhereTheUserSetNone) {
    const char* name = "PIPEWIRE_LATENCY";
    const char* was = std::getenv(name);
    const std::string kept = was != nullptr ? was : "";
    unsetenv(name);
    host::ServerVariable ours(name, "1024/48000");
    ours.set("256/48000");
    EXPECT_EQ(std::getenv(name), nullptr) << "asked before it was claimed";
    ours.claim();
    ASSERT_NE(std::getenv(name), nullptr);
    EXPECT_STREQ(std::getenv(name), "1024/48000");
    ours.set("256/48000");
    EXPECT_STREQ(std::getenv(name), "256/48000");

    setenv(name, "512/48000", 1);
    host::ServerVariable theUsers(name, "1024/48000");
    theUsers.claim();
    theUsers.set("256/48000");
    EXPECT_STREQ(std::getenv(name), "512/48000");
    if (was != nullptr) setenv(name, kept.c_str(), 1);
    else unsetenv(name);
}

}  // namespace use
