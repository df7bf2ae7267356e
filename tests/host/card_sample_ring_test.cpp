#include "host/common/card_sample_ring.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes readBack(const host::CardSampleRing& ring, std::int64_t first, std::size_t count, std::size_t& missing) {
    Bytes out(count);
    missing = ring.read(first, count, out.data());
    return out;
}

TEST(CardSampleRing, SamplesAreReadByTheirNumberAndThoseNotMadeYetAreMissing) {
    host::CardSampleRing ring(16);
    const Bytes sound = {10, 20, 30, 40};
    ring.write(sound.data(), sound.size(), false);
    std::size_t missing = 0;
    // Samples 2..5: two made, two not yet while the card still plays.
    EXPECT_EQ(readBack(ring, 2, 4, missing), (Bytes{30, 40, 128, 128}));
    EXPECT_EQ(missing, 2u);
}

TEST(CardSampleRing, BeyondAnIdleCardIsSilenceThatIsNotMissing) {
    host::CardSampleRing ring(16);
    const Bytes tail = {90, 128, 128};
    ring.write(tail.data(), tail.size(), true);
    std::size_t missing = 0;
    EXPECT_EQ(readBack(ring, 1, 5, missing), (Bytes{128, 128, 128, 128, 128}));
    EXPECT_EQ(missing, 0u);
    EXPECT_FALSE(ring.silentFrom(0));  // sample 0 is sound
    EXPECT_TRUE(ring.silentFrom(1));
    // A new transfer: no longer idle, so what is not made yet is missing again.
    const Bytes more = {128, 77};
    ring.write(more.data(), more.size(), false);
    EXPECT_FALSE(ring.silentFrom(3));
    EXPECT_EQ(readBack(ring, 3, 3, missing), (Bytes{128, 77, 128}));
    EXPECT_EQ(missing, 1u);
}

TEST(CardSampleRing, AFullStretchKeepsItsNewestHalfAndCountsEverySample) {
    host::CardSampleRing ring(16);
    Bytes stretch(40);
    for (std::size_t i = 0; i < stretch.size(); ++i) stretch[i] = static_cast<std::uint8_t>(i);
    ring.write(stretch.data(), stretch.size(), false);
    EXPECT_EQ(ring.end(), 40);
    std::size_t missing = 0;
    // The newest eight are there; older ones were overwritten and read as silence, not as missing.
    EXPECT_EQ(readBack(ring, 30, 10, missing), (Bytes{128, 128, 32, 33, 34, 35, 36, 37, 38, 39}));
    EXPECT_EQ(missing, 0u);
}

}  // namespace
