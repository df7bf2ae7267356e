/*
 * Keeps recent 8-bit samples in a ring, so that a reader on another thread can copy stretches out
 * by absolute sample position. write stores the bytes first, then publishes the end position and
 * an idle flag together in one atomic word, which read loads before it touches the bytes.
 * Positions count on without wrapping; only the index into the ring wraps.
 */
#include "host/common/card_sample_ring.h"

#include <algorithm>
#include <cstring>

namespace host {

// The capacity must be a power of two, since masking with capacity - 1 stands in for the modulo.
CardSampleRing::CardSampleRing(std::size_t capacity) : bytes(capacity, 128), mask(capacity - 1) {}

void CardSampleRing::write(const std::uint8_t* samples, std::size_t count, bool idleAfter) {
    const std::uint64_t state = published.load(std::memory_order_relaxed);
    const std::uint64_t end = state >> 1;
    // Of a long stretch (silence while the machine slept) only the newest
    // part can still be read; the older samples were played long ago.
    const std::size_t kept = std::min(count, bytes.size() / 2);
    std::uint64_t at = end + (count - kept);
    const std::uint8_t* from = samples + (count - kept);
    for (std::size_t left = kept; left > 0;) {
        const std::size_t index = static_cast<std::size_t>(at) & mask;
        const std::size_t run = std::min(left, bytes.size() - index);
        std::memcpy(bytes.data() + index, from, run);
        at += run;
        from += run;
        left -= run;
    }
    for (std::size_t i = count; i > 0; --i) {
        if (samples[i - 1] != 128) {
            lastSound.store(static_cast<std::int64_t>(end + i - 1), std::memory_order_relaxed);
            break;
        }
    }
    // Release pairs with the acquire in read: whoever sees the new end also sees the bytes. End
    // 100 plus 50 samples, idle, gives 150 * 2 + 1 = 301.
    published.store(((end + count) << 1) | (idleAfter ? 1u : 0u), std::memory_order_release);
}

// With 8 bytes and end 20, reading 8 from 14 gives silence for 14 and 15, stored samples for 16 to
// 19, and 2 missing unless idle.
std::size_t CardSampleRing::read(std::int64_t first, std::size_t count, std::uint8_t* out) const {
    const std::uint64_t state = published.load(std::memory_order_acquire);
    const auto end = static_cast<std::int64_t>(state >> 1);
    const bool idle = (state & 1) != 0;
    // The oldest sample the writer cannot have overwritten yet.
    const std::int64_t oldest = end - static_cast<std::int64_t>(bytes.size() / 2);
    std::size_t missing = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const std::int64_t k = first + static_cast<std::int64_t>(i);
        if (k < end && k >= oldest) {
            out[i] = bytes[static_cast<std::size_t>(k) & mask];
        } else {
            out[i] = 128;
            if (k >= end && !idle) ++missing;
        }
    }
    return missing;
}

}  // namespace host
