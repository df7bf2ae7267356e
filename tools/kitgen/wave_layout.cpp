/*
 * Fits a sound to the player's fixed space. endWhereQuiet works on steps either side of 0 and
 * brings the length within what layOut accepts; layOut works on bytes, where 128 is silence.
 */
#include "wave_layout.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "synth.h"

bool endWhereQuiet(std::vector<double>& steps, double quiet, std::size_t keep) {
    std::size_t end = steps.size();
    while (end > 0 && std::abs(steps[end - 1]) < quiet) --end;
    // A little of the quiet tail stays, to fade through.
    const std::size_t fade = static_cast<std::size_t>(0.015 * sampleRate);
    end = std::min(steps.size(), end + fade);
    bool cut = false;
    std::size_t fadeLength = std::min(fade, end);
    if (end > static_cast<std::size_t>(longestSignal)) {
        end = static_cast<std::size_t>(longestSignal);
        fadeLength = static_cast<std::size_t>(0.08 * sampleRate);
        cut = true;
    }
    // Both are unsigned, so end - keep would wrap round if keep reached past the end; then there
    // is no fade.
    fadeLength = std::min(fadeLength, end > keep ? end - keep : 0);
    steps.resize(end);
    for (std::size_t i = 0; i < fadeLength; ++i) {
        double k = (i + 1.0) / (fadeLength + 1.0);  // 0 at the end .. 1 where the fade starts
        steps[end - 1 - i] *= 0.5 - 0.5 * std::cos(pi * k);
    }
    return cut;
}

std::vector<std::uint8_t> layOut(const std::vector<std::uint8_t>& sound) {
    if (sound.size() > static_cast<std::size_t>(longestSignal)) throw std::length_error("sound too long for the player");
    // 32956 bytes: 68 of lead-in, at most 32568 of sound, at least 320 of silence.
    std::vector<std::uint8_t> out(static_cast<std::size_t>(waveFileBytes - 44), 128);
    std::copy(sound.begin(), sound.end(), out.begin() + leadInBytes);
    return out;
}
