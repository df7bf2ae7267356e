// The sound device's clock driven by made-up callback times, the way SDL's
// audio thread calls it: each callback reads what its frames need through a
// resampler at the clock's trim, then tells the clock what it did.
#include "host/sdl/device_clock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "host/realtime/card_resampler.h"
#include "pc/machine_types.h"
#include "pc/sound_blaster.h"

namespace {

using host::DeviceClock;

constexpr std::int64_t ms = 1'000'000;
constexpr std::int64_t seconds = 1'000 * ms;
constexpr std::int64_t delayNs = 1'500'000;
constexpr std::int64_t originNs = 7 * seconds;  // the monotonic clock at machine time 0
constexpr std::int64_t never = std::numeric_limits<std::int64_t>::max();
constexpr double samplesPerMs = pc::outputRate / 1000.0;

// A device whose callbacks come every `frames` frames of its own crystal,
// which runs `speed` times its nominal rate against the wall clock.
struct Device {
    explicit Device(double speed = 1.0, int deviceRate = 48000, int bufferFrames = 128)
        : rate(deviceRate), frames(bufferFrames), periodNs(bufferFrames * 1e9 / (deviceRate * speed)),
          clock(deviceRate, delayNs) {
        clock.start(originNs);
        wall = static_cast<double>(originNs) + 20 * ms;
    }

    // The device is opened again at the current time; its first callback
    // comes one period later, from `resumeFrom` if that is set and earlier.
    void wake() {
        clock.restart(now());
        resampler = host::CardResampler(pc::outputRate, rate);
        made.clear();
        started = false;
        resumeFrom = -1;
        wall += periodNs;
    }

    // One callback at the scheduled time (moved by `jitterNs`), as SdlAudio::fill.
    void callback(bool missing = false, std::int64_t jitterNs = 0) {
        const std::int64_t at = now() + jitterNs;
        if (!started) {
            started = true;
            clock.begin(at, frames, resumeFrom);
        }
        const double framesToInput = pc::outputRate / rate;
        while (static_cast<int>(made.size()) < frames) {
            const double stillWanted = (frames - static_cast<int>(made.size())) * framesToInput * (1.0 + clock.trim());
            const auto count = static_cast<std::size_t>(std::ceil(stillWanted)) + 1;
            input.assign(count, 128);
            resampler.convert(input.data(), count, made);
        }
        made.erase(made.begin(), made.begin() + frames);
        const std::int64_t next = clock.inputBase() + resampler.inputCount();
        const std::int64_t baseBefore = clock.inputBase();
        if (clock.steer({.wallNs = at, .frames = frames, .nextSample = next, .missing = missing,
                         .quiet = next > silentAfter})) {
            resampler.setTrim(clock.trim());
        }
        // As the clock sees it, with the cushion this callback left.
        lag = aimAt(at) - static_cast<double>(next);
        jumped = clock.inputBase() - baseBefore;
        lagAfter = aimAt(at) - static_cast<double>(clock.inputBase() + resampler.inputCount());
        wall += periodNs;
    }

    // Callbacks on schedule for `durationNs`.
    void play(std::int64_t durationNs) {
        const double until = wall + static_cast<double>(durationNs);
        while (wall < until) callback();
    }

    // The card sample that the clock aims to read next at `wallNs`.
    double aimAt(std::int64_t wallNs) const {
        return static_cast<double>(wallNs - originNs - delayNs - clock.cushionNs()) / pc::outputSampleNs;
    }
    std::int64_t now() const { return std::llround(wall); }

    // Up to `spread` either way, the same every run.
    std::int64_t nextJitter(std::int64_t spread) {
        seed = seed * 6364136223846793005u + 1442695040888963407u;
        return static_cast<std::int64_t>((seed >> 33) % static_cast<std::uint64_t>(2 * spread + 1)) - spread;
    }

