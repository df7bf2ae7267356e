// A Hydrogen drumkit's drumkit.xml, read with pugixml, and the kit's eight
// drums found in it: by an instrument's MIDI note where the kit gives one,
// else by the words of its name; three strokes from its layers by velocity.
#pragma once

#include <string>
#include <vector>

struct HydrogenLayer {
    std::string file;  // as drumkit.xml names it, relative to the kit's folder
    double low = 0, high = 1;  // the velocities it plays for
    double gain = 1;
};

struct HydrogenInstrument {
    std::string name;
    int note = -1;  // its MIDI note, -1 when the kit gives none
    double gain = 1;  // the instrument's gain and fader, and its component's gain
    std::vector<HydrogenLayer> layers;
};

struct HydrogenKit {
    std::string name;
    std::vector<HydrogenInstrument> instruments;
};

// One of the 24 strokes: which layer, at what gain.
struct HydrogenStroke {
    int instrument = 0, variant = 0;
    std::string file, from;  // the layer's file; the instrument's name
    double gain = 1;
};

// Throws std::runtime_error when the text is not a drumkit.xml.
HydrogenKit parseDrumkit(const std::string& xml);

// The strokes the kit gives, and the drums (1..8) it lacks.
std::vector<HydrogenStroke> kitStrokes(const HydrogenKit& kit, std::vector<int>& lacking);
