/*
 * Works from text to strokes without touching the disk. parseDrumkit() builds the instruments,
 * filling in defaults for what the XML leaves out and dropping those without a layer, so that
 * addStrokes() can count on at least one. kitStrokes() then gives each instrument a role, keeps
 * the best fit for drums 1 to 5, and shares the toms out over 6 to 8 by height. Each drum found
 * yields three strokes, soft to hard.
 */
#include "hydrogen_kit.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <stdexcept>

#include "instrument_roles.h"

namespace {

double number(const pugi::xml_node& node, const char* child, double otherwise) {
    const pugi::xml_node n = node.child(child);
    return n ? n.text().as_double(otherwise) : otherwise;
}

// `holder` is an instrument or one of its components. A layer without a file name is skipped; one
// without a range plays for all velocities, 0 to 1.
std::vector<HydrogenLayer> layersOf(const pugi::xml_node& holder) {
    std::vector<HydrogenLayer> layers;
    for (const pugi::xml_node& l : holder.children("layer")) {
        HydrogenLayer layer{l.child_value("filename"), number(l, "min", 0), number(l, "max", 1), number(l, "gain", 1)};
        if (!layer.file.empty()) layers.push_back(layer);
    }
    // The oldest kits name one file in the instrument itself.
    if (layers.empty() && *holder.child_value("filename")) layers.push_back({holder.child_value("filename"), 0, 1, 1});
    return layers;
}

HydrogenInstrument instrumentOf(const pugi::xml_node& node) {
    HydrogenInstrument in;
    in.name = node.child_value("name");
    if (node.child("midiOutNote")) in.note = node.child("midiOutNote").text().as_int(-1);
    // Both are factors, and a missing one counts as 1: gain 0.8 with volume 0.5 gives 0.4.
    in.gain = number(node, "gain", 1) * number(node, "volume", 1);
    // Newer kits keep the layers in components; the first that has any plays.
    in.layers = layersOf(node);
    for (const pugi::xml_node& c : node.children("instrumentComponent")) {
        // Tested before the component is read, so that a later one neither replaces the layers nor
        // adds its gain.
        if (!in.layers.empty()) break;
        in.layers = layersOf(c);
        in.gain *= number(c, "gain", 1);
    }
    // low + high is twice the middle of the range: 0 to 0.3 sorts before 0.3 to 1. Layers with
    // equal sums keep their order in the file.
    std::stable_sort(in.layers.begin(), in.layers.end(),
                     [](const HydrogenLayer& a, const HydrogenLayer& b) { return a.low + a.high < b.low + b.high; });
    return in;
}

void addStrokes(const HydrogenInstrument& in, int drum, std::vector<HydrogenStroke>& out) {
    const std::size_t n = in.layers.size();
    // Lowest, middle and highest layer; one layer at three gains 2.5 dB apart.
    const std::size_t pick[4] = {0, 0, n / 2, n - 1};
    for (int v = 1; v <= 3; ++v) {
        const HydrogenLayer& layer = in.layers[n == 2 && v == 2 ? 1 : pick[v]];
        // Steps of 2.5 dB below the hard stroke. One layer gives 2, 1 and 0 steps, factors of
        // about 0.56, 0.75 and 1. Two layers give the soft stroke the lower one and the others the
        // upper, the medium one step down. Five give layers 0, 2 and 4 as they are.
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
    // Without an instrumentList pugixml hands back an empty node, and the kit simply has no
    // instruments.
    for (const pugi::xml_node& i : root.child("instrumentList").children("instrument")) {
        HydrogenInstrument in = instrumentOf(i);
        if (!in.layers.empty()) kit.instruments.push_back(std::move(in));
    }
    return kit;
}

std::vector<HydrogenStroke> kitStrokes(const HydrogenKit& kit, std::vector<int>& lacking) {
    // Indexed by drum number, so entry 0 stays unused. The pointers lead into kit.instruments,
    // which does not change here.
    const HydrogenInstrument* best[9] = {};
    int bestScore[9] = {};
    std::vector<const HydrogenInstrument*> toms;
    for (const HydrogenInstrument& in : kit.instruments) {
        const Role role = roleOf(in.name, in.note);
        // The lower rank wins, and the first listed on a tie: on note 38, "Snare" ranks 0 and
        // "Snare Rim" 2.
        if (role.drum == anyTom) toms.push_back(&in);
        else if (role.drum && (!best[role.drum] || role.rank < bestScore[role.drum]))
            best[role.drum] = &in, bestScore[role.drum] = role.rank;
    }
    // The highest tom is the high one, the lowest the low one, and the middle
    // one is whichever lies nearest halfway between them.
    auto height = [](const HydrogenInstrument* t) { return tomHeight(t->name, t->note); };
    std::stable_sort(toms.begin(), toms.end(), [&height](auto* a, auto* b) { return height(a) > height(b); });
    // A lone tom goes where its height puts it: "Hi Tom" (30) is the high one, "Floor Tom" (0) the
    // low one, and a plain "Tom" without a note (15) the middle one.
    if (toms.size() == 1) best[height(toms[0]) >= 25 ? 6 : height(toms[0]) <= 10 ? 8 : 7] = toms[0];
    if (toms.size() >= 2) {
        best[6] = toms.front();
        best[8] = toms.back();
        // For heights 30, 22, 12 and 0 halfway is 15, and 12 is nearer than 22. On a tie the
        // higher tom stays. With just two toms the loop does not run, and drum 7 is lacking.
        const double half = (height(toms.front()) + height(toms.back())) / 2.0;
        for (std::size_t i = 1; i + 1 < toms.size(); ++i)
            if (!best[7] || std::abs(height(toms[i]) - half) < std::abs(height(best[7]) - half)) best[7] = toms[i];
    }
    std::vector<HydrogenStroke> strokes;
    for (int drum = 1; drum <= 8; ++drum) {
        if (best[drum]) addStrokes(*best[drum], drum, strokes);
        else lacking.push_back(drum);
    }
    return strokes;
}
