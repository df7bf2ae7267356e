// The 32 sprites the program draws over the picture.
#pragma once

#include <string>
#include <vector>

#include "canvas.h"

struct NamedSprite {
    std::string name;  // under data/
    Canvas image;
    int x, y;          // where the program draws it (the grid's first cell for the marker and highlight)
};

std::vector<NamedSprite> makeSprites();
