/*
 * Matches a user's file name to a drum and a strength, and those two to the wave that plays them,
 * by plain search of tables; a name that matches nothing gives an empty stroke, while a pair with
 * no wave throws.
 */
#include "stroke_names.h"

#include <cctype>
#include <stdexcept>

#include "drums.h"

namespace {

const char* const drumNames[9] = {"", "kick", "snare", "hihat", "ohat", "crash", "hitom", "medtom", "lotom"};
const char* const strengthWords[4][2] = {{"", ""}, {"01", "-soft"}, {"02", "-medium"}, {"03", "-hard"}};

}  // namespace

const char* drumName(int instrument) { return instrument >= 1 && instrument <= 8 ? drumNames[instrument] : ""; }

std::string strokeWords(int instrument, int variant) {
    static const char* const strengths[4] = {"", "soft", "medium", "hard"};
    return std::string(variant >= 1 && variant <= 3 ? strengths[variant] : "") + " " + drumName(instrument);
}

// The whole name must match, in any case: "Kick-Soft" gives {1, 1}, but a bare "kick" gives the
// empty stroke, because row 0 of the strength words is not tried.
Stroke strokeNamed(const std::string& stem) {
    std::string name;
    for (char c : stem) name += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (int i = 1; i <= 8; ++i)
        for (int v = 1; v <= 3; ++v)
            for (const char* word : strengthWords[v])
                if (name == std::string(drumNames[i]) + word) return {i, v};
    return {};
}

const std::string& waveFileOf(int instrument, int variant) {
    for (const DrumFile& d : drumFiles())
        if (d.instrument == instrument && d.variant == variant) return d.name;
    throw std::invalid_argument("no wave plays drum " + std::to_string(instrument) + " variant " + std::to_string(variant));
}
