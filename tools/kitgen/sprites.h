// The 32 sprites the program draws over the picture.
#pragma once

#include <string>
#include <vector>

#include "canvas.h"

struct NamedSprite {
    std::string name;  // under data/
    Canvas image;
};

std::vector<NamedSprite> makeSprites();
