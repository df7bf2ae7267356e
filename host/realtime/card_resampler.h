// The card's 8-bit samples at its own rate to float frames at the device's
// rate, by linear interpolation, sample by sample as they come.
//
// SDL's own audio stream holds back about a thousand input samples (some
// 46 ms at the card's rate) when it is fed a millisecond at a time, which
// alone is more latency than a drummer accepts; this keeps back one sample.
// The ratio can be trimmed a little, so that the device's clock and the
// wall clock the machine follows can be kept together.
#pragma once

#include <cstdint>
#include <vector>

namespace host {

struct CardResampler {
    CardResampler(double inputRate, double outputRate);

    // Turns the next input samples into output frames appended to `out`.
    void convert(const std::uint8_t* samples, std::size_t count, std::vector<float>& out);
    // Output frames run this much faster (> 0) or slower than nominal.
    void setTrim(double fraction);

    // The output frame (counted from the first) at which input sample
    // `sample` begins to sound; only for samples already converted.
    std::int64_t frameOfSample(std::int64_t sample) const;

    std::int64_t inputCount() const { return inputSeen; }
    std::int64_t outputCount() const { return framesMade; }

private:
    double nominalStep;          // input samples per output frame
    double step;
    double position = 0.0;       // input position of the next output frame
    std::int64_t inputSeen = 0;  // input samples received
    std::int64_t framesMade = 0;
    float previous = 0.0f;       // the last input sample, for interpolation across calls
    // Where the step last changed, for frameOfSample.
    double anchorPosition = 0.0;
    std::int64_t anchorFrame = 0;
};

}  // namespace host
