/*
 * Checks how card samples become float frames at the device's rate. The tests feed bytes to
 * convert, which appends frames to a vector, and compare counts and values with figures worked out
 * by hand. The resampler carries its position from one call to the next, so frame numbers run on
 * across pieces and across a change of trim.
 */
#include "host/realtime/card_resampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "pc/machine.h"

namespace {

using host::CardResampler;

// Steps of 7 wrap at 256, so 252 is followed by 3; such jumps make a frame taken from the wrong
// neighbours show up.
std::vector<std::uint8_t> ramp(std::size_t count) {
    std::vector<std::uint8_t> samples(count);
    for (std::size_t i = 0; i < count; ++i) samples[i] = static_cast<std::uint8_t>((i * 7) % 256);
    return samples;
}

TEST(CardResampler, PiecesGiveTheSameFramesAsOneWhole) {
    // The host feeds a millisecond at a time; nothing may depend on where
    // the pieces end.
    const std::vector<std::uint8_t> input = ramp(5000);
    CardResampler whole(pc::outputRate, 48000);
    std::vector<float> once;
    whole.convert(input.data(), input.size(), once);

    CardResampler pieces(pc::outputRate, 48000);
    std::vector<float> piecewise;
    // One round adds up to 572 samples and includes an empty piece. Eight rounds take 4576 of the
    // 5000, and in the ninth the piece of 500 is cut to the 352 that are left.
    const std::size_t sizes[] = {1, 22, 0, 3, 45, 1, 500};
    std::size_t at = 0;
    for (std::size_t i = 0; at < input.size(); ++i) {
        const std::size_t n = std::min(sizes[i % 7], input.size() - at);
        pieces.convert(input.data() + at, n, piecewise);
        at += n;
    }
    ASSERT_EQ(piecewise.size(), once.size());
    for (std::size_t i = 0; i < once.size(); ++i) ASSERT_FLOAT_EQ(piecewise[i], once[i]) << "frame " << i;
}

TEST(CardResampler, MakesFramesAtTheDeviceRateAndHoldsBackOneSample) {
    const std::vector<std::uint8_t> input(22222, 128);
    CardResampler resampler(pc::outputRate, 48000);
    std::vector<float> out;
    resampler.convert(input.data(), input.size(), out);
    // 22222 samples of a card at 22222.2 Hz last just under a second.
    const double expected = (input.size() - 1) * 48000 / pc::outputRate;
    // Interpolating needs the following sample, so 22222 samples give 22221 steps, about 47997
    // frames.
    EXPECT_NEAR(static_cast<double>(out.size()), expected, 1.0);
    for (float v : out) ASSERT_EQ(v, 0.0f);  // 128 is silence
}

TEST(CardResampler, InterpolatesBetweenSamplesAndReachesTheFullRange) {
    const std::uint8_t input[] = {0, 255, 128};
    CardResampler resampler(1.0, 2.0);  // two frames a sample
    std::vector<float> out;
    resampler.convert(input, 3, out);
    // Three samples span two intervals of two frames; the last sample serves just as an end point.
    ASSERT_EQ(out.size(), 4u);
    EXPECT_FLOAT_EQ(out[0], -1.0f);
    EXPECT_NEAR(out[1], -1.0f + (255.0f / 128.0f) / 2, 1e-6);
    EXPECT_NEAR(out[2], 127.0f / 128.0f, 1e-6);
    EXPECT_NEAR(out[3], (127.0f / 128.0f) / 2, 1e-6);
}

TEST(CardResampler, PlacesASampleOnTheFirstFrameThatReachesIt) {
    CardResampler resampler(pc::outputRate, 48000);
    const std::vector<std::uint8_t> silence(1000, 128);
    std::vector<float> out;
    resampler.convert(silence.data(), silence.size(), out);
    // A frame advances about 0.463 samples, so sample 500 falls near frame 1080. The small
    // allowance forgives rounding when a frame lands right on the sample.
    const std::int64_t frame = resampler.frameOfSample(500);
    const double step = pc::outputRate / 48000;
    EXPECT_GE(frame * step, 500.0 - 1e-9);
    EXPECT_LT((frame - 1) * step, 500.0);
}

TEST(CardResampler, ATrimChangesTheRateFromWhereItIs) {
    const std::vector<std::uint8_t> input(10000, 200);
    CardResampler resampler(pc::outputRate, 48000);
    std::vector<float> out;
    resampler.convert(input.data(), 5000, out);
    const std::size_t before = out.size();
    resampler.setTrim(0.02);  // 2 % fewer frames for the same sound
    resampler.convert(input.data() + 5000, 5000, out);
    const double nominal = 5000 * 48000 / pc::outputRate;
    // 5000 samples make 10800 frames untrimmed and about 10588 with the trim.
    EXPECT_NEAR(static_cast<double>(out.size() - before), nominal / 1.02, 2.0);
    // Samples after the trim land where the trimmed step puts them.
    const std::int64_t frame = resampler.frameOfSample(9000);
    EXPECT_NEAR(static_cast<double>(frame), before + (9000 - 5000) * 48000 / pc::outputRate / 1.02, 3.0);
}

}  // namespace
