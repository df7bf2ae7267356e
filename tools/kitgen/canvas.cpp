/*
 * Draws shapes into a picture of colour indices stored row by row, and picks dithered shades from
 * colour ramps. The drawing methods go through one clipped pixel write, so shapes may hang over
 * the edges.
 */
#include "canvas.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

Canvas::Canvas(int w, int h, std::uint8_t fill)
    : width(w), height(h), pixels(static_cast<std::size_t>(w * h), fill) {}

void Canvas::set(int x, int y, std::uint8_t index) {
    if (inside(x, y)) pixels[static_cast<std::size_t>(y * width + x)] = index;
}

void Canvas::fillRect(int x0, int y0, int x1, int y1, std::uint8_t index) {
    // Both corners are painted and may come in either order: 3 to 5 covers three columns.
    for (int y = std::min(y0, y1); y <= std::max(y0, y1); ++y)
        for (int x = std::min(x0, x1); x <= std::max(x0, x1); ++x) set(x, y, index);
}

void Canvas::frameRect(int x0, int y0, int x1, int y1, std::uint8_t index) {
    // Unlike the filled rectangle, this needs x0 <= x1 and y0 <= y1; a reversed pair draws nothing
    // along that axis.
    for (int x = x0; x <= x1; ++x) { set(x, y0, index); set(x, y1, index); }
    for (int y = y0; y <= y1; ++y) { set(x0, y, index); set(x1, y, index); }
}

void Canvas::line(int x0, int y0, int x1, int y1, std::uint8_t index) {
    int dx = std::abs(x1 - x0), sx = x0 < x1 ? 1 : -1;
    int dy = -std::abs(y1 - y0), sy = y0 < y1 ? 1 : -1;
    // Bresenham's integer error term, good for every direction. From (0,0) to (3,1) it paints
    // (0,0), (1,0), (2,1), (3,1).
    int err = dx + dy;
    for (;;) {
        set(x0, y0, index);
        if (x0 == x1 && y0 == y1) break;
        int e2 = 2 * err;
        if (e2 >= dy) { err += dy; x0 += sx; }
        if (e2 <= dx) { err += dx; y0 += sy; }
    }
}

void Canvas::fillEllipse(double cx, double cy, double rx, double ry,
                         const std::function<int(int, int, double, double)>& shade) {
    int xa = static_cast<int>(std::floor(cx - rx)), xb = static_cast<int>(std::ceil(cx + rx));
    int ya = static_cast<int>(std::floor(cy - ry)), yb = static_cast<int>(std::ceil(cy + ry));
    for (int y = ya; y <= yb; ++y)
        for (int x = xa; x <= xb; ++x) {
            double u = (x + 0.5 - cx) / rx, v = (y + 0.5 - cy) / ry;
            // Tested before `shade` is called, so the callback sees only pixels of this picture.
            if (u * u + v * v > 1.0 || !inside(x, y)) continue;
            int c = shade(x, y, u, v);
            // A negative shade leaves the pixel as it was.
            if (c >= 0) set(x, y, static_cast<std::uint8_t>(c));
        }
}

void Canvas::fillEllipse(double cx, double cy, double rx, double ry, std::uint8_t index) {
    fillEllipse(cx, cy, rx, ry, [index](int, int, double, double) { return int(index); });
}

Canvas Canvas::crop(int x, int y, int w, int h) const {
    // Parts beyond the source become index 0; the check matters because at() has none.
    Canvas out(w, h);
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c) out.set(c, r, inside(x + c, y + r) ? at(x + c, y + r) : 0);
    return out;
}

void Canvas::paste(const Canvas& from, int x, int y) {
    // Index 0 is copied like any other colour, not treated as transparent.
    for (int r = 0; r < from.height; ++r)
        for (int c = 0; c < from.width; ++c) set(x + c, y + r, from.at(c, r));
}

int dither(double level, int x, int y) {
    static const int bayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    double base = std::floor(level);
    double frac = level - base;
    // Level 2.25 exceeds the threshold at 4 of 16 cells, which get 3; the other 12 get 2.
    double threshold = (bayer[y & 3][x & 3] + 0.5) / 16.0;
    return static_cast<int>(base) + (frac > threshold ? 1 : 0);
}

int rampShade(int base, int steps, double brightness, int x, int y) {
    // With 8 steps, brightness 0.5 gives level 3.5: half the pixels take entry 3, half entry 4.
    double level = std::clamp(brightness, 0.0, 1.0) * (steps - 1);
    return base + std::clamp(dither(level, x, y), 0, steps - 1);
}
