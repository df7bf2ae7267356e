#include "host/sdl/card_sample_ring.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes readBack(host::CardSampleRing& ring, std::int64_t first, std::size_t count, std::size_t& missing) {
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

// What was written ahead is overwritten by what the card made for real, and
// a rewrite that ends sooner withdraws the rest.
TEST(CardSampleRing, ARewriteReplacesWhatWasWrittenAheadAndWithdrawsTheRest) {
    host::CardSampleRing ring(16);
    const Bytes ahead{10, 11, 12, 13, 14, 15};
    ring.write(ahead.data(), ahead.size(), false);
    const Bytes real{10, 11, 99};
    ring.write(0, real.data(), real.size(), false);
    EXPECT_EQ(ring.end(), 3);
    std::size_t missing = 0;
    EXPECT_EQ(readBack(ring, 0, 5, missing), (Bytes{10, 11, 99, 128, 128}));
    EXPECT_EQ(missing, 2u);
    EXPECT_EQ(ring.lateSamples(), 0) << "nothing the reader had taken changed";
}

// Sound written ahead and then withdrawn by an idle card leaves no claim of
// sound behind it: the reader may make the silence itself again.
TEST(CardSampleRing, WithdrawnSoundLeavesTheCardSilent) {
    host::CardSampleRing ring(16);
    const Bytes ahead{128, 128, 90, 91};
    ring.write(ahead.data(), ahead.size(), false);
    ring.write(1, nullptr, 0, true);
    EXPECT_TRUE(ring.silentFrom(1));
    std::size_t missing = 0;
    EXPECT_EQ(readBack(ring, 0, 4, missing), (Bytes{128, 128, 128, 128}));
    EXPECT_EQ(missing, 0u);
}

// Only samples the reader had already taken, and that the rewrite changes,
// count as late.
TEST(CardSampleRing, ARewriteOfSamplesAlreadyTakenIsCountedLate) {
    host::CardSampleRing ring(16);
    const Bytes ahead{1, 2, 3, 4, 5, 6};
    ring.write(ahead.data(), ahead.size(), false);
    std::size_t missing = 0;
    readBack(ring, 0, 4, missing);
    const Bytes real{1, 2, 30, 40, 50, 60};
    ring.write(0, real.data(), real.size(), false);
    EXPECT_EQ(ring.lateSamples(), 2) << "samples 2 and 3 were taken and changed; 4 and 5 were not taken";
    EXPECT_EQ(readBack(ring, 2, 4, missing), (Bytes{30, 40, 50, 60}));
}

}  // namespace
