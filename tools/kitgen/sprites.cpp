// The sprites, drawn to sit on the picture where the program puts them.
// Sprites drawn in Copy mode take their background from the picture itself,
// so that they join it without a seam.
#include "sprites.h"

#include <cmath>

#include "font.h"
#include "layout.h"
#include "palette.h"
#include "picture.h"

using namespace layout;

namespace {

// Seven segments on a 4 x 7 grid: a..g as on every calculator.
const char* const segmentsOf[10] = {"abcdef", "bc", "abdeg", "abcdg", "bcfg", "acdfg", "acdefg", "abc", "abcdefg", "abcdfg"};

bool hasSegment(const char* segs, char s) {
    for (const char* p = segs; *p; ++p)
        if (*p == s) return true;
    return false;
}

// Draws all seven segments, lit or ghost, so an empty string gives the unlit display. Segments
// overlap at their ends: in "0", where g is off, the two ends of row 3 are still lit by b, c, e
// and f, and the ghost of g shows only in the two pixels between them.
Canvas digit(const char* lit) {
    Canvas d(digitW, digitH, pal::lcdBack);
    // Pixels of each segment; the corners belong to both neighbours.
    auto paint = [&](char seg, bool on) {
        auto put = [&](int x, int y) {
            int now = d.at(x, y);
            int want = on ? (y < 3 ? pal::lcdGlow - 1 : pal::lcdLit) : pal::lcdGhost;
            // A pixel is written over bare background, or by a lit segment over a ghost; a ghost
            // never replaces a lit pixel.
            if (now == pal::lcdBack || (on && now == pal::lcdGhost)) d.set(x, y, static_cast<std::uint8_t>(want));
        };
        switch (seg) {
        case 'a': for (int x = 0; x < 4; ++x) put(x, 0); break;
        case 'b': for (int y = 0; y < 4; ++y) put(3, y); break;
        case 'c': for (int y = 3; y < 7; ++y) put(3, y); break;
        case 'd': for (int x = 0; x < 4; ++x) put(x, 6); break;
        case 'e': for (int y = 3; y < 7; ++y) put(0, y); break;
        case 'f': for (int y = 0; y < 4; ++y) put(0, y); break;
        case 'g': for (int x = 0; x < 4; ++x) put(x, 3); break;
        }
    };
    // Lit segments go first and claim the shared pixels; the ghosts then fill what is left.
    for (char s : std::string("abcdefg"))
        if (hasSegment(lit, s)) paint(s, true);
    for (char s : std::string("abcdefg"))
        if (!hasSegment(lit, s)) paint(s, false);
    return d;
}

// slot counts from 1. Each lamp is cellW - 1 wide and starts one pixel in, which leaves the column
// of the grid line between lamps dark.
Canvas meter(int slot) {
    // The grid frame's last row: dark where the grid lines run, a lamp
    // under each column's cells.
    Canvas m(meterW, meterH, pal::cellLine);
    for (int k = 0; k < 4; ++k) {
        bool on = k + 1 == slot;
        for (int y = 0; y < meterH; ++y)
            for (int x = 0; x < cellW - 1; ++x) {
                bool corner = (x == 0 || x == cellW - 2) && (y == 0 || y == meterH - 1);
                if (corner) continue;
                // A lit lamp has brightness 0.95 in row 0 and 0.77 in row 1, then loses 0.08 a
                // row.
                double b = on ? 0.95 - 0.08 * y - (y == 0 ? 0 : 0.1) : 0.1 + (y == 0 ? 0.05 : 0);
                int c = on ? rampShade(pal::lcd, 16, b, x, y) : pal::lcd + 1 + (y == 0 ? 1 : 0);
                m.set(1 + k * cellW + x, y, static_cast<std::uint8_t>(c));
            }
    }
    return m;
}

enum class Transport { play, pause, stop };

// Starts from a crop of the picture, so the four corner pixels skipped below still show the
// picture and the key looks rounded.
Canvas transport(const Canvas& picture, Transport kind) {
    Canvas t = picture.crop(transportX, transportY, transportW, transportH);
    const int w = transportW, h = transportH;
    // The key cap: lit top edge, dark lower edge, face slightly domed.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            bool corner = (x == 0 || x == w - 1) && (y == 0 || y == h - 1);
            if (corner) continue;
            int c;
            if (y == 0 || x == 0) c = pal::panel + 11;
            else if (y == h - 1 || x == w - 1) c = pal::panel + 2;
            else c = rampShade(pal::panel, 16, 0.36 - 0.02 * y, x, y);
            t.set(x, y, static_cast<std::uint8_t>(c));
        }
    const int cx = w / 2, cy = h / 2;
    switch (kind) {
    case Transport::play:
        for (int y = -3; y <= 3; ++y) {
            // Rows are 1, 3, 5, 7, 5, 3, 1 pixels long from a straight left side, a triangle
            // pointing right. The last pixel of each row is two shades lower along the slope.
            int len = 7 - 2 * std::abs(y);
            for (int x = 0; x < len; ++x) {
                int level = y < 0 ? 13 : (y == 0 ? 12 : 10);
                t.set(cx - 3 + x, cy + y, static_cast<std::uint8_t>(pal::lcd + level - (x > len - 2 ? 2 : 0)));
            }
        }
        break;
    case Transport::pause:
        for (int y = -3; y <= 3; ++y)
            for (int x : {-3, -2, 1, 2}) t.set(cx + x, cy + y, static_cast<std::uint8_t>(pal::amber + (y < 0 ? 14 : 11)));
        break;
    case Transport::stop:
        for (int y = -3; y <= 3; ++y)
            for (int x = -3; x <= 3; ++x) t.set(cx + x, cy + y, static_cast<std::uint8_t>(pal::signal + (y < -1 ? 13 : 10)));
        break;
    }
    return t;
}

