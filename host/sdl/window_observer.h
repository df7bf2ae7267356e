// What a window run lets a benchmark see while it runs. The run command
// hands in none, and then nothing is noted; an observer keeps what it sees
// itself, made before the run starts, and takes only the hooks it needs.
#pragma once

#include <cstdint>
#include <string>

namespace host {

// What one callback of the sound device did.
struct AudioHandover {
    std::int64_t endSample;  // card samples handed to the device up to this callback
    std::int64_t wallNs;     // when the callback ran
    bool underrun;           // some of its samples had not been made in time
    std::int32_t missing;    // how many card samples it found not made, or changed after it took them
    std::int32_t late;       // of those, how many were changed after an earlier callback took them
    std::int64_t ringEnd;    // card samples made when it read them
    std::int64_t cushionNs;  // the cushion it played with
    bool cameLate;           // it came later than its buffer while the card played
    bool quiet;              // the card is silent from what it handed over on
    std::int32_t frames;     // device frames it handed over
};

struct WindowObserver {
    struct TransferStart {
        std::int64_t wallNs;       // monotonic clock when the DSP started the transfer
        std::int64_t machineNs;    // machine time then
        std::int64_t tick;         // the PIT tick it fell in
        std::int64_t firstSample;  // the card's output sample it starts at
    };
    struct RunEnd {
        bool audioOpen = false;
        int deviceRate = 0;
        int deviceBufferFrames = 0;
        std::int64_t underruns = 0;
        std::int64_t delayNs = 0;    // how far the device plays the card behind the wall clock
        std::int64_t cushionNs = 0;  // what it kept beyond that at the end
        int callbackPolicy = -1;     // scheduling policy of the callback's thread
        int machinePolicy = -1;      // and of the machine's thread
        double measuredRate = 0.0;   // the device's rate against the wall clock
        std::int64_t wakeNs = 0;     // how long the device's last reopening after a rest took
        std::int64_t lateCallbacks = 0;  // callbacks later than their buffer while the card played
        int timesGrown = 0;              // the buffer grown after repeated late ones
        int timesHalved = 0;             // and halved again after a long stretch on time
        std::string driver;              // SDL's audio driver
    };
    // Before the run: the device buffer to play with, kept as it is (0: the host's choice).
    int deviceFrames = 0;

    virtual ~WindowObserver() = default;
    // The monotonic clock at machine time 0.
    virtual void started(std::int64_t /*originNs*/) {}
    virtual void transferStarted(const TransferStart& /*start*/) {}
    // The machine thread handed card samples up to `ringEnd` to the device's ring.
    virtual void published(std::int64_t /*wallNs*/, std::int64_t /*ringEnd*/) {}
    virtual void presented(std::int64_t /*wallNs*/) {}
    // On the sound device's own thread, at every callback: must neither
    // allocate nor lock.
    virtual void handedOver(const AudioHandover& /*handover*/) {}
    virtual void ended(const RunEnd& /*end*/) {}
};

}  // namespace host
