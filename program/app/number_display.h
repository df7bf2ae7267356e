// Small numbers drawn with the digit glyphs (the tempo).
#pragma once

#include <cstdint>
#include <string>

// The text whose characters are drawn, one glyph position each: "#" fillers,
// digits and a minus sign (which has no glyph).
std::string numberGlyphs(std::int16_t value);

// First glyph at (x + 5, y), each next one 5 pixels further right.
void drawNumber(std::int16_t x, std::int16_t y, std::int16_t value);
