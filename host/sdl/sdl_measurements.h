// What a benchmark can ask the SDL host to note while it runs. Only the
// benchmarks hand one in; the run command never does.
#pragma once

#include <cstdint>
#include <vector>

#include "host/sdl/audio_output.h"

namespace host {

struct SdlMeasurements {
    struct Transfer {
        std::int64_t wallNs;         // monotonic clock when the DSP started the transfer
        std::int64_t machineNs;      // machine time then
        std::int64_t tick;           // the PIT tick it fell in
        std::int64_t firstSample;    // the card's output sample it starts at
    };
    struct Publish {
        std::int64_t wallNs;         // monotonic clock when the machine thread handed samples to the ring
        std::int64_t ringEnd;        // card samples made by then
    };
    std::int64_t originNs = 0;
    std::vector<Publish> publishes;       // monotonic clock at machine time 0
    std::vector<Transfer> transfers;
    std::vector<std::int64_t> presents;     // monotonic clock after each present
    std::vector<AudioHandover> handovers;   // monotonic clock of each device callback
    bool audioOpen = false;
    int deviceRate = 0;
    int deviceBufferFrames = 0;
    std::int64_t underruns = 0;
    std::int64_t delayNs = 0;        // how far the device plays the card behind the wall clock
    std::int64_t cushionNs = 0;      // what it kept beyond that at the end
    int callbackPolicy = -1;         // scheduling policy of the callback's thread
    int machinePolicy = -1;          // and of the machine's thread
    double measuredRate = 0.0;       // the device's rate against the wall clock
    std::int64_t wakeNs = 0;         // how long the device's last reopening after a rest took
    std::int64_t maxHandovers = 1 << 20;
};

}  // namespace host
