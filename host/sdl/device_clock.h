// The sound device's clock against the wall clock the machine follows:
// where each of the device's buffers starts among the card's samples, and
// how fast the resampler reads them.
//
// The card is played `delay` behind the wall clock: the last sample handed
// over at wall time c is the one of machine time c - delay - cushion
// (machine time follows the wall clock), so every sample reaches the device
// the same short time after it was made, however the device's buffer lines
// up with the machine's work. The delay covers the time the machine thread
// takes to write what the program did to the card over what was written
// ahead; the cushion on top of it grows by a step when samples were missing
// or written over too late, and shrinks again after a clean stretch.
//
// The device follows its own crystal: its rate is measured against the wall
// clock over the last seconds and the resampling ratio follows that figure,
// with a slow correction of what is left, so that the pitch stays steady.
// Time the device loses (a stalled server) or gains is not made up by the
// pitch: the input jumps to where it should be.
//
// Arithmetic on the times and counts it is told, nothing else: once the
// device runs, only the device's callback calls it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace host {

struct DeviceClock {
    // What one callback did.
    struct Callback {
        std::int64_t wallNs = 0;      // when it ran, on the monotonic clock
        std::int64_t frames = 0;      // device frames it handed over
        std::int64_t nextSample = 0;  // the card sample to read next: inputBase() + what the resampler took
        bool missing = false;         // some samples had not been made in time, or changed after it took them
        bool quiet = false;           // the card is silent from nextSample on
    };

    DeviceClock() = default;
    // A device at `rate` frames a second, the card played `delayNs` behind the wall clock.
    DeviceClock(int rate, std::int64_t delayNs);

    // Machine time 0 on the monotonic clock; the stream starts with it.
    void start(std::int64_t originNs);
    // The device was opened again at `openedNs`, a new stream: steering
    // starts over, the cushion that the play before needed is kept.
    void restart(std::int64_t openedNs);

    // The stream's first callback at `wallNs`, wanting `frames`: the card
    // sample its buffer starts at. `resumeFrom` (-1: none), when earlier,
    // is played from instead, the aim taken at the next silence or after a
    // drum's length.
    std::int64_t begin(std::int64_t wallNs, int frames, std::int64_t resumeFrom);
    // After every callback. True when trim() was worked out anew, for the
    // resampler to take; not when the callback jumped or waits to catch up.
    [[nodiscard]] bool steer(const Callback& callback);

    // Card sample of the resampler's input 0; moves only at a jump.
    std::int64_t inputBase() const { return base; }
    // The resampler's trim: > 0 reads the card faster than nominal.
    double trim() const { return resamplerTrim; }
    std::int64_t cushionNs() const { return cushion; }
    // A new stream beside the one that played: the cushion that one needed.
    void keepCushion(std::int64_t ns) { cushion = ns; }
    std::int64_t delayNs() const { return delay; }
    // The device's rate against the wall clock, 0 until measured.
    double measuredRate() const { return measured; }
    // Card samples the handovers are behind their aim, as steered on.
    double heldLag() const { return lagHeld; }
    // Behind on purpose since a wake.
    bool catchingUp() const { return behindOnPurpose; }

private:
    double aimAt(std::int64_t wallNs) const;
    void stepCushion(const Callback& callback);
    bool jumpedOrWaiting(const Callback& callback, double lag);
    void holdLag(const Callback& callback, double lag);
    // The device's rate to steer by: the nominal one until measured.
    double measureRate(std::int64_t wallNs);
    void restartRateMarks(std::int64_t wallNs);
    void jump(double lag);

    int rate = 0;
    std::int64_t delay = 0;
    std::int64_t origin = 0;
    std::int64_t openedAt = 0;
    std::int64_t base = 0;
    bool behindOnPurpose = false;
    // The lowest lag of the current window, and the figure steered on.
    double windowLowest = 1e300;
    std::int64_t windowFrames = 0;
    double lagHeld = 0.0;
    // Since when every callback was far behind its aim (0: the last was not), and the least of it.
    std::int64_t behindSince = 0;
    double behindLowest = 0.0;
    // The frames handed over, noted every half second for the device's rate
    // over the last two seconds.
    static constexpr std::size_t rateMarkCount = 5;
    std::int64_t markWall[rateMarkCount] = {};
    std::int64_t markFrames[rateMarkCount] = {};
    std::size_t rateMarks = 0;
    std::int64_t framesHanded = 0;
    std::int64_t rateFrom = 0;  // the window's first mark no sooner than half a second after this
    double measured = 0.0;
    double resamplerTrim = 0.0;
    // Until the first shortfall says otherwise, what a busy machine needs.
    std::int64_t cushion = 500'000;
    std::int64_t cleanFrames = 0;
    std::int64_t lastCushionStep = 0;
};

}  // namespace host
