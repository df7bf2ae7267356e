/*
 * Builds the 256-entry palette at the 6 bits a channel that the DAC takes. Key colours are given
 * as 8-bit values, blended as fractions of 1 and rounded once, on the way into the table, so ramps
 * gather no rounding error. Fixed entries, greys, ramps (16..223) and the grid block (224..255)
 * together cover the table. In the grid block order matters, since a filler colour goes in first
 * and the chosen colours then replace it.
 */
#include "palette.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <vector>

namespace {

struct Rgb {
    double r, g, b;  // 0..1
};

Rgb mix(Rgb a, Rgb b, double t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

Rgb6 toDac(Rgb c) {
    // Rounds to nearest: 128 of 255 is 0.502, times 63 is 31.6, stored as 32. The clamp keeps a
    // value outside 0..1 from wrapping in the byte.
    auto q = [](double v) { return static_cast<std::uint8_t>(std::clamp(std::lround(v * 63.0), 0L, 63L)); };
    return {q(c.r), q(c.g), q(c.b)};
}

// A ramp through several key colours, evenly spread over `steps` entries.
void ramp(Palette& p, int base, int steps, std::initializer_list<Rgb> keys) {
    std::vector<Rgb> k(keys);
    for (int i = 0; i < steps; ++i) {
        // The position among the keys, from 0 to the last key's index. With 16 steps and 4 keys,
        // entries 0, 5, 10 and 15 are the keys themselves. A single step takes the first key,
        // which also avoids dividing by zero.
        double t = steps == 1 ? 0.0 : static_cast<double>(i) / (steps - 1) * (k.size() - 1);
        // The last entry has t equal to the last key's index, so j is held one lower and the blend
        // runs fully to k[j + 1]. This needs at least two keys, or size() - 2 wraps round.
        std::size_t j = std::min(static_cast<std::size_t>(t), k.size() - 2);
        p[static_cast<std::size_t>(base + i)] = toDac(mix(k[j], k[j + 1], t - j));
    }
}

Rgb rgb(int r, int g, int b) { return {r / 255.0, g / 255.0, b / 255.0}; }

}  // namespace

Palette makePalette() {
    Palette p{};
    p[pal::black] = {0, 0, 0};
    p[pal::white] = {63, 63, 63};
    p[pal::outline] = {2, 2, 3};
    // Starts at 3 to leave the three entries above alone; entry 3 is a fifth of the way to white,
    // entry 15 white itself.
    for (int i = 3; i < 16; ++i) p[i] = toDac(mix(rgb(0, 0, 0), rgb(255, 255, 255), i / 15.0));

    ramp(p, pal::backdrop, pal::backdropSteps,
         {rgb(4, 4, 10), rgb(14, 12, 34), rgb(34, 22, 62), rgb(70, 40, 96), rgb(120, 72, 128)});
    ramp(p, pal::floor, 16, {rgb(14, 8, 4), rgb(54, 30, 14), rgb(110, 66, 32), rgb(170, 116, 64)});
    ramp(p, pal::shell, 16,
         {rgb(20, 2, 6), rgb(80, 8, 18), rgb(150, 18, 34), rgb(210, 60, 70), rgb(255, 190, 190)});
    ramp(p, pal::chrome, 16,
         {rgb(14, 16, 22), rgb(60, 66, 80), rgb(130, 138, 156), rgb(200, 208, 222), rgb(255, 255, 255)});
    ramp(p, pal::bronze, 16,
         {rgb(40, 24, 6), rgb(110, 70, 18), rgb(182, 128, 40), rgb(232, 186, 92), rgb(255, 246, 200)});
    ramp(p, pal::head, 16, {rgb(70, 64, 54), rgb(160, 152, 134), rgb(222, 216, 198), rgb(255, 252, 240)});
    ramp(p, pal::panel, 16,
         {rgb(10, 11, 14), rgb(28, 30, 36), rgb(52, 56, 64), rgb(92, 98, 108), rgb(170, 176, 186)});
    ramp(p, pal::fire, 16,
         {rgb(110, 10, 0), rgb(220, 50, 0), rgb(255, 140, 0), rgb(255, 220, 40), rgb(255, 255, 230)});
    ramp(p, pal::lcd, 16,
         {rgb(6, 20, 12), rgb(12, 40, 22), rgb(40, 120, 60), rgb(110, 230, 110), rgb(220, 255, 200)});
    ramp(p, pal::amber, 16, {rgb(30, 14, 0), rgb(120, 60, 0), rgb(240, 150, 20), rgb(255, 230, 150)});
    ramp(p, pal::signal, 16, {rgb(40, 0, 4), rgb(140, 10, 20), rgb(230, 40, 40), rgb(255, 200, 190)});
    ramp(p, pal::rug, 16, {rgb(10, 14, 22), rgb(26, 36, 54), rgb(48, 64, 90), rgb(90, 104, 128)});

    // The grid block: cells, and what the marker and the highlight make of them.
    auto set = [&p](int i, int r, int g, int b) { p[static_cast<std::size_t>(i)] = toDac(rgb(r, g, b)); };
    // Must come before the other calls of set, which overwrite it.
    for (int i = pal::gridBlock; i < 256; ++i) set(i, 255, 0, 255);  // loud, so a stray value shows
    set(pal::cellBase, 20, 22, 30);
    set(pal::cellLine, 6, 7, 10);
    set(pal::cellBevel, 34, 37, 48);
    // cellBase shares no bits with the marker, the highlight or the shades 0..3, so each
    // combination has its own index: marker 0xE8..0xEB, highlight 0xF0 and 0xF1, both 0xF8..0xFB.
    // Drawing the same Xor again brings the cell back.
    const int m = pal::markerBits, h = pal::highlightBits, b = pal::cellBase;
    // Marker on a plain cell: an amber lamp (body, top light, shadow, hot centre).
    set(b ^ m ^ 0, 236, 132, 16);
    set(b ^ m ^ 1, 255, 204, 96);
    set(b ^ m ^ 2, 150, 70, 6);
    set(b ^ m ^ 3, 255, 240, 190);
    // Highlighted cell: lit blue-green, with a brighter rim.
    set(b ^ h ^ 0, 26, 70, 84);
    set(b ^ h ^ 1, 60, 140, 156);
    // Marker in the highlighted column: the cursor's own lamp, yellow-white.
    set(b ^ h ^ m ^ 0, 255, 226, 60);
    set(b ^ h ^ m ^ 1, 255, 255, 200);
    set(b ^ h ^ m ^ 2, 196, 140, 10);
    set(b ^ h ^ m ^ 3, 255, 255, 255);
    return p;
}
