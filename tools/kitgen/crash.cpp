// A crash: the stick's strike, a bloom of many ringing partials in its first
// few hundred milliseconds, each wavering a little so that they beat
// against each other, a few that ring on steadily, and under them a wash of
// noise shaped by the same metal, which carries the long tail.
#include <array>
#include <cmath>

#include "drum_voices.h"
#include "synth.h"

std::vector<double> crash(const CrashVoice& v, double strength, std::uint32_t seed) {
    Noise noise(seed);
    // One cymbal for every stroke: its partials come from a seed of their own.
    Noise shape(0x43524153u);
    constexpr int partials = 90;
    struct Partial {
        double hz, phase, level, life, wobbleHz, wobblePhase, depth, ring, fall;
        double re, im, turnRe, turnIm;  // the partial as a turning pointer: cheaper than a sine a sample
    };
    std::array<Partial, partials> ps{};
    auto unit = [&shape] { return (shape.next() + 1) / 2; };
    for (int j = 0; j < partials; ++j) {
        Partial& p = ps[static_cast<std::size_t>(j)];
        p.hz = 380 * std::pow(9500.0 / 380, (j + unit()) / partials);
        p.phase = unit() * 2 * pi;
        p.re = std::cos(p.phase);
        p.im = std::sin(p.phase);
        p.level = 0.4 + 0.6 * unit();
        // A few of the plate's modes ring on through the tail, steadier than
        // the rest: the lines a recorded cymbal shows over its wash.
        const bool lasting = j % 3 == 1;
        p.life = lasting ? 0.4 + 0.3 * unit() : 0.10 + 0.22 * unit();
        p.wobbleHz = 2 + 6 * unit();
        p.wobblePhase = unit() * 2 * pi;
        p.depth = lasting ? 0.0005 + 0.001 * unit() : 0.004 + 0.01 * unit();
        if (lasting) p.level *= 0.85;
        p.ring = 1.0;  // exp(-t / life), kept by one multiplication a sample
        p.fall = std::exp(-1.0 / (p.life * sampleRate));
    }
    const double bright = 1.0 + 0.06 * strength;
    Biquad low = bandPass(2900 * bright, 0.7), mid = bandPass(5200 * bright, 0.8), high = bandPass(8000 * bright, 0.9);
    Biquad floor1 = highPass(420, 0.7), floor2 = highPass(420, 0.7);
    std::vector<double> out;
    for (int i = 0, n = static_cast<int>(v.length * sampleRate); i < n; ++i) {
        double t = i / sampleRate;
        double ring = 0, metal = 0;
        // The wobble is slow: its pitch is worked out every 32 samples.
        if (i % 32 == 0)
            for (Partial& p : ps) {
                double step = 2 * pi * p.hz * (1.0 + p.depth * std::sin(2 * pi * p.wobbleHz * t + p.wobblePhase)) / sampleRate;
                p.turnRe = std::cos(step);
                p.turnIm = std::sin(step);
                // Back onto the unit circle, against rounding.
                double r = std::hypot(p.re, p.im);
                p.re /= r;
                p.im /= r;
            }
        for (Partial& p : ps) {
            double re = p.re * p.turnRe - p.im * p.turnIm;
            p.im = p.re * p.turnIm + p.im * p.turnRe;
            p.re = re;
            double s = p.im * p.level;
            ring += s * p.ring;
            p.ring *= p.fall;
            metal += s;
        }
        ring /= 9.0;
        metal /= 9.0;
        double w = noise.next();
        // Noise shaped by the metal: every partial smeared into a band.
        double shaped = w * (0.6 + 0.4 * std::abs(metal));
        double wash = low.run(shaped) * 0.8 + mid.run(shaped) * 1.0 + high.run(shaped) * 0.9;
        double beat = 1.0 + 0.18 * std::sin(2 * pi * 3.7 * t) * std::sin(2 * pi * 5.9 * t + 1.0);
        double bloom = (1.0 - 0.55 * decay(t, 0.04));
        double strike = w * decay(t, 0.006) * 0.6;
        double s = ring + wash * bloom * beat * decay(t, v.tau) * 1.1 + strike;
        out.push_back(floor2.run(floor1.run(s)) * rise(t, 0.002));
    }
    return out;
}
