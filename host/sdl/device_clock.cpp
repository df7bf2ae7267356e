#include "host/sdl/device_clock.h"

#include <algorithm>
#include <cmath>

#include "pc/machine_types.h"
#include "pc/sound_blaster.h"

namespace host {
namespace {

constexpr double lagWindowSeconds = 0.1;
// What is left of the lag is taken up over about this long, the pitch
// moving by three per cent at most (half a semitone).
constexpr double lagSeconds = 0.5;
constexpr double maxCorrection = 0.03;
// The cushion beyond the delay: a step at each shortfall, shrinking again
// after a clean stretch, so a quiet machine keeps the latency low and a
// busy one stops clicking.
constexpr std::int64_t cushionStepNs = 500'000;
constexpr std::int64_t maxCushionNs = 8'000'000;
// Never less: a wake-up of the machine thread on a loaded machine.
constexpr std::int64_t minCushionNs = 500'000;
constexpr double cleanSecondsToShrink = 10.0;
constexpr std::int64_t cushionSettleNs = 100'000'000;
// Further behind than this the callback jumps to where it should be; while
// the card is silent, from this far either way.
constexpr double behindJumpSeconds = 0.012;
constexpr double quietJumpSeconds = 0.0005;
// Every callback this far behind for this long: the device lost time (a
// stalled server), which the pitch would take a quarter of a second or
// more to make up, every sound late meanwhile. Skipped at once instead;
// a server that catches up by itself (a burst of callbacks) is not
// behind that long.
constexpr double stayedBehindSeconds = 0.0015;
constexpr std::int64_t stayedBehindForNs = 20'000'000;
// Behind on purpose after a wake for at most a drum's length.
constexpr std::int64_t catchUpNs = 300'000'000;
// The callbacks of a stream's first half second come in a burst that fills
// the server's buffer: they say nothing of the device's rate.
constexpr std::int64_t rateMarkNs = 500'000'000;
// The measured rate is believed this far from the nominal one: SDL's dummy
// driver runs some per cent slow.
constexpr double slowestRate = 0.9;
constexpr double fastestRate = 1.1;

}  // namespace

DeviceClock::DeviceClock(int deviceRate, std::int64_t delayNs) : rate(deviceRate), delay(delayNs) {}

void DeviceClock::start(std::int64_t originNs) {
    origin = originNs;
    openedAt = originNs;
    rateFrom = originNs;
}

void DeviceClock::restart(std::int64_t openedNs) {
    windowLowest = 1e300;
    windowFrames = 0;
    lagHeld = 0.0;
    behindSince = 0;
    behindOnPurpose = false;
    rateMarks = 0;
    framesHanded = 0;
    measured = 0.0;
    resamplerTrim = 0.0;
    openedAt = openedNs;
    rateFrom = openedNs;
}

double DeviceClock::aimAt(std::int64_t wallNs) const {
    return static_cast<double>(wallNs - origin - delay - cushion) / pc::outputSampleNs;
}

std::int64_t DeviceClock::begin(std::int64_t wallNs, int frames, std::int64_t resumeFrom) {
    // The first buffer ends at the sample of machine time now - delay - cushion.
    const double framesToInput = pc::outputRate / rate;
    base = static_cast<std::int64_t>(std::floor(aimAt(wallNs) - frames * framesToInput));
    if (resumeFrom >= 0 && resumeFrom < base) {
        base = resumeFrom;
        behindOnPurpose = true;
    }
    return base;
}

bool DeviceClock::steer(const Callback& callback) {
    framesHanded += callback.frames;
    stepCushion(callback);
    // How far the samples handed over lag behind the ones of machine time
    // now - delay - cushion. Callbacks come with jitter; the smallest lag
    // of each window is what must not go below zero, so that is what is
    // held at zero.
    const double lag = aimAt(callback.wallNs) - static_cast<double>(callback.nextSample);
    if (jumpedOrWaiting(callback, lag)) return false;
    holdLag(callback, lag);
    const double deviceRate = measureRate(callback.wallNs);
    // A proportional hold of what lag is left, on top of the measured rate.
    const double correction =
        std::clamp(2.0 * lagHeld / (pc::outputRate * lagSeconds), -maxCorrection, maxCorrection);
    resamplerTrim = rate / deviceRate * (1.0 + correction) - 1.0;
    return true;
}

void DeviceClock::stepCushion(const Callback& callback) {
    // A callback that found samples missing moves the aim back by a step
    // (the device asks in bursts that the machine thread cannot be ahead
    // of); a long clean run of sound takes a half step off again. Silence
    // of an idle card cannot come short, so it proves nothing: a pause
    // keeps the cushion the play before it needed.
    // One step a shortfall, not one a callback: the aim moves back slowly
    // (by the pitch's three per cent), so the next callbacks may still
    // come short of the same one.
    if (callback.missing && callback.wallNs - lastCushionStep >= cushionSettleNs) {
        cushion = std::min(cushion + cushionStepNs, maxCushionNs);
        cleanFrames = 0;
        lastCushionStep = callback.wallNs;
    } else if (callback.missing) {
        cleanFrames = 0;
    } else if (!callback.quiet && (cleanFrames += callback.frames) >= rate * cleanSecondsToShrink) {
        cushion = std::max<std::int64_t>(cushion - cushionStepNs / 2, minCushionNs);
        cleanFrames = 0;
    }
}

bool DeviceClock::jumpedOrWaiting(const Callback& callback, double lag) {
    const std::int64_t now = callback.wallNs;
    // Behind on purpose after a wake: the sound plays on and the aim is
    // taken at its end, in silence, or after a drum's length when the
    // sounds go on (then as after any stall).
    if (behindOnPurpose && callback.quiet) {
        behindOnPurpose = false;
        jump(lag);
        return true;
    }
    if (behindOnPurpose && now - openedAt < catchUpNs) return true;
    behindOnPurpose = false;
    // Far behind (the device stalled, then asks in a rush; catching up by
    // the pitch would keep every sound late for a second or more), or ahead
    // of the machine by a whole delay (every sample read would be missing):
    // to the aim at once.
    if (lag > behindJumpSeconds * pc::outputRate || lag < -static_cast<double>(delay) / pc::outputSampleNs) {
        jump(lag);
        restartRateMarks(now);
        return true;
    }
    if (lag <= stayedBehindSeconds * pc::outputRate) {
        behindSince = 0;
        return false;
    }
    if (behindSince == 0) {
        behindSince = now;
        behindLowest = lag;
    }
    behindLowest = std::min(behindLowest, lag);
    if (now - behindSince < stayedBehindForNs) return false;
    jump(behindLowest);
    restartRateMarks(now);
    return true;
}

void DeviceClock::restartRateMarks(std::int64_t now) {
    // Time the device lost is not in the frames it handed over: a window
    // across it would read the device as slow for its two seconds. The
    // rate measured before stays in use until a window after it is full.
    // Jumps before the first measure come of the nominal rate's error.
    if (measured == 0.0) return;
    rateMarks = 0;
    framesHanded = 0;
    rateFrom = now;
}

void DeviceClock::holdLag(const Callback& callback, double lag) {
    windowLowest = std::min(windowLowest, lag);
    windowFrames += callback.frames;
    if (windowFrames < rate * lagWindowSeconds) return;
    lagHeld = windowLowest;
    windowLowest = 1e300;
    windowFrames = 0;
    // While the card is silent a jump is not heard: the aim is taken at once.
    if (std::abs(lagHeld) > quietJumpSeconds * pc::outputRate && callback.quiet) jump(lagHeld);
}

double DeviceClock::measureRate(std::int64_t now) {
    if (now - rateFrom >= rateMarkNs &&
        (rateMarks == 0 || now - markWall[(rateMarks - 1) % rateMarkCount] >= rateMarkNs)) {
        markWall[rateMarks % rateMarkCount] = now;
        markFrames[rateMarks % rateMarkCount] = framesHanded;
        ++rateMarks;
    }
    if (rateMarks < 3) return measured > 0.0 ? measured : rate;
    const std::size_t oldest = rateMarks > rateMarkCount ? rateMarks % rateMarkCount : 0;
    const std::size_t newest = (rateMarks - 1) % rateMarkCount;
    const double seconds = static_cast<double>(markWall[newest] - markWall[oldest]) / 1e9;
    const double counted = static_cast<double>(markFrames[newest] - markFrames[oldest]) / seconds;
    measured = std::clamp(counted, rate * slowestRate, rate * fastestRate);
    return measured;
}

void DeviceClock::jump(double lag) {
    base += static_cast<std::int64_t>(std::llround(lag));
    behindSince = 0;
    lagHeld = 0.0;
    windowLowest = 1e300;
    windowFrames = 0;
}

}  // namespace host
