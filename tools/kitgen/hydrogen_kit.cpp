#include "hydrogen_kit.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <stdexcept>

namespace {

double number(const pugi::xml_node& node, const char* child, double otherwise) {
    const pugi::xml_node n = node.child(child);
    return n ? n.text().as_double(otherwise) : otherwise;
}

std::vector<HydrogenLayer> layersOf(const pugi::xml_node& holder) {
    std::vector<HydrogenLayer> layers;
    for (const pugi::xml_node& l : holder.children("layer")) {
        HydrogenLayer layer{l.child_value("filename"), number(l, "min", 0), number(l, "max", 1), number(l, "gain", 1)};
        if (!layer.file.empty()) layers.push_back(layer);
    }
    return layers;
}

HydrogenInstrument instrumentOf(const pugi::xml_node& node) {
    HydrogenInstrument in;
    in.name = node.child_value("name");
    if (node.child("midiOutNote")) in.note = node.child("midiOutNote").text().as_int(-1);
    in.gain = number(node, "gain", 1) * number(node, "volume", 1);
    // Newer kits keep the layers in components; the first that has any plays.
    in.layers = layersOf(node);
    for (const pugi::xml_node& c : node.children("instrumentComponent")) {
        if (!in.layers.empty()) break;
        in.layers = layersOf(c);
        in.gain *= number(c, "gain", 1);
    }
    std::stable_sort(in.layers.begin(), in.layers.end(),
                     [](const HydrogenLayer& a, const HydrogenLayer& b) { return a.low + a.high < b.low + b.high; });
    return in;
}

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool has(const std::string& s, const char* word) { return s.find(word) != std::string::npos; }

constexpr int tom = 6;  // any of the three: which one comes from the toms' order

// Which drum a MIDI note is (0: none) and how well it fits, lower better.
std::pair<int, int> roleByNote(int note) {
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
    case 41: case 43: case 45: case 47: case 48: case 50: return {tom, 0};
    default: return {0, 0};
    }
}

std::pair<int, int> roleByName(const std::string& name) {
    const std::string n = lower(name);
    if (has(n, "kick") || has(n, "bass drum") || has(n, "bassdrum") || n.starts_with("bd")) return {1, 2};
    if (has(n, "snare")) return {2, 2 + 2 * (has(n, "roll") || has(n, "rim") || has(n, "brush") || has(n, "stick"))};
    if (has(n, "hat") || has(n, "hh")) {
        if (has(n, "open")) return {4, 2 + 2 * has(n, "semi")};
        return {3, 2 + 2 * (has(n, "pedal") || has(n, "semi"))};
    }
    if (has(n, "crash")) return {5, 2 + 2 * has(n, "ride")};
    if (has(n, "tom")) return {tom, 2};
    return {0, 0};
}

// The note where the kit gives one, unless the name says another drum: kits
// saved with the editor's default notes (36 and up, in the order of the
// list) carry notes that mean nothing.
std::pair<int, int> roleOf(const HydrogenInstrument& in) {
    const auto byNote = roleByNote(in.note);
    const auto byName = roleByName(in.name);
    return byNote.first && (!byName.first || byName.first == byNote.first) ? byNote : byName;
}

// Where a tom sits, high to low: its note, else the words of its name.
int pitchOf(const HydrogenInstrument& in) {
    if (in.note >= 0) return in.note;
    const std::string n = lower(in.name);
    if (has(n, "floor")) return 0;
    if (has(n, "hi")) return 30;
    if (has(n, "mid") || has(n, "med")) return 20;
    if (has(n, "lo")) return 10;
    return 20;
}

void addStrokes(const HydrogenInstrument& in, int drum, std::vector<HydrogenStroke>& out) {
    const std::size_t n = in.layers.size();
    // Lowest, middle and highest layer; one layer at three gains 2.5 dB apart.
    const std::size_t pick[4] = {0, 0, n / 2, n - 1};
    for (int v = 1; v <= 3; ++v) {
        const HydrogenLayer& layer = in.layers[n == 2 && v == 2 ? 1 : pick[v]];
        const int below = n == 1 ? 3 - v : (n == 2 && v == 2 ? 1 : 0);
        out.push_back({drum, v, layer.file, in.name, in.gain * layer.gain * std::pow(10.0, -2.5 * below / 20)});
    }
}

}  // namespace

HydrogenKit parseDrumkit(const std::string& xml) {
    pugi::xml_document doc;
    // No DOCTYPE is expanded: the default parse leaves entities of a DTD alone.
    const pugi::xml_parse_result parsed = doc.load_buffer(xml.data(), xml.size());
    if (!parsed) throw std::runtime_error(std::string("drumkit.xml: not XML (") + parsed.description() + ")");
    const pugi::xml_node root = doc.child("drumkit_info");
    if (!root) throw std::runtime_error("drumkit.xml: no <drumkit_info>, not a Hydrogen drumkit");
    HydrogenKit kit;
    kit.name = root.child_value("name");
    for (const pugi::xml_node& i : root.child("instrumentList").children("instrument")) {
        HydrogenInstrument in = instrumentOf(i);
        if (!in.layers.empty()) kit.instruments.push_back(std::move(in));
    }
    return kit;
}

std::vector<HydrogenStroke> kitStrokes(const HydrogenKit& kit, std::vector<int>& lacking) {
    const HydrogenInstrument* best[9] = {};
    int bestScore[9] = {};
    std::vector<const HydrogenInstrument*> toms;
    for (const HydrogenInstrument& in : kit.instruments) {
        const auto [drum, score] = roleOf(in);
        if (drum == tom) toms.push_back(&in);
        else if (drum && (!best[drum] || score < bestScore[drum])) best[drum] = &in, bestScore[drum] = score;
    }
    // The highest tom is the high one, the lowest the low one, and the middle
    // one is whichever lies nearest halfway between them.
    std::stable_sort(toms.begin(), toms.end(), [](auto* a, auto* b) { return pitchOf(*a) > pitchOf(*b); });
    if (toms.size() == 1) best[pitchOf(*toms[0]) >= 30 ? 6 : pitchOf(*toms[0]) <= 10 ? 8 : 7] = toms[0];
    if (toms.size() >= 2) {
        best[6] = toms.front();
        best[8] = toms.back();
        const double half = (pitchOf(*toms.front()) + pitchOf(*toms.back())) / 2.0;
        for (std::size_t i = 1; i + 1 < toms.size(); ++i)
            if (!best[7] || std::abs(pitchOf(*toms[i]) - half) < std::abs(pitchOf(*best[7]) - half)) best[7] = toms[i];
    }
    std::vector<HydrogenStroke> strokes;
    for (int drum = 1; drum <= 8; ++drum) {
        if (best[drum]) addStrokes(*best[drum], drum, strokes);
        else lacking.push_back(drum);
    }
    return strokes;
}
