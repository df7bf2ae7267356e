#include "host/web/page_sound_feed.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <optional>
#include <utility>

#include "host/realtime/card_preview.h"
#include "host/web/page_bridge.h"

namespace host {
namespace {

// The bytes the card's DMA channel gives next, `count` at most: read
// through a copy of the controller, which is left as it was.
std::vector<std::uint8_t> dmaBytesAhead(const pc::Machine& pc, std::int64_t count) {
    pc::Dma8237 controller = pc.dma;
    std::vector<std::uint8_t> bytes;
    for (std::int64_t i = 0; i < count; ++i) {
        const std::optional<std::uint8_t> byte = controller.deviceRead(pc.card.dmaChannel & 3);
        if (!byte) break;
        bytes.push_back(*byte);
    }
    return bytes;
}

}  // namespace

void PageSoundFeed::portAccessed(std::uint16_t port, const pc::Machine& pc) {
    const bool card = port >= pc.card.base && port < pc.card.base + 0x10;
    const bool dma = port < 0x10 || (port >= 0x80 && port < 0x90);
    if (card || dma) cardTouched = true;
}

// Whether the card can go on only as written ahead: neither it nor its DMA
// channel was touched since, and the bytes the channel gives next are
// those it would have given then.
bool PageSoundFeed::untouched(const pc::Machine& pc) const {
    const pc::DmaChannel& channel = pc.dma.channels[pc.card.dmaChannel & 3];
    if (cardTouched || channel.autoInit()) return false;
    const std::int64_t taken = dmaLeft - (std::int64_t{channel.currentCount} + 1);
    if (taken < 0 || taken > std::ssize(dmaAhead)) return false;
    const std::vector<std::uint8_t> now = dmaBytesAhead(pc, std::ssize(dmaAhead) - taken);
    return std::equal(now.begin(), now.end(), dmaAhead.begin() + taken);
}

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
    const bool madeAsAhead = takeWrittenAhead(made);
    const bool sounding = cardSounds(pc);
    // Idle since the last feed, which wrote the silence after the sound.
    if (!sounding && !sounded) return;
    if (!programRan && sounding == sounded && pc.now() < nextWake()) return;
    sounded = sounding;
    // Written further ahead at a tick when it would run low before the
    // next one, rather than woken for between ticks.
    const bool due = std::max(pc.now(), pc::Machine::tickTime(pc.ticksSinceStart() + 1)) >= nextWake();
    // The program ran but left the card alone: the ring holds it already.
    const bool standing = !due && madeAsAhead && pageAudioRead() < writtenEnd;
    if (standing && untouched(pc)) return;

    bool idleAfter = true;
    std::vector<std::uint8_t> ahead = previewCard(pc, pc.now() + aheadNs, idleAfter);
    if (standing && goesOnAsWritten(ahead)) return;

    place(resampler->outputCount(), wallNs);
    CardResampler going = *resampler;
    going.convert(ahead.data(), ahead.size(), frames);
    pageWriteAudio(from + offset, frames.data(), frames.size());
    writtenEnd = from + offset + std::ssize(frames);
    aheadUntil = pc.now() + aheadNs;
    idleAhead = idleAfter;
    writtenAhead = std::move(ahead);
    cardTouched = false;
    dmaLeft = std::int64_t{pc.dma.channels[pc.card.dmaChannel & 3].currentCount} + 1;
    dmaAhead = dmaBytesAhead(pc, aheadNs / 1000 / std::max<std::int64_t>(pc.card.transfer.periodUs, 1) + 2);
    if (observer) giveMarks(from + std::ssize(frames));
}

// Whether the card made what was written ahead; what it made is then no
// longer ahead. Once it made anything else, nothing written ahead is known.
bool PageSoundFeed::takeWrittenAhead(const std::vector<std::uint8_t>& made) {
    const auto size = std::ssize(made);
    if (size > std::ssize(writtenAhead) || !std::equal(made.begin(), made.end(), writtenAhead.begin())) {
        writtenAhead.clear();
        return false;
    }
    writtenAhead.erase(writtenAhead.begin(), writtenAhead.begin() + size);
    return true;
}

// Whether what the card goes on to play is what was written ahead, as far
// as that went.
bool PageSoundFeed::goesOnAsWritten(const std::vector<std::uint8_t>& ahead) const {
    if (writtenAhead.empty()) return false;
    const auto same = std::min(std::ssize(ahead), std::ssize(writtenAhead));
    return std::equal(ahead.begin(), ahead.begin() + same, writtenAhead.begin());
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
    // Idle, or waiting for its DMA channel: only the program changes that.
    if (!resampler || idleAhead || !sounded) return std::numeric_limits<std::int64_t>::max();
    return aheadUntil - refillNs;
}

}  // namespace host
