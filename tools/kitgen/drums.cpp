#include "drums.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

int samplesFor(double seconds) { return static_cast<int>(std::lround(seconds * sampleRate)); }

// A bass drum: a sine whose pitch falls fast from the beater's impact to the
// shell's note, a felt thump of filtered noise, and some drive for punch.
struct KickVoice {
    double startHz, endHz, pitchTau, bodyTau, click, drive, length;
};

std::vector<double> kick(const KickVoice& k, std::uint32_t seed) {
    Noise noise(seed);
    Biquad thump = lowPass(2400, 0.9);
    std::vector<double> out;
    double phase = 0;
    for (int i = 0, n = samplesFor(k.length); i < n; ++i) {
        double t = i / sampleRate;
        double f = k.endHz + (k.startHz - k.endHz) * decay(t, k.pitchTau);
        phase += 2 * pi * f / sampleRate;
        double body = std::sin(phase) * decay(t, k.bodyTau) * (0.7 + 0.3 * decay(t, 0.02));
        double hit = thump.run(noise.next()) * decay(t, 0.005) * k.click;
        double s = saturate(body + hit, k.drive);
        out.push_back(s * rise(t, 0.0006) * tailFade(t, k.length, 0.08));
    }
    return out;
}

// A snare: two shell modes with a small pitch drop, and the wires, a band of
// noise that rings on a little longer than the shell.
struct SnareVoice {
    double bodyHz, bodyTau, wireTau, wireHz, wireLevel, length;
};

std::vector<double> snare(const SnareVoice& v, std::uint32_t seed) {
    Noise noise(seed);
    Biquad wireLow = highPass(v.wireHz * 0.35, 0.8);
    Biquad wireBand = bandPass(v.wireHz, 0.9);
    Biquad stick = highPass(3000, 0.7);
    std::vector<double> out;
    double p1 = 0, p2 = 0;
    for (int i = 0, n = samplesFor(v.length); i < n; ++i) {
        double t = i / sampleRate;
        double bend = 1.0 + 0.25 * decay(t, 0.012);
        p1 += 2 * pi * v.bodyHz * bend / sampleRate;
        p2 += 2 * pi * v.bodyHz * 1.62 * bend / sampleRate;
        double body = (std::sin(p1) + 0.55 * std::sin(p2) * decay(t, v.bodyTau * 0.6)) * decay(t, v.bodyTau);
        double w = noise.next();
        double wires = (wireLow.run(w) * 0.6 + wireBand.run(w) * 1.2) * decay(t, v.wireTau) * v.wireLevel;
        double crack = stick.run(w) * decay(t, 0.003) * 0.8;
        double s = saturate(0.8 * body + wires + crack, 1.3);
        out.push_back(s * rise(t, 0.0004) * tailFade(t, v.length, 0.06));
    }
    return out;
}

// Cymbal metal: a cluster of detuned square waves at inharmonic ratios, as
// the classic machines made their hats, thinned out by a high-pass filter.
double metal(std::array<double, 6>& phases, double baseHz, double spread) {
    static const std::array<double, 6> ratios = {1.0, 1.4826, 1.8003, 2.5461, 2.6304, 3.8967};
    double sum = 0;
    for (std::size_t j = 0; j < phases.size(); ++j) {
        phases[j] += baseHz * (1.0 + (ratios[j] - 1.0) * spread) / sampleRate;
        phases[j] -= std::floor(phases[j]);
        sum += phases[j] < 0.5 ? 1.0 : -1.0;
    }
    return sum / 6.0;
}

struct HatVoice {
    double baseHz, spread, tau, toneHz, noiseLevel, length, chick;
};

std::vector<double> hat(const HatVoice& v, std::uint32_t seed) {
    Noise noise(seed);
    std::array<double, 6> phases{};
    for (std::size_t j = 0; j < phases.size(); ++j) phases[j] = (j * 0.37) - std::floor(j * 0.37);
    Biquad band = bandPass(v.toneHz, 1.2);
    Biquad high1 = highPass(v.toneHz * 0.7, 0.7);
    Biquad high2 = highPass(v.toneHz * 0.7, 0.7);
    std::vector<double> out;
    for (int i = 0, n = samplesFor(v.length); i < n; ++i) {
        double t = i / sampleRate;
        double m = metal(phases, v.baseHz, v.spread);
        double x = band.run(m) * 1.4 + noise.next() * v.noiseLevel;
        double s = high2.run(high1.run(x));
        // The open hat's first few milliseconds: the cymbals closing against each other.
        double env = decay(t, v.tau) + v.chick * decay(t, 0.008);
        out.push_back(s * env * rise(t, 0.0005) * tailFade(t, v.length, v.length * 0.25));
    }
    return out;
}

