// The bass drum: the beater drives the head hard for a few milliseconds, at
// a pitch that falls fast to the head's note; the head then rings at its
// own, lower level. The shell's thump sits higher, where small speakers
// still reach, and the felt's knock is soft and short, with a faint click.
#include <cmath>

#include "drum_voices.h"
#include "synth.h"

std::vector<double> kick(const KickVoice& v, double strength, std::uint32_t seed) {
    Noise noise(seed);
    Biquad felt1 = lowPass(1500, 0.7), felt2 = lowPass(1500, 0.7);
    Biquad click1 = bandPass(3500, 0.8);
    std::vector<double> out;
    double body = 0, shell = 0;
    const double sweep = v.sweep * (0.9 + 0.2 * strength);
    const double blow = 1.0 + 0.3 * strength;
    for (int i = 0, n = static_cast<int>(v.length * sampleRate); i < n; ++i) {
        double t = i / sampleRate;
        double f = v.hz * (1.0 + (sweep - 1.0) * decay(t, 0.025));
        body += 2 * pi * f / sampleRate;
        shell += 2 * pi * 2.55 * v.hz * (1.0 + 0.3 * decay(t, 0.01)) / sampleRate;
        // Held at first, then gone fast: weight in the first 150 ms and
        // nothing left to cut when the next step comes.
        double hold = decay(t, v.tau) * std::exp(-(t / (1.2 * v.tau)) * (t / (1.2 * v.tau)));
        double note = std::sin(body) * hold * (1.0 + blow * decay(t, 0.0045));
        double thump = 0.45 * std::sin(shell) * decay(t, 0.05);
        double w = noise.next();
        double knock = felt2.run(felt1.run(w)) * decay(t, 0.004) * (0.3 + 0.3 * strength);
        double click = click1.run(w) * decay(t, 0.0015) * (0.12 + 0.08 * strength);
        out.push_back((note + thump + knock + click) * rise(t, 0.0015));
    }
    return withoutOffset(out);
}
