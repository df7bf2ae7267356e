#include "host/realtime/card_resampler.h"

#include <cmath>

namespace host {

CardResampler::CardResampler(double inputRate, double outputRate)
    : nominalStep(inputRate / outputRate), step(nominalStep) {}

void CardResampler::setTrim(double fraction) {
    anchorPosition = position;
    anchorFrame = framesMade;
    step = nominalStep * (1.0 + fraction);
}

void CardResampler::convert(const std::uint8_t* samples, std::size_t count, std::vector<float>& out) {
    // Input sample k sits at position k; an output frame at p lies between
    // samples floor(p) and floor(p) + 1, so it needs the latter to be here.
    const std::int64_t first = inputSeen;
    inputSeen += static_cast<std::int64_t>(count);
    auto sampleAt = [&](std::int64_t k) {
        if (k < first) return previous;
        return (static_cast<float>(samples[k - first]) - 128.0f) / 128.0f;
    };
    while (true) {
        const double whole = std::floor(position);
        const auto k = static_cast<std::int64_t>(whole);
        if (k + 1 >= inputSeen) break;
        const float a = sampleAt(k);
        const float b = sampleAt(k + 1);
        out.push_back(a + (b - a) * static_cast<float>(position - whole));
        position += step;
        ++framesMade;
    }
    if (count > 0) previous = sampleAt(inputSeen - 1);
}

std::int64_t CardResampler::frameOfSample(std::int64_t sample) const {
    // The first frame whose position reaches the sample.
    const double frames = (static_cast<double>(sample) - anchorPosition) / step;
    return anchorFrame + static_cast<std::int64_t>(std::ceil(frames));
}

}  // namespace host
