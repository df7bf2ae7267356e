// The card's sound on its way to the device: what the machine thread made
// goes into the ring the device's callback reads, and the thread is told
// when to wake so that the callback finds its samples made.
//
// While the card plays, the machine thread wakes `leadNs` before each
// device buffer is due; once the card is idle the callback makes the
// silence itself and the thread need not wake for sound at all.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/common/card_sample_ring.h"
#include "host/sdl/audio_output.h"
#include "host/sdl/real_time_link.h"

namespace host {

struct SoundFeed {
    // False (and silent from then on) when no device opened.
    bool open(std::string& problem) {
        idleSince = steadyNs();
        return audio.open(ring, problem);
    }

    // The card's samples made since the last call; `idleAfter` when no
    // transfer runs after them. `steadyNowNs` is the monotonic clock.
    // A card idle for `restAfterNs` lets the device rest; the next transfer,
    // whose first sample is `soundFrom`, wakes it.
    void publish(const std::vector<std::uint8_t>& samples, bool idleAfter, std::int64_t soundFrom,
                 std::int64_t steadyNowNs);

    // The monotonic clock at which the machine thread must next wake for
    // the device, INT64_MAX when it need not.
    std::int64_t nextWake() const;
    // True while a wake for the device is coming within `ns` of `steadyNowNs`.
    bool wakeWithin(std::int64_t steadyNowNs, std::int64_t ns) const { return nextWake() - steadyNowNs < ns; }

    CardSampleRing ring;
    SdlAudio audio;
    std::int64_t leadNs = 1'000'000;
    std::int64_t restAfterNs = 3'000'000'000;

private:
    bool idle = true;
    std::int64_t lastPublish = 0;
    std::int64_t idleSince = 0;
};

}  // namespace host