// A crash: many ringing partials spread over the whole band, modulated
// against each other, over a wash of noise; it swells for a moment and then
// dies away over about a second.
struct CrashVoice {
    double lowHz, highHz, tau, brightness, length;
};

std::vector<double> crash(const CrashVoice& v, std::uint32_t seed) {
    Noise noise(seed);
    constexpr int partials = 40;
    std::array<double, partials> hz{}, phase{}, level{}, life{};
    for (int j = 0; j < partials; ++j) {
        double k = (noise.next() + 1) / 2;
        hz[j] = v.lowHz * std::pow(v.highHz / v.lowHz, (j + k) / partials);
        phase[j] = (noise.next() + 1) * pi;
        level[j] = 0.5 + 0.5 * (noise.next() + 1) / 2;
        life[j] = v.tau * (0.5 + (noise.next() + 1) / 2) * (1.4 - 0.8 * j / partials);
    }
    Biquad air = highPass(2500, 0.7);
    Biquad sheen = bandPass(6500 * v.brightness, 0.8);
    Biquad low = highPass(320, 0.7);
    std::vector<double> out;
    for (int i = 0, n = samplesFor(v.length); i < n; ++i) {
        double t = i / sampleRate;
        double ring = 0;
        for (int j = 0; j < partials; ++j) {
            phase[j] += 2 * pi * hz[j] / sampleRate;
            ring += std::sin(phase[j]) * level[j] * decay(t, life[j]);
        }
        ring /= 7.0;
        double w = noise.next();
        double wash = (air.run(w) * 0.7 + sheen.run(w) * 1.3 * v.brightness) * decay(t, v.tau * 0.8);
        double strike = w * decay(t, 0.008) * 0.3;
        double s = low.run(ring * (1.0 + 0.5 * std::sin(2 * pi * 5.3 * t) * decay(t, 0.3)) + wash + strike);
        double swell = rise(t, 0.003) * (0.75 + 0.25 * decay(t, 0.06));
        out.push_back(s * swell * tailFade(t, v.length, 0.35));
    }
    // The strike's first spikes would set the level; a gentle limit lets the
    // wash sing out at the loudness of the other drums.
    double top = 0;
    for (double s : out) top = std::max(top, std::abs(s));
    for (double& s : out) s = saturate(s / top, 1.8);
    return out;
}

// A tom: the fundamental, bending down a little as the head relaxes, two
// upper modes that fade faster, and the stick's knock.
struct TomVoice {
    double hz, tau, bend, stick, length;
};

std::vector<double> tom(const TomVoice& v, std::uint32_t seed) {
    Noise noise(seed);
    Biquad knock = bandPass(v.hz * 6, 1.0);
    std::vector<double> out;
    double p1 = 0, p2 = 0, p3 = 0;
    for (int i = 0, n = samplesFor(v.length); i < n; ++i) {
        double t = i / sampleRate;
        double f = v.hz * (1.0 + v.bend * decay(t, 0.06));
        p1 += 2 * pi * f / sampleRate;
        p2 += 2 * pi * f * 1.59 / sampleRate;
        p3 += 2 * pi * f * 2.14 / sampleRate;
        double body = std::sin(p1) * decay(t, v.tau) + 0.35 * std::sin(p2) * decay(t, v.tau * 0.35) +
                      0.18 * std::sin(p3) * decay(t, v.tau * 0.2);
        double hit = knock.run(noise.next()) * decay(t, 0.006) * v.stick;
        double s = saturate(body + hit, 1.6);
        out.push_back(s * rise(t, 0.0006) * tailFade(t, v.length, 0.08));
    }
    return out;
}

std::uint32_t seedFor(int instrument, int variant) {
    return 0x4B455400u + static_cast<std::uint32_t>(instrument * 16 + variant);
}

}  // namespace

