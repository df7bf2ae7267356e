/*
 * Draws the kit over colour 0 and over colour 255: a pixel left untouched differs between the two
 * and stays outside the mask.
 */
#include "kit_mask.h"

#include "../kitgen/picture.h"

KitMask drumSetMask() {
    Canvas overDark(320, 200, 0);
    Canvas overLight(320, 200, 255);
    drawKit(overDark);
    drawKit(overLight);
    KitMask mask;
    mask.width = overDark.width;
    mask.height = overDark.height;
    mask.drawn.resize(overDark.pixels.size());
    for (std::size_t i = 0; i < overDark.pixels.size(); ++i) mask.drawn[i] = overDark.pixels[i] == overLight.pixels[i];
    return mask;
}
