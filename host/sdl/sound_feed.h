// The card's sound on its way to the device: what the machine thread made,
// and what the card will go on to play if the program leaves it alone,
// goes into the ring the device's callback reads.
//
// Writing ahead is what lets the machine thread sleep while the card
// plays: it wakes for the program (its ticks, its keys), and for the sound
// only when what was written ahead runs low. Whatever the program does to
// the card meanwhile is made for real when it does it, and written over
// what was written ahead, before the device gets there. Once the card is
// idle the callback makes the silence itself.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/sdl/audio_output.h"
#include "host/sdl/card_sample_ring.h"
#include "host/sdl/real_time_link.h"
#include "pc/machine.h"

namespace host {

struct SoundFeed {
    // False (and silent from then on) when no device opened.
    bool open(std::string& problem) {
        idleSince = steadyNs();
        return audio.open(ring, problem);
    }

    // `made`: the card's samples made since the last call; `ahead`: the
    // ones it goes on to make if left alone, `idleAfter` when no transfer
    // runs after them. `steadyNowNs` is the monotonic clock. A card idle
    // for `restAfterNs` lets the device rest; the next transfer, whose first
    // sample is `soundFrom`, wakes it.
    void publish(const std::vector<std::uint8_t>& made, const std::vector<std::uint8_t>& ahead, bool idleAfter,
                 std::int64_t soundFrom, std::int64_t steadyNowNs);

    // The machine time at which the machine thread must next wake to write
    // further ahead, INT64_MAX when it need not.
    std::int64_t nextWake() const;

    CardSampleRing ring;
    SdlAudio audio;
    // How far ahead of machine time to write, and how much of it may be
    // left when the thread wakes to write on.
    std::int64_t aheadNs = 100'000'000;
    std::int64_t refillNs = 20'000'000;
    std::int64_t restAfterNs = 3'000'000'000;

private:
    std::vector<std::uint8_t> joined;
    std::int64_t madeEnd = 0;  // samples made for real
    std::int64_t writtenEnd = 0;
    bool idle = true;
    std::int64_t idleSince = 0;
};

}  // namespace host
