/*
 * Each call writes the samples made, and after them the predicted ones, into the ring from where
 * the made ones last ended, so real samples replace earlier predictions.
 */
#include "host/sdl/sound_feed.h"

#include "pc/sound_blaster.h"

namespace host {

void SoundFeed::publish(const std::vector<std::uint8_t>& made, const std::vector<std::uint8_t>& ahead,
                        bool idleAfter, std::int64_t soundFrom, std::int64_t steadyNowNs) {
    if (!audio.isOpen()) return;
    // With both lists empty, a write is still needed while writtenEnd is past madeEnd: samples
    // predicted earlier no longer hold.
    if (!made.empty() || !ahead.empty() || idleAfter != idle || writtenEnd > madeEnd) {
        joined.assign(made.begin(), made.end());
        joined.insert(joined.end(), ahead.begin(), ahead.end());
        ring.write(madeEnd, joined.data(), joined.size(), idleAfter);
    }
    madeEnd += static_cast<std::int64_t>(made.size());
    writtenEnd = madeEnd + static_cast<std::int64_t>(ahead.size());
    if (idleAfter && !idle) idleSince = steadyNowNs;
    idle = idleAfter;
    audio.settle();
    if (audio.wantsOtherBuffer()) audio.changeBuffer();
    if (!idle && audio.resting()) audio.wake(soundFrom);
    else if (idle && !audio.resting() && steadyNowNs - idleSince >= restAfterNs) audio.rest();
}

std::int64_t SoundFeed::nextWake() const {
    if (!audio.isOpen() || idle) return INT64_MAX;
    // Sample count times sample length is the machine time at which the written samples end.
    return writtenEnd * pc::outputSampleNs - refillNs;
}

}  // namespace host
