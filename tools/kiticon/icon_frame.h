// An icon cut from the kit's picture: the part framed, scaled down to a
// square, transparent wherever the drum set is not.
#pragma once

#include <cstdint>
#include <vector>

#include "kit_mask.h"
#include "kit_picture.h"

struct RgbaImage {
    int size = 0;  // size x size pixels
    std::vector<std::uint8_t> rgba;  // rows top down, alpha not premultiplied
};

enum class Framing {
    wholeSet,  // every drum and cymbal with its stand, nothing cut
    bassDrum,  // the bass drum's head with the name, where a whole set would be a blur
};

// The framing that reads best at `size` pixels.
Framing framingFor(int size);

RgbaImage cutIcon(const RgbImage& picture, const KitMask& mask, Framing framing, int size);
