#include "host/web/page_sound_feed.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

#include "host/realtime/card_preview.h"
#include "host/web/page_bridge.h"

namespace host {

void PageSoundFeed::feed(const pc::Machine& pc, const std::vector<std::uint8_t>& made, std::int64_t wallNs,
                         bool programRan) {
    if (!resampler) {
        rate = pageAudioRate();
        if (rate <= 0) {
            samplesBefore += std::ssize(made);
            return;
        }
        resampler.emplace(pc::outputRate, rate);
    }
    const std::int64_t from = resampler->outputCount();
    frames.clear();
    resampler->convert(made.data(), made.size(), frames);
    const bool sounding = pc.card.transfer.active;
    // Idle since the last feed, which wrote the silence after the sound.
    if (!sounding && !sounded) return;
    if (!programRan && sounding == sounded && pc.now() < nextWake()) return;
    sounded = sounding;

    place(resampler->outputCount(), wallNs);
    bool idleAfter = true;
    const std::vector<std::uint8_t> ahead = previewCard(pc, pc.now() + aheadNs, idleAfter);
    CardResampler going = *resampler;
    going.convert(ahead.data(), ahead.size(), frames);
    pageWriteAudio(from + offset, frames.data(), frames.size());
    writtenEnd = from + offset + std::ssize(frames);
    aheadUntil = pc.now() + aheadNs;
    idleAhead = idleAfter;
    if (observer) giveMarks(from + std::ssize(frames));
}

// Where the worklet plays against where machine time is.
void PageSoundFeed::place(std::int64_t nowFrame, std::int64_t wallNs) {
    const std::int64_t read = pageAudioRead();
    const std::int64_t lead = framesOf(leadNs);
    const std::int64_t off = nowFrame + offset - lead - read;  // > 0: the worklet is further behind than the lead
    if (writtenEnd < 0 || read >= writtenEnd || std::abs(off) > framesOf(jumpNs)) {
        offset -= off;
        nextTrim = wallNs + 250'000'000;
        resampler->setTrim(0);
        return;
    }
    // The machine follows performance.now(), the worklet the sound card's
    // clock: a small trim keeps the lead.
    if (wallNs < nextTrim) return;
    nextTrim = wallNs + 250'000'000;
    resampler->setTrim(std::clamp(0.002 * static_cast<double>(off) / static_cast<double>(lead), -0.003, 0.003));
}

void PageSoundFeed::transferStarted(std::int64_t sample) {
    if (!resampler || !observer) return;
    const std::int64_t frame = resampler->frameOfSample(sample - samplesBefore);
    observer->transferStarted(frame);
    pendingMarks.push_back(frame);
}

// Where the transfers' first frames went in the worklet's ring.
void PageSoundFeed::giveMarks(std::int64_t writtenTo) {
    std::erase_if(pendingMarks, [&](std::int64_t frame) {
        if (frame >= writtenTo) return false;
        observer->frameGiven(frame, frame + offset);
        return true;
    });
}

std::int64_t PageSoundFeed::nextWake() const {
    if (!resampler || idleAhead) return std::numeric_limits<std::int64_t>::max();
    return aheadUntil - refillNs;
}

}  // namespace host
