#include "drums.h"

#include <algorithm>
#include <cmath>

#include "dither.h"
#include "drum_voices.h"
#include "synth.h"
#include "wave_layout.h"

namespace {

std::uint32_t seedFor(int instrument, int variant) {
    return 0x4B455400u + static_cast<std::uint32_t>(instrument * 16 + variant);
}

// Soft, medium, hard: one drum struck three ways, a few dB apart.
double strengthOf(int variant) { return (variant - 1) / 2.0; }
double levelOf(int variant) { return std::pow(10.0, -2.3 * (3 - variant) / 20.0); }

struct Drum {
    double level;  // the hard stroke's peak, against the kit's peak
    double wet;    // how much of the room is heard
};

// The room is a small studio: a little air round the shells, more round the
// snare, none under the kick, whose weight would turn to boom. The hats sit
// under the snare, as a drummer plays them.
const Drum drums[9] = {{0, 0},    {1.0, 0.0},  {1.0, 0.22},  {0.75, 0.12}, {0.8, 0.12},
                       {1.0, 0.1}, {1.0, 0.16}, {1.0, 0.16}, {1.0, 0.16}};

std::vector<double> stroke(int instrument, double strength, std::uint32_t seed) {
    switch (instrument) {
    case 1: return kick({54, 0.18, 3.2, 0.6}, strength, seed);
    case 2: return snare({188, 0.05, 0.1, 1800, 0.5}, strength, seed);
    case 3: return hat({0.062, 0.3, false}, strength, seed);
    case 4: return hat({0.2, 1.2, true}, strength, seed);
    case 5: return crash({0.34, 1.6}, strength, seed);
    case 6: return tom({205, 0.085, 0.065, 0.5}, strength, seed);
    case 7: return tom({152, 0.097, 0.065, 0.5}, strength, seed);
    default: return tom({104, 0.1, 0.065, 0.55}, strength, seed);
    }
}

std::vector<double> inRoomOf(int instrument, const std::vector<double>& dry) {
    return drums[instrument].wet > 0 ? inRoom(dry, drums[instrument].wet, 0.3) : dry;
}

double peakOf(const std::vector<double>& x) {
    double top = 0;
    for (double s : x) top = std::max(top, std::abs(s));
    return top;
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

std::vector<std::uint8_t> drumWaveBytes(int instrument, int variant) {
    // One scale for all three strokes, from the hard one, so that the soft
    // ones keep their place below it.
    static std::vector<double> hardStrokes[9];
    std::vector<double>& hard = hardStrokes[instrument];
    if (hard.empty()) hard = inRoomOf(instrument, stroke(instrument, 1.0, seedFor(instrument, 3)));
    const double hardPeak = peakOf(hard);
    std::vector<double> steps =
        variant == 3 ? hard : inRoomOf(instrument, stroke(instrument, strengthOf(variant), seedFor(instrument, variant)));
    const double gain = kitPeakSteps * drums[instrument].level * levelOf(variant) / hardPeak;
    for (double& s : steps) s *= gain;
    // Faded only once it has sunk into the dither's own hiss, a third of a
    // step, some 50 dB under the peak.
    endWhereQuiet(steps, 0.35);
    return layOut(ditherToBytes(steps, seedFor(instrument, variant) * 2654435761u));
}
