/*
 * Turns recorded sounds into wave files in two passes. The first settles every sound in place and
 * finds the loudest peak among them; only then can the second scale them all by one gain, end
 * them, dither them to bytes and lay them out. The caller's sample vectors are changed on the way,
 * so they no longer hold the recordings afterwards.
 */
#include "recorded_kit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>
#include <stdexcept>

#include "dither.h"
#include "stroke_names.h"
#include "synth.h"
#include "wave_layout.h"

namespace {

constexpr double silenceFloor = 0.0005;  // as the sound file reader's
constexpr std::size_t preRoll = 22;      // a millisecond kept before the attack

// The offset out (the mean of what the kit holds of it), then the silence
// before the first sample above the floor cut, but for a millisecond.
void settle(std::vector<double>& x) {
    // Keeps the mean below from dividing by zero.
    if (x.empty()) return;
    const double mean = std::accumulate(x.begin(), x.end(), 0.0) / static_cast<double>(x.size());
    for (double& s : x) s -= mean;
    std::size_t first = 0;
    while (first < x.size() && std::abs(x[first]) <= silenceFloor) ++first;
    // With the first loud sample at 100, 78 go and 22 stay before it. An all-silent sound keeps
    // its last 22 samples at most, and recordedWaves then rejects it by its peak.
    x.erase(x.begin(), x.begin() + static_cast<long>(first > preRoll ? first - preRoll : 0));
}

double peakOf(const std::vector<double>& x) {
    double top = 0;
    for (double s : x) top = std::max(top, std::abs(s));
    return top;
}

}  // namespace

std::map<std::string, Bytes> recordedWaves(std::vector<RecordedSound>& sounds, std::ostream& notes) {
    double loudest = 0;
    for (RecordedSound& s : sounds) {
        settle(s.samples);
        const double peak = peakOf(s.samples);
        // An empty sound has peak 0 and ends here too. Past this check loudest is above zero, so
        // the gain can be divided by it.
        if (!(peak > silenceFloor)) throw std::runtime_error(s.origin + ": holds only silence");
        loudest = std::max(loudest, peak);
    }
    std::map<std::string, Bytes> waves;
    // With no sounds loudest is still 0, so this return has to precede the division.
    if (sounds.empty()) return waves;
    // The loudest sound reaches kitPeakSteps; one recorded at half its peak reaches half of that.
    const double gain = kitPeakSteps / loudest;
    for (RecordedSound& s : sounds) {
        const std::string& name = waveFileOf(s.instrument, s.variant);
        std::vector<double>& steps = s.samples;
        for (double& v : steps) v *= gain;
        // The fade at the end never reaches back to the attack's peak.
        const auto peakAt = static_cast<std::size_t>(
            std::max_element(steps.begin(), steps.end(), [](double a, double b) { return std::abs(a) < std::abs(b); }) -
            steps.begin());
        const bool cut = endWhereQuiet(steps, 0.35, peakAt + 1);
        // The number added differs for each stroke and depends on nothing else: instrument 3,
        // variant 2 adds 50.
        waves[name] = waveFile(layOut(ditherToBytes(steps, 0x53414D50u + static_cast<unsigned>(s.instrument * 16 + s.variant))), 22050);
        notes << name << " (" << strokeWords(s.instrument, s.variant) << "): from " << s.origin;
        if (cut) {
            char more[96];
            if (s.seconds > 0)
                std::snprintf(more, sizeof more, ", %.2f s cut to %.2f s with a fade", s.seconds, longestSignal / sampleRate);
            else
                std::snprintf(more, sizeof more, ", rings past %.2f s: cut there with a fade", longestSignal / sampleRate);
            notes << more;
        }
        notes << "\n";
    }
    char line[96];
    // Measured against 127 steps for a sample of 1.0, so a gain of 254 reads +6.0 dB.
    std::snprintf(line, sizeof line, "one gain for the kit's recorded sounds: %+.1f dB\n", 20 * std::log10(gain / 127.0));
    notes << line;
    return waves;
}
