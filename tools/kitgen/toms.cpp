// A tom: the head's modes, those of a round membrane, the lowest starting a
// few per cent sharp and settling as the head relaxes, the upper ones dying
// sooner; the stick drives the head hard for its first milliseconds.
#include <array>
#include <cmath>

#include "drum_voices.h"
#include "synth.h"

namespace {

constexpr std::array<double, 5> modeRatio = {1.0, 1.594, 2.136, 2.296, 2.653};
// As the snare's: the stick off the centre, each mode with its own sign.
constexpr std::array<double, 5> modeLevel = {1.0, -0.45, 0.3, -0.2, -0.15};

}  // namespace

std::vector<double> tom(const TomVoice& v, double strength, std::uint32_t seed) {
    Noise noise(seed);
    Biquad stick1 = lowPass(2200, 0.7), stick2 = highPass(450, 0.7);
    Biquad shell1 = bandPass(v.hz * 4.7, 2.5), shell2 = bandPass(v.hz * 7.3, 2.5);
    std::vector<double> out;
    std::array<double, 5> phase{};
    const double drop = v.drop * (0.85 + 0.3 * strength);
    for (int i = 0, n = static_cast<int>(v.length * sampleRate); i < n; ++i) {
        double t = i / sampleRate;
        double f = v.hz * (1.0 + drop * decay(t, 0.05));
        double head = 0;
        for (std::size_t m = 0; m < modeRatio.size(); ++m) {
            phase[m] += 2 * pi * f * modeRatio[m] / sampleRate;
            head += modeLevel[m] * std::sin(phase[m]) * decay(t, v.tau / (1.0 + 1.2 * m));
        }
        head *= 1.0 + (0.2 + 0.3 * strength) * decay(t, 0.006);
        double w = noise.next();
        double hit = stick2.run(stick1.run(w)) * decay(t, 0.006) * (0.8 + 0.5 * strength);
        // The shell, set ringing by the stroke: a knock in the middle band
        // that a head of plain modes lacks.
        double shell = (shell1.run(w) + 0.7 * shell2.run(w)) * decay(t, 0.025) * (1.2 + 0.4 * strength);
        out.push_back((head + hit + shell) * rise(t, 0.0004));
    }
    return withoutOffset(out);
}
