#include "host/sdl/card_sample_ring.h"

#include <algorithm>

namespace host {

CardSampleRing::CardSampleRing(std::size_t capacity) : bytes(capacity), mask(capacity - 1) {
    for (auto& byte : bytes) byte.store(128, std::memory_order_relaxed);
}

void CardSampleRing::write(std::int64_t first, const std::uint8_t* samples, std::size_t count, bool idleAfter) {
    const std::int64_t end = this->end();
    first = std::clamp<std::int64_t>(first, 0, end);
    const std::int64_t newEnd = first + static_cast<std::int64_t>(count);
    // Of a long stretch (silence while the machine slept) only the newest
    // part can still be read; the older samples were played long ago.
    const std::size_t kept = std::min(count, bytes.size() / 2);
    const std::int64_t from = newEnd - static_cast<std::int64_t>(kept);
    const std::int64_t readerAt = taken.load(std::memory_order_acquire);
    std::int64_t changedTaken = 0;
    for (std::int64_t k = from; k < newEnd; ++k) {
        std::atomic<std::uint8_t>& slot = bytes[static_cast<std::size_t>(k) & mask];
        const std::uint8_t value = samples[k - first];
        if (k < end && k < readerAt && slot.load(std::memory_order_relaxed) != value) ++changedTaken;
        slot.store(value, std::memory_order_relaxed);
    }
    if (changedTaken > 0) late.fetch_add(changedTaken, std::memory_order_relaxed);

    std::int64_t sound = lastSound.load(std::memory_order_relaxed);
    // Sound that was only written ahead and is now withdrawn or rewritten
    // may still lie before `first`: keep the claim up to there.
    if (sound >= first) sound = first - 1;
    for (std::size_t i = count; i > 0; --i) {
        if (samples[i - 1] != 128) {
            sound = first + static_cast<std::int64_t>(i) - 1;
            break;
        }
    }
    lastSound.store(sound, std::memory_order_relaxed);
    published.store((static_cast<std::uint64_t>(newEnd) << 1) | (idleAfter ? 1u : 0u), std::memory_order_release);
}

std::size_t CardSampleRing::read(std::int64_t first, std::size_t count, std::uint8_t* out) {
    const std::uint64_t state = published.load(std::memory_order_acquire);
    const auto end = static_cast<std::int64_t>(state >> 1);
    const bool idle = (state & 1) != 0;
    // The oldest sample the writer cannot have overwritten yet.
    const std::int64_t oldest = end - static_cast<std::int64_t>(bytes.size() / 2);
    std::size_t missing = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const std::int64_t k = first + static_cast<std::int64_t>(i);
        if (k < end && k >= oldest) {
            out[i] = bytes[static_cast<std::size_t>(k) & mask].load(std::memory_order_relaxed);
        } else {
            out[i] = 128;
            if (k >= end && !idle) ++missing;
        }
    }
    const std::int64_t readTo = first + static_cast<std::int64_t>(count);
    if (readTo > taken.load(std::memory_order_relaxed)) taken.store(readTo, std::memory_order_release);
    return missing;
}

}  // namespace host