    int rate;
    int frames;
    double periodNs;
    DeviceClock clock;
    host::CardResampler resampler{pc::outputRate, static_cast<double>(rate)};
    std::vector<float> made;
    std::vector<std::uint8_t> input;
    double wall = 0.0;
    bool started = false;
    std::int64_t resumeFrom = -1;
    std::int64_t silentAfter = never;  // the card is silent after this sample
    std::uint64_t seed = 1;
    // What the last callback saw and did.
    double lag = 0.0;       // card samples its next one was behind the aim
    double lagAfter = 0.0;  // the same after a jump
    std::int64_t jumped = 0;
};


double cushionMs(const Device& device) {
    return static_cast<double>(device.clock.cushionNs()) / ms;
}

// A device on its own crystal, a little fast or slow or right, its
// callbacks on time or not quite: once its rate is measured the trim reads
// the card as fast as the wall clock makes it, and the lag stays put.
struct SpeedCase {
    const char* name;
    double speed;
    int rate;
    int frames;
    std::int64_t jitterNs;
    bool steadyFromTheStart;  // no jump even while the rate is not measured yet
};

class DeviceClockSpeed : public testing::TestWithParam<SpeedCase> {};

TEST_P(DeviceClockSpeed, TheMeasuredRateFollowsTheDeviceAndTheTrimMakesUpForIt) {
    const SpeedCase& c = GetParam();
    Device device(c.speed, c.rate, c.frames);
    int jumpsMeasuring = 0;
    int jumpsMeasured = 0;
    double worstTrim = 0.0;
    double worstLag = 0.0;
    const double wantedTrim = 1.0 / c.speed - 1.0;
    const std::int64_t measuredAt = device.now() + 5 * seconds;
    const std::int64_t end = device.now() + 20 * seconds;
    while (device.now() < end) {
        device.callback(false, c.jitterNs == 0 ? 0 : device.nextJitter(c.jitterNs));
        const bool measured = device.now() >= measuredAt;
        (measured ? jumpsMeasured : jumpsMeasuring) += device.jumped != 0 ? 1 : 0;
        if (!measured) continue;
        worstTrim = std::max(worstTrim, std::abs(device.clock.trim() - wantedTrim));
        worstLag = std::max(worstLag, std::abs(device.clock.heldLag()));
    }
    EXPECT_NEAR(device.clock.measuredRate(), c.rate * c.speed, c.rate * c.speed * 0.0005);
    EXPECT_LT(worstTrim, 0.001);
    EXPECT_LT(worstLag, 0.25 * samplesPerMs);
    EXPECT_EQ(jumpsMeasured, 0);
    if (c.steadyFromTheStart) {
        EXPECT_EQ(jumpsMeasuring, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    DeviceClock, DeviceClockSpeed,
    testing::Values(SpeedCase{"OnTime", 1.0, 48000, 128, 0, true},
                    SpeedCase{"OnTimeWithJitter", 1.0, 48000, 128, 300'000, true},
                    SpeedCase{"OnePerCentFast", 1.01, 48000, 128, 0, false},
                    SpeedCase{"OnePerCentSlowWithJitter", 0.99, 48000, 128, 300'000, false},
                    SpeedCase{"SlowAsTheDummyDriver", 0.95, 48000, 128, 0, false},
                    SpeedCase{"LongBuffersATouchFast", 1.002, 44100, 1024, 0, false}),
    [](const testing::TestParamInfo<SpeedCase>& info) { return info.param.name; });

// Shortfalls move the aim back a step each, but one step a settle time: the
// callbacks just after a shortfall may come short of the same one.
struct ShortfallCase {
    const char* name;
    int every;   // callbacks (of 2.67 ms) from one shortfall to the next
    int count;   // shortfalls
    double cushionMs;
};

class DeviceClockShortfalls : public testing::TestWithParam<ShortfallCase> {};

TEST_P(DeviceClockShortfalls, GrowTheCushionOneStepATenthOfASecondUpToItsMost) {
    const ShortfallCase& c = GetParam();
    Device device;
    device.play(2 * seconds);
    ASSERT_EQ(cushionMs(device), 0.5);
    for (int i = 0; i < c.count; ++i) {
        device.callback(true);
        for (int clean = 1; clean < c.every; ++clean) device.callback();
    }
    EXPECT_EQ(cushionMs(device), c.cushionMs);
}

INSTANTIATE_TEST_SUITE_P(
    DeviceClock, DeviceClockShortfalls,
    testing::Values(ShortfallCase{"One", 1, 1, 1.0},
                    // At 0, 101 and 203 ms.
                    ShortfallCase{"EveryCallbackForAQuarterSecond", 1, 94, 2.0},
                    ShortfallCase{"EveryCallbackForFiveSeconds", 1, 1875, 8.0},
                    ShortfallCase{"FarApart", 57, 4, 2.5},
                    // 61 ms apart: every other one counts.
                    ShortfallCase{"CloseTogether", 23, 10, 3.0}),
    [](const testing::TestParamInfo<ShortfallCase>& info) { return info.param.name; });

// After shortfalls, ten seconds of clean sound take a half step off, down to
// the floor; silence proves nothing and keeps the cushion, and a shortfall
// starts the count again.
struct CleanStretchCase {
    const char* name;
    bool quiet;
    std::int64_t shortfallAt;         // into the stretch, or never
    double cushionMs[5];              // after 9.95, 10.05, 10.15, 15.1 and 120 s
};

class DeviceClockCleanStretch : public testing::TestWithParam<CleanStretchCase> {};

TEST_P(DeviceClockCleanStretch, ShrinksTheCushionToItsFloorOnlyWhileThereIsSound) {
    const CleanStretchCase& c = GetParam();
    Device device;
    device.play(2 * seconds);
    for (int i = 0; i < 4; ++i) {
        device.play(150 * ms);
        device.callback(true);
    }
    ASSERT_EQ(cushionMs(device), 2.5);
    if (c.quiet) device.silentAfter = 0;
    const double start = device.wall;
    bool shortfallDue = c.shortfallAt != never;
    const std::int64_t checks[5] = {9'950 * ms, 10'050 * ms, 10'150 * ms, 15'100 * ms, 120 * seconds};
    for (int i = 0; i < 5; ++i) {
        while (device.wall < start + static_cast<double>(checks[i])) {
            const bool shortfall = shortfallDue && device.wall >= start + static_cast<double>(c.shortfallAt);
            shortfallDue = shortfallDue && !shortfall;
            device.callback(shortfall);
        }
        EXPECT_EQ(cushionMs(device), c.cushionMs[i]) << "after " << checks[i] / ms << " ms";
    }
}

INSTANTIATE_TEST_SUITE_P(
    DeviceClock, DeviceClockCleanStretch,
    testing::Values(CleanStretchCase{"Sound", false, never, {2.5, 2.25, 2.25, 2.25, 0.5}},
                    CleanStretchCase{"Silence", true, never, {2.5, 2.5, 2.5, 2.5, 2.5}},
                    CleanStretchCase{"SoundWithAShortfall", false, 5 * seconds, {3.0, 3.0, 3.0, 2.75, 0.5}},
                    // Too soon after the last step for another, but not clean.
                    CleanStretchCase{"SoundWithAnEarlyShortfall", false, 90 * ms, {2.5, 2.5, 2.25, 2.25, 0.5}}),
    [](const testing::TestParamInfo<CleanStretchCase>& info) { return info.param.name; });

// The server stalls for 50 ms, then asks for what it missed in a rush: the
// first late callback jumps to the aim, the rush is kept from running ahead
// of the machine, and the pitch never moves to make up for any of it.
TEST(DeviceClock, AStalledServerIsCaughtUpByAJumpNotByThePitch) {
    Device device;
    device.play(3 * seconds);
    double onSchedule = device.wall;
    const double stallEnd = onSchedule + 50 * ms;
    device.wall = stallEnd;
    device.callback();
    EXPECT_NEAR(static_cast<double>(device.jumped), 50 * samplesPerMs, 3.0);
    double worstTrim = std::abs(device.clock.trim());
    // The others due meanwhile, a tenth of a millisecond apart.
    onSchedule += device.periodNs;
    for (double at = stallEnd + 0.1 * ms; onSchedule < stallEnd; at += 0.1 * ms, onSchedule += device.periodNs) {
        device.wall = at;
        device.callback();
        EXPECT_GE(device.lagAfter, -static_cast<double>(delayNs) / pc::outputSampleNs) << "at " << at;
        worstTrim = std::max(worstTrim, std::abs(device.clock.trim()));
    }
    device.wall = onSchedule;
    device.play(10 * ms);  // the first back on schedule is still a buffer ahead
    for (int i = 0; i < 750; ++i) {
        device.callback();
        EXPECT_EQ(device.jumped, 0) << "callback " << i << " after the rush";
        worstTrim = std::max(worstTrim, std::abs(device.clock.trim()));
    }
    EXPECT_NEAR(device.lag, 0.0, 2.0);
    EXPECT_LT(worstTrim, 0.001);
}

// The device's callbacks all come later (or sooner) from some moment on:
// it lost time it will not make up. A little is taken up by the pitch; more
// than 1.5 ms, kept for 20 ms, is skipped to the least of it; more than
// 12 ms behind, or ahead of the machine by the whole delay, at once.
struct LostTimeCase {
    const char* name;
    double lostMs;      // < 0: the callbacks come sooner
    double laterMs;     // lost on top of it four callbacks later
    int jumpAt;         // the callback since then that jumps; -1: none
};

class DeviceClockLostTime : public testing::TestWithParam<LostTimeCase> {};

TEST_P(DeviceClockLostTime, IsSkippedOnlyWhenItIsTooMuchForThePitch) {
    const LostTimeCase& c = GetParam();
    Device device;
    device.play(3 * seconds);
    device.wall += c.lostMs * ms;
    const std::int64_t since = device.now();
    double lowest = 1e300;
    double catchUp = 0.0;  // the most the trim read towards the aim
    int jumpedAt = -1;
    for (int i = 0; i < 1500 && jumpedAt < 0; ++i) {
        if (i == 4) device.wall += c.laterMs * ms;
        device.callback();
        lowest = std::min(lowest, device.lag);
        catchUp = std::max(catchUp, c.lostMs > 0 ? device.clock.trim() : -device.clock.trim());
        if (device.jumped == 0) continue;
        jumpedAt = i;
        EXPECT_EQ(device.jumped, std::llround(c.jumpAt == 0 ? device.lag : lowest));
        EXPECT_NEAR(static_cast<double>(device.jumped), c.lostMs * samplesPerMs, 2.0);
        EXPECT_NEAR(device.lagAfter, c.laterMs * samplesPerMs, 2.0);
    }
    EXPECT_EQ(jumpedAt, c.jumpAt);
    if (c.jumpAt > 0) {
        // Each of them was behind since the first, for at least 20 ms.
        EXPECT_GE(device.now() - static_cast<std::int64_t>(device.periodNs) - since, 20 * ms);
        EXPECT_LT(device.now() - 2 * static_cast<std::int64_t>(device.periodNs) - since, 20 * ms);
    }
    if (c.jumpAt < 0) {
        // Four seconds of the pitch, a few per cent at most, took it up.
        EXPECT_NEAR(device.lag, 0.0, 2.0);
        EXPECT_GT(catchUp, 0.002);
    }
}

INSTANTIATE_TEST_SUITE_P(
    DeviceClock, DeviceClockLostTime,
    testing::Values(LostTimeCase{"TwoMillisecondsSooner", -2.0, 0.0, 0},
                    LostTimeCase{"OneMillisecondSooner", -1.0, 0.0, -1},
                    LostTimeCase{"OneMillisecond", 1.0, 0.0, -1},
                    LostTimeCase{"JustUnderTheLimit", 1.4, 0.0, -1},
                    LostTimeCase{"JustOverTheLimit", 1.6, 0.0, 8},
                    LostTimeCase{"EightMilliseconds", 8.0, 0.0, 8},
                    // To the least of it: what was lost later may yet come back.
                    LostTimeCase{"ThreeMillisecondsThenFiveMore", 3.0, 5.0, 6},
                    LostTimeCase{"JustUnderTwelve", 11.9, 0.0, 8},
                    LostTimeCase{"FifteenMilliseconds", 15.0, 0.0, 0}),
    [](const testing::TestParamInfo<LostTimeCase>& info) { return info.param.name; });

// A device woken by a sound that started before its first buffer can: the
// sound is played whole from its start, behind the aim, which is taken at
// the next silence, or after a drum's length when the sound goes on.
struct WakeCase {
    const char* name;
    double resumeMs;        // how far before the first buffer's aim the sound starts; < 0: after it
    bool withResume;        // false: the wake names no sound
    double soundMs;         // how long the sound lasts from there; < 0: it goes on
    bool behind;            // plays from the sound's start
    double catchUpMs;       // how soon after the wake the aim is taken (-1: it was never left)
};

class DeviceClockWake : public testing::TestWithParam<WakeCase> {};

TEST_P(DeviceClockWake, PlaysTheSoundThatWokeItWholeAndCatchesUpLater) {
    const WakeCase& c = GetParam();
    Device device;
    device.play(2 * seconds);
    device.callback(true);  // the cushion that play needed stays for the next
    device.play(500 * ms);
    const std::int64_t cushion = device.clock.cushionNs();
    ASSERT_EQ(cushion, 1'000'000);
    device.wall += 1500 * ms;  // closed meanwhile
    const std::int64_t wokenAt = device.now();
    device.wake();
    const double framesToInput = pc::outputRate / device.rate;
    const auto aimed = static_cast<std::int64_t>(std::floor(device.aimAt(device.now()) - device.frames * framesToInput));
    const std::int64_t soundFrom = aimed - std::llround(c.resumeMs * samplesPerMs);
    if (c.withResume) device.resumeFrom = soundFrom;
    if (c.soundMs >= 0) device.silentAfter = soundFrom + std::llround(c.soundMs * samplesPerMs);

    device.callback();
    EXPECT_EQ(device.clock.cushionNs(), cushion);
    EXPECT_EQ(device.clock.catchingUp(), c.behind);
    EXPECT_EQ(device.clock.inputBase(), c.behind ? soundFrom : aimed);
    std::int64_t caughtUpAt = -1;
    for (int i = 0; i < 375 && caughtUpAt < 0; ++i) {
        device.callback();
        if (device.jumped != 0) caughtUpAt = device.now() - static_cast<std::int64_t>(device.periodNs);
    }
    if (c.catchUpMs < 0) {
        EXPECT_EQ(caughtUpAt, -1);
        return;
    }
    ASSERT_GE(caughtUpAt, 0);
    EXPECT_NEAR(static_cast<double>(caughtUpAt - wokenAt) / ms, c.catchUpMs, 3.0);
    EXPECT_FALSE(device.clock.catchingUp());
    EXPECT_NEAR(device.lagAfter, 0.0, 2.0);
}

INSTANTIATE_TEST_SUITE_P(
    DeviceClock, DeviceClockWake,
    testing::Values(WakeCase{"AShortSound", 30.0, true, 100.0, true, 100.0},
                    WakeCase{"ASoundThatGoesOn", 30.0, true, -1.0, true, 300.0},
                    WakeCase{"ASoundAfterTheAim", -5.0, true, 100.0, false, -1.0},
                    WakeCase{"NoSound", 0.0, false, -1.0, false, -1.0}),
    [](const testing::TestParamInfo<WakeCase>& info) { return info.param.name; });

}  // namespace

// Time the device lost and skipped is not in the frames it handed over: the
// rate it is steered by stays what it was, so the pitch does not move for
// the seconds the rate's window would take to forget it.
struct LostRateCase {
    const char* name;
    double speed;
    double lostMs;
};

class DeviceClockLostRate : public testing::TestWithParam<LostRateCase> {};

TEST_P(DeviceClockLostRate, TheRateAndThePitchStayWhereTheyWere) {
    const LostRateCase& c = GetParam();
    Device device(c.speed);
    device.play(4 * seconds);
    const double wantedTrim = 1.0 / c.speed - 1.0;
    ASSERT_NEAR(device.clock.trim(), wantedTrim, 0.001);
    device.wall += c.lostMs * ms;
    double worstTrim = 0.0;
    int jumps = 0;
    const double until = device.wall + 4.0 * seconds;
    while (device.wall < until) {
        device.callback();
        jumps += device.jumped != 0 ? 1 : 0;
        worstTrim = std::max(worstTrim, std::abs(device.clock.trim() - wantedTrim));
    }
    EXPECT_EQ(jumps, 1);
    EXPECT_LT(worstTrim, 0.001);
    EXPECT_NEAR(device.clock.measuredRate(), 48000 * c.speed, 48000 * c.speed * 0.0005);
}

INSTANTIATE_TEST_SUITE_P(
    DeviceClock, DeviceClockLostRate,
    testing::Values(LostRateCase{"EightMillisecondsSkippedAfterAWhile", 1.0, 8.0},
                    LostRateCase{"FiftyMillisecondsSkippedAtOnce", 1.0, 50.0},
                    LostRateCase{"OnAFastDevice", 1.01, 8.0}),
    [](const testing::TestParamInfo<LostRateCase>& info) { return info.param.name; });

// A wake that names no sound after one that did starts at the aim, even
// while the one before was still behind on purpose.
TEST(DeviceClock, AWakeWithoutASoundIsNotBehindOnPurpose) {
    Device device;
    device.play(2 * seconds);
    device.wake();
    device.resumeFrom = static_cast<std::int64_t>(device.aimAt(device.now())) - std::llround(30 * samplesPerMs);
    device.callback();
    ASSERT_TRUE(device.clock.catchingUp());
    device.play(50 * ms);
    device.wake();
    device.callback();
    EXPECT_FALSE(device.clock.catchingUp());
    EXPECT_NEAR(device.lag, 0.0, 3.0);
}
