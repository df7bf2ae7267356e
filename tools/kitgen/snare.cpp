// The snare: the stick on the head, the head ringing in its own inharmonic
// modes (those of a round membrane), and the wires under the bottom head,
// set buzzing by it: a band of noise from about 1 to 2.5 kHz that swells as
// the head throws them and outlasts its ring a little.
#include <array>
#include <cmath>

#include "drum_voices.h"
#include "synth.h"

namespace {

// A round membrane's modes against its lowest, and how much of each a stick
// struck off the centre wakes: the modes' shapes have their own signs
// there, so they do not all swing out together. The upper ones die sooner.
constexpr std::array<double, 6> modeRatio = {1.0, 1.594, 2.136, 2.296, 2.653, 2.918};
constexpr std::array<double, 6> modeLevel = {1.0, -0.7, 0.45, -0.35, -0.25, 0.2};

}  // namespace

std::vector<double> snare(const SnareVoice& v, double strength, std::uint32_t seed) {
    Noise noise(seed);
    Biquad wire1 = bandPass(v.wireHz, 0.6), wire2 = lowPass(2400, 0.7), wire3 = lowPass(2400, 0.7);
    Biquad wire4 = highPass(600, 0.7);
    Biquad stick1 = lowPass(3000, 0.7), stick2 = highPass(400, 0.7);
    Biquad tip1 = highPass(3000, 0.7), tip2 = highPass(3000, 0.7);
    std::vector<double> out;
    std::array<double, 6> phase{};
    for (int i = 0, n = static_cast<int>(v.length * sampleRate); i < n; ++i) {
        double t = i / sampleRate;
        double bend = 1.0 + (0.04 + 0.03 * strength) * decay(t, 0.012);
        double head = 0;
        for (std::size_t m = 0; m < modeRatio.size(); ++m) {
            phase[m] += 2 * pi * v.hz * modeRatio[m] * bend / sampleRate;
            head += modeLevel[m] * std::sin(phase[m]) * decay(t, v.tau / (1.0 + 0.5 * m));
        }
        head *= 1.0 + 0.15 * strength * decay(t, 0.004);
        double w = noise.next();
        double buzz = wire4.run(wire3.run(wire2.run(wire1.run(w))));
        // A soft stroke hardly moves the head, yet the wires still buzz: more
        // of them is heard against it.
        double wires = buzz * decay(t, v.wireTau) * (1.0 - decay(t, 0.006)) * (3.3 - 0.3 * strength);
        double crack = stick2.run(stick1.run(w)) * decay(t, 0.0018) * (0.1 + 0.1 * strength);
        // The stick's tip and the wires' first rattle: all the way up, and
        // over within a few tens of milliseconds.
        double tip = tip2.run(tip1.run(w)) * decay(t, 0.025) * (0.2 + 0.08 * strength);
        out.push_back((head + wires + crack + tip) * rise(t, 0.0004));
    }
    return withoutOffset(out);
}
