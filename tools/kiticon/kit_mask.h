// Which pixels of the kit's picture are the drum set itself, as against
// the stage, the curtain and the panel: what an icon keeps opaque.
#pragma once

#include <vector>

struct KitMask {
    int width = 0;
    int height = 0;
    std::vector<bool> drawn;  // width * height, rows top down

    bool at(int x, int y) const { return drawn[static_cast<std::size_t>(y) * width + x]; }
};

// The drum set as kitgen draws it into its picture: a pixel belongs to it
// where drawing the set over two different blank pictures gives the same
// colour, so the shadows it casts on the floor stay out.
KitMask drumSetMask();