// The variant display: three places of the same segments as the tempo's
// digits, every segment faintly there. A variant lights its digit in the
// middle place, random mode "rnd" across all three.
Canvas variant(int mode) {
    // mode must be 1 to 4: 1 to 3 index the digits after subtracting 1, and 4 takes the branch for
    // random mode.
    Canvas v(variantW, variantH, pal::lcdBack);
    const char* places[3] = {"", "", ""};
    static const char* const digits[4] = {"bc", "abdeg", "abcdg", ""};
    if (mode == 4) {
        places[0] = "eg";     // r
        places[1] = "ceg";    // n
        places[2] = "bcdeg";  // d
    } else {
        places[1] = digits[mode - 1];
    }
    // Empty places go through digit as well, since that is what draws their ghosts. The places
    // start at x 7, 13 and 19.
    for (int i = 0; i < 3; ++i) v.paste(digit(places[i]), 7 + 6 * i, 2);
    return v;
}

// Pixels outside the lamp stay 0. The lamp adds 0 to 3 to markerBits: body, top and left edge,
// bottom and right edge, and a 2 by 2 glint.
Canvas marker() {
    Canvas m(cellW, cellH, 0);
    // A lamp inset one pixel inside the cell's inside; the highlight's rim
    // runs round it, so their values never meet on one pixel.
    for (int y = 2; y <= 8; ++y)
        for (int x = 2; x <= 11; ++x) {
            bool corner = (x == 2 || x == 11) && (y == 2 || y == 8);
            if (corner) continue;
            int shade = 0;
            if (y == 2 || x == 2) shade = 1;
            if (y == 8 || x == 11) shade = 2;
            if ((y == 3 || y == 4) && (x == 4 || x == 5)) shade = 3;
            m.set(x, y, static_cast<std::uint8_t>(pal::markerBits + shade));
        }
    return m;
}

// Row 0 and column 0, where the cell's grid lines run, stay 0; the rim is one value above the
// fill.
Canvas highlight() {
    Canvas h(cellW, cellH, 0);
    for (int y = 1; y < cellH; ++y)
        for (int x = 1; x < cellW; ++x) {
            bool rim = x == 1 || x == cellW - 1 || y == 1 || y == cellH - 1;
            h.set(x, y, static_cast<std::uint8_t>(pal::highlightBits + (rim ? 1 : 0)));
        }
    return h;
}

// column counts from 1. Every strip spans all four columns, with an arrow over the chosen one and
// a two-pixel dot over each of the others.
Canvas columnStrip(const Canvas& picture, int column) {
    Canvas s = picture.crop(columnX, columnY, columnW, columnH);
    for (int c = 1; c <= 4; ++c) {
        int left = 1 + (c - 1) * cellW + 3;  // over the cell's inside, 8 wide
        if (c == column) {
            // The row loses a pixel at each side as y grows: 8, 6, 4, then 2 wide, and nothing
            // from y 4 on, a triangle pointing down. Its shades are amber + 15, 12, 11 and 10.
            for (int y = 0; y < columnH; ++y)
                for (int x = y; x < 8 - y; ++x)
                    s.set(left + x, y, static_cast<std::uint8_t>(pal::amber + (y == 0 ? 15 : 13 - y)));
        } else {
            s.set(left + 3, columnH - 2, pal::panel + 4);
            s.set(left + 4, columnH - 2, pal::panel + 4);
        }
    }
    return s;
}