const std::vector<DrumFile>& drumFiles() {
    static const std::vector<DrumFile> files = {
        {"kick01.wav", 1, 1},   {"kick02.wav", 1, 2},   {"kick03.wav", 1, 3},
        {"snare01.wav", 2, 1},  {"snare03.wav", 2, 2},  {"snare02.wav", 2, 3},
        {"hihat01.wav", 3, 1},  {"hihat02.wav", 3, 2},  {"hihat03.wav", 3, 3},
        {"ohat01.wav", 4, 1},   {"ohat02.wav", 4, 2},   {"ohat03.wav", 4, 3},
        {"crash01.wav", 5, 1},  {"crash02.wav", 5, 2},  {"crash03.wav", 5, 3},
        {"hitom01.wav", 6, 1},  {"hitom02.wav", 6, 2},  {"hitom03.wav", 6, 3},
        {"medtom01.wav", 7, 1}, {"medtom02.wav", 7, 2}, {"medtom03.wav", 7, 3},
        {"lotom01.wav", 8, 1},  {"lotom02.wav", 8, 2},  {"lotom03.wav", 8, 3},
    };
    return files;
}

static std::vector<double> drySignal(int instrument, int variant);

// The room is a small studio: a little air round the shells, more round the
// snare, least under the kick, whose weight would turn to boom.
std::vector<double> drumSignal(int instrument, int variant) {
    static const double wet[9] = {0, 0.12, 0.32, 0.22, 0.22, 0.22, 0.26, 0.26, 0.24};
    return inRoom(drySignal(instrument, variant), wet[instrument]);
}

static std::vector<double> drySignal(int instrument, int variant) {
    const int v = variant - 1;
    const std::uint32_t seed = seedFor(instrument, variant);
    switch (instrument) {
    case 1: {
        // Round and full; tight and hard; deep and long.
        static const KickVoice k[3] = {{165, 52, 0.032, 0.15, 0.55, 1.8, 0.65},
                                       {200, 62, 0.022, 0.09, 0.95, 2.6, 0.45},
                                       {130, 43, 0.050, 0.24, 0.35, 1.4, 0.95}};
        return kick(k[v], seed);
    }
    case 2: {
        // Medium; a tight, high piccolo crack; a fat, loose, low one.
        static const SnareVoice s[3] = {{190, 0.070, 0.110, 4200, 0.9, 0.42},
                                        {265, 0.045, 0.070, 5600, 1.0, 0.28},
                                        {160, 0.100, 0.170, 3400, 0.8, 0.62}};
        return snare(s[v], seed);
    }
    case 3: {
        static const HatVoice h[3] = {{410, 1.0, 0.030, 9000, 0.45, 0.14, 0.0},
                                      {470, 1.1, 0.018, 9800, 0.55, 0.09, 0.0},
                                      {360, 0.9, 0.050, 8000, 0.35, 0.22, 0.0}};
        return hat(h[v], seed);
    }
    case 4: {
        static const HatVoice h[3] = {{410, 1.0, 0.26, 8800, 0.45, 0.80, 0.6},
                                      {470, 1.1, 0.17, 9800, 0.55, 0.55, 0.8},
                                      {360, 0.9, 0.40, 7800, 0.35, 1.10, 0.4}};
        return hat(h[v], seed);
    }
    case 5: {
        static const CrashVoice c[3] = {{420, 9500, 0.42, 1.0, 1.42},
                                        {560, 10500, 0.34, 1.25, 1.25},
                                        {330, 8500, 0.55, 0.8, 1.45}};
        return crash(c[v], seed);
    }
    case 6: {
        static const TomVoice t[3] = {{235, 0.13, 0.30, 0.8, 0.55},
                                      {270, 0.09, 0.35, 1.1, 0.42},
                                      {205, 0.19, 0.22, 0.5, 0.75}};
        return tom(t[v], seed);
    }
    case 7: {
        static const TomVoice t[3] = {{165, 0.17, 0.30, 0.8, 0.70},
                                      {190, 0.12, 0.35, 1.1, 0.52},
                                      {145, 0.25, 0.22, 0.5, 0.95}};
        return tom(t[v], seed);
    }
    default: {
        static const TomVoice t[3] = {{108, 0.22, 0.30, 0.8, 0.90},
                                      {124, 0.16, 0.35, 1.1, 0.70},
                                      {94, 0.31, 0.22, 0.5, 1.25}};
        return tom(t[v], seed);
    }
    }
}
