#include "instrument_roles.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace {

// The words of a name, lower case, letters and digits apart ("Tom Hi2" and
// "tomhi2" both give tom, hi, 2; "FloorTom" gives floor, tom). Matching by
// words keeps "Custom" from being a tom and "Thin" from being high.
std::vector<std::string> wordsOf(const std::string& name) {
    std::vector<std::string> runs;
    std::string run;
    auto kind = [](char c) { return std::isalpha(static_cast<unsigned char>(c)) ? 1 : std::isdigit(static_cast<unsigned char>(c)) ? 2 : 0; };
    for (std::size_t i = 0; i <= name.size(); ++i) {
        const int k = i < name.size() ? kind(name[i]) : 0;
        if (!run.empty() && (k == 0 || k != kind(run.back()))) runs.push_back(run), run.clear();
        if (k) run += static_cast<char>(std::tolower(static_cast<unsigned char>(name[i])));
    }
    std::vector<std::string> words;
    static const char* const heights[] = {"hi", "high", "lo", "low", "mid", "med", "floor", "rack"};
    for (const std::string& w : runs) {
        if (w.size() > 3 && w.starts_with("tom")) {
            words.push_back("tom");
            words.push_back(w.substr(3));
            continue;
        }
        const bool compound = w.size() > 3 && w.ends_with("tom") &&
                              std::find(std::begin(heights), std::end(heights), w.substr(0, w.size() - 3)) != std::end(heights);
        if (compound) words.push_back(w.substr(0, w.size() - 3)), words.push_back("tom");
        else words.push_back(w);
    }
    return words;
}

struct Words {
    std::vector<std::string> w;
    bool is(const char* word) const { return std::find(w.begin(), w.end(), word) != w.end(); }
    bool starts(const char* word) const {
        return std::any_of(w.begin(), w.end(), [word](const std::string& s) { return s.starts_with(word); });
    }
    bool holds(const char* word) const {
        return std::any_of(w.begin(), w.end(), [word](const std::string& s) { return s.find(word) != std::string::npos; });
    }
};

Role byNote(int note) {
    switch (note) {
    case 36: return {1, 0};
    case 35: return {1, 1};
    case 38: return {2, 0};
    case 40: return {2, 1};
    case 42: return {3, 0};
    case 44: return {3, 1};
    case 46: return {4, 0};
    case 49: return {5, 0};
    case 57: return {5, 1};
    case 41: case 43: case 45: case 47: case 48: case 50: return {anyTom, 0};
    default: return {};
    }
}

Role byName(const Words& n) {
    if (n.holds("kick") || n.is("bd") || n.starts("bassdrum") || (n.is("bass") && n.starts("drum"))) return {1, 2};
    if (n.holds("snare")) return {2, 2 + 2 * (n.starts("roll") || n.starts("rim") || n.starts("brush") || n.starts("stick"))};
    if (n.holds("hat") || n.starts("hh")) {
        if (n.holds("open")) return {4, 2 + 2 * n.starts("semi")};
        return {3, 2 + 2 * (n.starts("pedal") || n.starts("semi"))};
    }
    if (n.holds("crash")) return {5, 2 + 2 * n.holds("ride")};
    if (n.is("tom")) return {anyTom, 2};
    return {};
}

// A name that says an instrument the kit has no place for.
bool otherInstrument(const Words& n) {
    static const char* const others[] = {"ride", "bell", "cow", "clap", "splash", "china", "stick", "shaker", "tamb",
                                         "agogo", "conga", "bongo", "clave", "block", "cabasa", "guiro", "triangle",
                                         "whistle", "djembe", "cymbal", "perc"};
    return std::any_of(std::begin(others), std::end(others), [&n](const char* o) { return n.starts(o); });
}

}  // namespace

// The note, unless the name says another drum or another instrument: kits
// saved with an editor's default notes (36 and up in the order of the
// list, or one note for all) carry notes that mean nothing.
Role roleOf(const std::string& name, int note) {
    const Words words{wordsOf(name)};
    const Role named = byName(words);
    const Role noted = byNote(note);
    // Both agree: the note's fit, less what the name says against it (a
    // rimshot on the snare's note is still a rimshot).
    if (named.drum) return noted.drum == named.drum ? Role{noted.drum, noted.rank + named.rank - 2} : named;
    return otherInstrument(words) ? Role{} : noted;
}

int tomHeight(const std::string& name, int note) {
    const Words n{wordsOf(name)};
    if (n.starts("floor")) return 0;
    if (n.is("lo") || n.is("low")) return 10;
    if (n.is("mid") || n.is("med") || n.is("middle")) return 20;
    if (n.is("hi") || n.is("high")) return 30;
    switch (note) {
    case 41: return 0;
    case 43: return 5;
    case 45: return 12;
    case 47: return 18;
    case 48: return 22;
    case 50: return 30;
    default: break;
    }
    // Rack toms are counted from the highest: Tom 1 above Tom 2.
    for (const std::string& w : n.w)
        if (w.size() == 1 && w[0] >= '1' && w[0] <= '9') return 25 - 2 * (w[0] - '0');
    return 15;
}