// The burst: a jagged star, white hot in the middle, and its mask.
void burst(Canvas& image, Canvas& mask) {
    image = Canvas(burstW, burstH, 0);
    // Each pixel ends as one of two pairs: mask 0xFF with image 0 outside the star, or mask 0 with
    // a colour inside. Image and mask must therefore be set together.
    mask = Canvas(burstW, burstH, 0xFF);
    constexpr int points = 11;
    double outer[points];
    // A fixed seed gives the same star on every run; the unsigned arithmetic below wraps, which
    // the language defines.
    std::uint32_t seed = 0x9E3779B9u;
    for (double& r : outer) {
        seed = seed * 1664525u + 1013904223u;
        // Bits 8 to 23 of the seed, scaled to a tip radius between 0.82 and 1.0.
        r = 0.82 + 0.18 * ((seed >> 8) & 0xFFFF) / 65535.0;
    }
    // The radii are half a pixel short, so that the centres of the outermost pixels land on 1 or
    // -1.
    const double cx = burstW / 2.0, cy = burstH / 2.0, rx = burstW / 2.0 - 0.5, ry = burstH / 2.0 - 0.5;
    for (int y = 0; y < burstH; ++y)
        for (int x = 0; x < burstW; ++x) {
            double u = (x + 0.5 - cx) / rx, v = (y + 0.5 - cy) / ry;
            double r = std::sqrt(u * u + v * v);
            double angle = std::atan2(v, u) + 3.14159265358979;
            double a = angle / (2 * 3.14159265358979) * points;
            // A full turn gives 11 here, and the remainder brings it back to tip 0 rather than
            // past the end of outer.
            int i = static_cast<int>(std::floor(a)) % points;
            double pos = a - std::floor(a);  // 0 at a tip, 1 at the next tip
            double tipA = outer[i], tipB = outer[(i + 1) % points];
            double valley = 0.46;
            // Runs straight from one tip down to the valley and up to the next: with tipA 0.9, pos
            // 0.25 gives 0.9 - 0.44 * 0.5 = 0.68.
            double edge = pos < 0.5 ? tipA + (valley - tipA) * (pos / 0.5) : valley + (tipB - valley) * ((pos - 0.5) / 0.5);
            if (r > edge) continue;
            double k = r / edge;  // 0 centre .. 1 edge
            int colour;
            if (k > 0.86) colour = pal::fire + 1;  // dark rim so it reads over light heads
            else colour = rampShade(pal::fire, 16, 1.0 - 0.95 * k * k, x, y);
            image.set(x, y, static_cast<std::uint8_t>(colour));
            mask.set(x, y, 0);
        }
}

void songBadge(Canvas& image, Canvas& mask) {
    image = Canvas(badgeW, badgeH, 0);
    // Paired with the image as in the burst: the mask is cleared just where the badge is painted,
    // so the skipped corners stay outside it.
    mask = Canvas(badgeW, badgeH, 0xFF);
    for (int y = 0; y < badgeH; ++y)
        for (int x = 0; x < badgeW; ++x) {
            bool corner = (x == 0 || x == badgeW - 1) && (y == 0 || y == badgeH - 1);
            if (corner) continue;
            int c = y == 0 ? pal::signal + 12 : (y == badgeH - 1 ? pal::signal + 5 : pal::signal + 9);
            image.set(x, y, static_cast<std::uint8_t>(c));
            mask.set(x, y, 0);
        }
    // A note, then the word.
    const int nx = 3;
    image.set(nx + 2, 1, pal::white);
    image.set(nx + 2, 2, pal::white);
    image.set(nx + 2, 3, pal::white);
    image.set(nx + 3, 1, pal::white);
    image.set(nx, 4, pal::white);
    image.set(nx + 1, 4, pal::white);
    image.set(nx + 1, 3, pal::white);
    image.set(nx + 2, 4, pal::white);
    drawText(image, 9, 1, "SONG", pal::white);
    for (int x = 0; x < badgeW; ++x)
        if (image.at(x, badgeH - 1) == pal::white) image.set(x, badgeH - 1, pal::signal + 15);
}

}  // namespace

// One picture serves every crop, so the transport keys and the column strips take their background
// from the same drawing.
std::vector<NamedSprite> makeSprites() {
    const Canvas picture = makePicture();
    std::vector<NamedSprite> out;
    for (int n = 1; n <= 4; ++n)
        out.push_back({"meter0" + std::to_string(n) + ".awd", meter(n)});
    // The size given here does not matter, as burst replaces both canvases.
    Canvas pow(1, 1), powMask(1, 1);
    burst(pow, powMask);
    out.push_back({"pow.awd", pow});
    out.push_back({"powmask.awd", powMask});
    Canvas demo(1, 1), demoMask(1, 1);
    songBadge(demo, demoMask);
    out.push_back({"demo.awd", demo});
    out.push_back({"demomask.awd", demoMask});
    out.push_back({"play.awd", transport(picture, Transport::play)});
    out.push_back({"stop.awd", transport(picture, Transport::stop)});
    out.push_back({"pause.awd", transport(picture, Transport::pause)});
    for (int d = 1; d <= 9; ++d)
        out.push_back({std::to_string(d) + ".awd", digit(segmentsOf[d])});
    out.push_back({"0.awd", digit(segmentsOf[0])});
    out.push_back({"#.awd", digit("")});
    for (int v = 1; v <= 4; ++v)
        out.push_back({"ss0" + std::to_string(v) + ".awd", variant(v)});
    out.push_back({"sel.awd", marker()});
    for (int c = 1; c <= 4; ++c)
        out.push_back({"sel0" + std::to_string(c) + ".awd", columnStrip(picture, c)});
    out.push_back({"selhit.awd", highlight()});
    return out;
}
