// One instrument hit: the burst over the struck drum and its sound.
#pragma once

#include <cstdint>

// Where instrument 1..8 flashes, and the rectangle saved from under it.
struct FlashPlace {
    int x;
    int y;
    int right;
    int bottom;
};

bool hasFlash(std::int16_t instrument);
FlashPlace flashPlace(std::int16_t instrument);

// Erases the burst of `previousInstrument`, flashes and plays
// `currentInstrument`. Replaces a random instrument 9 by the drum struck;
// a random variant 4 holds the variant chosen only for this hit.
void triggerHit(std::int16_t& currentInstrument, std::int16_t previousInstrument, std::int16_t& variantMode);
