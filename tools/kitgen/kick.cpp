// The bass drum: a sine whose pitch falls fast from the beater's impact to
// the head's note, the shell's thump an octave up where small speakers
// still reach, and the beater's click, high and a few milliseconds short.
#include <cmath>

#include "drum_voices.h"
#include "synth.h"

std::vector<double> kick(const KickVoice& v, double strength, std::uint32_t seed) {
    Noise noise(seed);
    Biquad click1 = bandPass(3200, 1.1), click2 = bandPass(3200, 1.1);
    Biquad felt = lowPass(1200, 0.8);
    std::vector<double> out;
    double body = 0, shell = 0;
    const double sweep = v.sweep * (0.9 + 0.2 * strength);
    for (int i = 0, n = static_cast<int>(v.length * sampleRate); i < n; ++i) {
        double t = i / sampleRate;
        double f = v.hz * (1.0 + (sweep - 1.0) * decay(t, 0.03));
        body += 2 * pi * f / sampleRate;
        shell += 2 * pi * 2.55 * v.hz * (1.0 + 0.3 * decay(t, 0.01)) / sampleRate;
        // Held at first, then gone fast: weight in the first 150 ms and
        // nothing left to cut when the next step comes.
        double hold = decay(t, v.tau) * std::exp(-(t / (1.2 * v.tau)) * (t / (1.2 * v.tau)));
        double note = std::sin(body) * hold;
        double thump = 1.2 * std::sin(shell) * decay(t, 0.07);
        double w = noise.next();
        double click = click2.run(click1.run(w)) * 4.5 * decay(t, 0.0025) * (0.6 + 0.5 * strength);
        double knock = felt.run(w) * decay(t, 0.007) * 0.9;
        // Asymmetric drive: the even harmonics fill in the 100 to 150 Hz band.
        double s = 0.75 * (note + thump) + click + knock;
        s = saturate(s + 0.2 * s * s, 1.8 + 0.6 * strength);
        out.push_back(s * rise(t, 0.0005));
    }
    return out;
}
