#include "host/sdl/sound_feed.h"

namespace host {

void SoundFeed::publish(const std::vector<std::uint8_t>& samples, bool idleAfter, std::int64_t soundFrom,
                        std::int64_t steadyNowNs) {
    if (!audio.isOpen()) return;
    if (!samples.empty() || idleAfter != idle) ring.write(samples.data(), samples.size(), idleAfter);
    if (idleAfter && !idle) idleSince = steadyNowNs;
    idle = idleAfter;
    lastPublish = steadyNowNs;
    if (!idle && audio.resting()) audio.wake(soundFrom);
    else if (idle && !audio.resting() && steadyNowNs - idleSince >= restAfterNs) audio.rest();
}

std::int64_t SoundFeed::nextWake() const {
    if (!audio.isOpen() || idle) return INT64_MAX;
    const std::int64_t period = audio.bufferNs();
    const std::int64_t last = audio.lastHandoverNs();
    // Before the device's first buffer: a millisecond at a time.
    if (last == 0 || period <= 0) return lastPublish + 1'000'000;
    // The first buffer not yet fed for: callbacks come a period apart, and
    // one that is late still finds what the last wake published.
    std::int64_t due = last + period;
    if (due - leadNs <= lastPublish) due += ((lastPublish - (due - leadNs)) / period + 1) * period;
    return due - leadNs;
}

}  // namespace host
