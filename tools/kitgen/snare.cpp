// The snare: the stick's crack, two shell modes with a small pitch drop, and
// the wires, a band of noise that rings a little longer than the shell.
#include <cmath>

#include "drum_voices.h"
#include "synth.h"

std::vector<double> snare(const SnareVoice& v, double strength, std::uint32_t seed) {
    Noise noise(seed);
    Biquad wireLow = highPass(1800, 0.7);
    Biquad wireBand = bandPass(v.wireHz * (0.92 + 0.16 * strength), 0.8);
    Biquad stick = highPass(2200, 0.7);
    std::vector<double> out;
    double p1 = 0, p2 = 0;
    for (int i = 0, n = static_cast<int>(v.length * sampleRate); i < n; ++i) {
        double t = i / sampleRate;
        double bend = 1.0 + (0.06 + 0.04 * strength) * decay(t, 0.01);
        p1 += 2 * pi * v.hz * bend / sampleRate;
        p2 += 2 * pi * v.hz * 1.59 * bend / sampleRate;
        double body = (std::sin(p1) + 0.6 * std::sin(p2) * decay(t, v.tau * 0.6)) * decay(t, v.tau);
        double w = noise.next();
        double wires = (wireLow.run(w) * 0.5 + wireBand.run(w) * 1.1) * decay(t, v.wireTau) * (1.0 - 0.6 * decay(t, 0.004));
        double crack = stick.run(w) * decay(t, 0.0025) * (0.6 + 0.5 * strength);
        double s = saturate(0.75 * body + 0.9 * wires + crack, 1.2 + 0.4 * strength);
        out.push_back(s * rise(t, 0.0004));
    }
    return out;
}
