/*
 * Builds a number's text first, padded in front to a fixed width, then steps through it a
 * character at a time, so that padding and unknown characters still take up a place.
 */
#include "program/app/number_display.h"

#include <algorithm>

#include "program/graphics/sprite.h"
#include "program/state/machine_state.h"

std::string numberGlyphs(std::int16_t value) {
    const int v = std::min<int>(value, 999);
    // Printed as numbers always were: a blank where a plus sign would be.
    std::string text = (v >= 0 ? " " : "-") + std::to_string(v >= 0 ? v : -v);
    if (text.size() < 4) {
        text.insert(0, 4 - text.size(), '#');
    }
    // The blank counts towards the four characters and goes only after padding: 95 becomes " 95",
    // "# 95", then "#95", while -5 stays "##-5".
    text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
    return text;
}

void drawNumber(std::int16_t x, std::int16_t y, std::int16_t value) {
    const std::string text = numberGlyphs(value);
    for (std::size_t i = 1; i <= text.size(); ++i) {
        const char c = text[i - 1];
        const int glyphX = x + 5 * static_cast<int>(i);
        if (c == '#') {
            drawSprite(glyphX, y, machineState.hashSprite, DrawMode::Copy);
        } else if (c >= '0' && c <= '9') {
            drawSprite(glyphX, y, machineState.digitSprite[c - '0'], DrawMode::Copy);
        }
    }
}
