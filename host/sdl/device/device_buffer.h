// How large a buffer the sound device is opened with, and when it grows.
//
// Every callback is a wake of SDL's thread and of the server, and a
// callback that comes later than its buffer lets the server play silence.
// A short buffer is quick to answer a key, a long one rides out a busy
// machine: the buffer is chosen by the server and by whether the callback's
// thread runs in real time, and grows (the device opened again, between
// sounds) when callbacks keep coming late.
#pragma once

#include <cstdint>
#include <string>

namespace host {

// SDL's driver for the sound server that runs, where SDL_AUDIODRIVER names
// none: "pipewire" where PipeWire's socket is in XDG_RUNTIME_DIR, else ""
// (SDL's own order, PulseAudio first).
std::string serverDriver(const char* runtimeDir);

// Device frames a buffer at 48 kHz for `driver` (SDL's name), the callback
// in real time or not.
int bufferFramesFor(const std::string& driver, bool realTime);
// The next size up, or `frames` when it is the largest.
int grownFrames(int frames);
// While the card is idle and the device cannot be closed: few wakes.
constexpr int idleBufferFrames = 4096;  // 85 ms

// The callbacks of one stream: a callback later than its buffer plus a
// margin (a quarter of it, 2 ms at least), while the card plays, let the
// server run dry, heard as a gap.
struct LateCallbacks {
    explicit LateCallbacks(std::int64_t bufferNs = 0) : bufferNs(bufferNs) {}

    // A callback at `wallNs`; `loud` when what the one before handed over
    // was sound. True when it came late.
    bool note(std::int64_t wallNs, bool loud);
    // Late ones came repeatedly: a larger buffer would ride them out.
    bool wantsLarger() const { return recent >= lateToGrow; }
    // And the time to reopen for it: the card is silent now (a reopening
    // is a gap of its own), or it never was for a while since.
    bool growNow(std::int64_t wallNs, bool quiet) const {
        return wantsLarger() && (quiet || wallNs - wantedAt >= growAnywayNs);
    }
    std::int64_t count() const { return total; }

    static constexpr int lateToGrow = 3;
    static constexpr std::int64_t growWindowNs = 10'000'000'000;
    static constexpr std::int64_t growAnywayNs = 2'000'000'000;

private:
    std::int64_t bufferNs;
    std::int64_t last = 0;
    std::int64_t total = 0;
    int recent = 0;               // late ones within the window
    std::int64_t windowFrom = 0;
    std::int64_t wantedAt = 0;    // when the last of them came
};

}  // namespace host
