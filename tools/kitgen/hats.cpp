// The hi-hats: a cluster of detuned square waves at inharmonic ratios, as
// the classic machines made their metal, with noise, filtered to sit round
// 6 to 7 kHz with some body from 3 to 5 kHz, and the plates' own ring from
// 0.5 to 2 kHz under it. The closed hat's first milliseconds are the chick
// of the two cymbals meeting.
#include <array>
#include <cmath>

#include "drum_voices.h"
#include "synth.h"

namespace {

double metal(std::array<double, 6>& phases) {
    static const std::array<double, 6> hz = {317.0, 470.1, 570.7, 807.2, 833.9, 1235.3};
    double sum = 0;
    for (std::size_t j = 0; j < phases.size(); ++j) {
        phases[j] += hz[j] / sampleRate;
        phases[j] -= std::floor(phases[j]);
        sum += phases[j] < 0.5 ? 1.0 : -1.0;
    }
    return sum / 6.0;
}

}  // namespace

std::vector<double> hat(const HatVoice& v, double strength, std::uint32_t seed) {
    Noise noise(seed);
    std::array<double, 6> phases{};
    for (std::size_t j = 0; j < phases.size(); ++j) phases[j] = (j * 0.37) - std::floor(j * 0.37);
    Biquad sizzle = bandPass(7700, 1.0);
    Biquad body = bandPass(4000, 1.4);
    Biquad low1 = highPass(2600, 0.7), low2 = highPass(2600, 0.7);
    Biquad plate1 = bandPass(1300, 0.8), plate2 = highPass(500, 0.7);
    Biquad top = lowPass(9500, 0.7);
    std::vector<double> out;
    for (int i = 0, n = static_cast<int>(v.length * sampleRate); i < n; ++i) {
        double t = i / sampleRate;
        double m = metal(phases);
        double w = noise.next();
        double x = sizzle.run(m * 1.2 + w * 0.5) * 1.3 + body.run(m + w * 0.3) * (0.5 + 0.3 * decay(t, 0.01));
        double s = top.run(low2.run(low1.run(x)) + plate2.run(plate1.run(m + w * 0.6)) * 0.2);
        double env = v.open ? decay(t, v.tau) * (0.7 + 0.3 * decay(t, 0.02))
                            : decay(t, v.tau) + 0.35 * decay(t, 0.004);
        env *= 1.0 + (v.open ? 0 : 0.15 * strength * decay(t, 0.003));
        out.push_back(s * env * rise(t, 0.0004));
    }
    return out;
}
