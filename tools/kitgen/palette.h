// The kit's 256 colours and where each ramp starts. Sprites and the picture
// share them; the grid block is laid out so that Xor drawing lands on chosen
// colours.
#pragma once

#include <array>
#include <cstdint>

struct Rgb6 {
    std::uint8_t red, green, blue;  // 0..63, as the VGA DAC holds them
};

using Palette = std::array<Rgb6, 256>;

namespace pal {
constexpr int black = 0;
constexpr int white = 1;
constexpr int outline = 2;  // near-black for contours

constexpr int rampSteps = 16;
constexpr int backdrop = 16;   // 32 steps: the stage wall, dark to spotlit
constexpr int backdropSteps = 32;
constexpr int floor = 48;      // stage boards
constexpr int shell = 64;      // lacquered drum shells
constexpr int chrome = 80;     // hoops, stands, lugs
constexpr int bronze = 96;     // cymbals
constexpr int head = 112;      // coated drum heads
constexpr int panel = 128;     // the editor's metal face
constexpr int fire = 144;      // the hit burst, dark red to white
constexpr int lcd = 160;       // green display
constexpr int amber = 176;     // amber lamps and text
constexpr int signal = 192;    // red lamps, song badge
constexpr int rug = 208;       // the rug under the kit

// Named steps of the green display ramp.
constexpr int lcdBack = lcd + 0;
constexpr int lcdGhost = lcd + 3;
constexpr int lcdLit = lcd + 13;
constexpr int lcdGlow = lcd + 15;

// The grid block. A cell's inside is `cellBase`, its lines `cellLine`. The
// marker Xors `markerBits` (plus a shade offset 0..3), the column highlight
// `highlightBits` (plus 0..1 for its rim), so every combination is an entry
// of this block that has been given its own colour.
constexpr int gridBlock = 0xE0;
constexpr int cellBase = 0xE0;
constexpr int cellLine = 0xE4;
constexpr int cellBevel = 0xE5;
constexpr int markerBits = 0x08;
constexpr int highlightBits = 0x10;
}  // namespace pal

Palette makePalette();
