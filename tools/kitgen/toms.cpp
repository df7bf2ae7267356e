// A tom: the fundamental, starting a few per cent sharp and settling as the
// head relaxes, two upper modes that fade faster, and the stick on the head.
#include <cmath>

#include "drum_voices.h"
#include "synth.h"

std::vector<double> tom(const TomVoice& v, double strength, std::uint32_t seed) {
    Noise noise(seed);
    Biquad stick1 = bandPass(2800, 0.9), stick2 = highPass(1200, 0.7);
    Biquad knock = bandPass(v.hz * 4.5, 1.0);
    std::vector<double> out;
    double p1 = 0, p2 = 0, p3 = 0;
    const double drop = v.drop * (0.85 + 0.3 * strength);
    for (int i = 0, n = static_cast<int>(v.length * sampleRate); i < n; ++i) {
        double t = i / sampleRate;
        double f = v.hz * (1.0 + drop * decay(t, 0.05));
        p1 += 2 * pi * f / sampleRate;
        p2 += 2 * pi * f * 1.59 / sampleRate;
        p3 += 2 * pi * f * 2.14 / sampleRate;
        double body = std::sin(p1) * decay(t, v.tau) * (1.0 - 0.3 * decay(t, 0.006)) +
                      0.3 * std::sin(p2) * decay(t, v.tau * 0.4) + 0.15 * std::sin(p3) * decay(t, v.tau * 0.25);
        double w = noise.next();
        double hit = (stick2.run(stick1.run(w)) * 3.0 * decay(t, 0.003) + knock.run(w) * decay(t, 0.008)) *
                     (0.6 + 0.6 * strength);
        double s = saturate(body + hit, 1.3 + 0.4 * strength);
        out.push_back(s * rise(t, 0.0004));
    }
    return out;
}
