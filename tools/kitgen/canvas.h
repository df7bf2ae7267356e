// An indexed-colour picture to draw into: the screen, or one sprite.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

struct Canvas {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;

    Canvas(int w, int h, std::uint8_t fill = 0);
    bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
    std::uint8_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y * width + x)]; }
    void set(int x, int y, std::uint8_t index);
    void fillRect(int x0, int y0, int x1, int y1, std::uint8_t index);
    void frameRect(int x0, int y0, int x1, int y1, std::uint8_t index);
    void line(int x0, int y0, int x1, int y1, std::uint8_t index);
    // Paints every pixel whose centre lies in the ellipse, asking `shade`
    // for its colour; u and v run from -1 to 1 across the ellipse.
    void fillEllipse(double cx, double cy, double rx, double ry,
                     const std::function<int(int x, int y, double u, double v)>& shade);
    void fillEllipse(double cx, double cy, double rx, double ry, std::uint8_t index);
    // A copy of part of the picture.
    Canvas crop(int x, int y, int w, int h) const;
    void paste(const Canvas& from, int x, int y);
};

// Ordered dithering: a shade between ramp steps becomes a pattern of the two
// nearest steps, which reads as a smooth gradient at 320 x 200.
int dither(double level, int x, int y);

// A colour from a ramp of `steps` entries starting at `base`, for a
// brightness 0..1.
int rampShade(int base, int steps, double brightness, int x, int y);
