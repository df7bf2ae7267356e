#include "icon_frame.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace {

// The VGA showed a 320 x 200 picture on a 4:3 screen: each pixel 1.2
// times taller than wide.
constexpr double pixelAspect = 1.2;

// The bass drum as kitgen places it: centre and radius across.
constexpr double kickX = 123, kickY = 150, kickR = 40;

struct Area {
    double x, y, width, height;  // in picture pixels
};

// The smallest square (on the VGA's screen) round what the mask keeps,
// with a little air, and a clear ring of one icon pixel so that nothing
// touches the edge at `size`.
Area frameAround(const KitMask& mask, int size) {
    int left = mask.width, right = -1, top = mask.height, bottom = -1;
    for (int y = 0; y < mask.height; ++y)
        for (int x = 0; x < mask.width; ++x)
            if (mask.at(x, y)) {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
    if (right < 0) throw std::runtime_error("the picture shows no drum set");
    const double width = right + 1 - left, height = bottom + 1 - top;
    const double side = std::max(width, height * pixelAspect) * 1.04 * size / (size - 2);
    const double cx = (left + right + 1) / 2.0, cy = (top + bottom + 1) / 2.0;
    return {cx - side / 2, cy - side / pixelAspect / 2, side, side / pixelAspect};
}

// Only what lies on the bass drum's front, hoop and claws included.
KitMask bassDrumOnly(const KitMask& mask) {
    KitMask only = mask;
    const double rx = kickR + 1.5, ry = rx / pixelAspect;
    for (int y = 0; y < mask.height; ++y)
        for (int x = 0; x < mask.width; ++x) {
            const double u = (x + 0.5 - kickX) / rx, v = (y + 0.5 - kickY) / ry;
            if (u * u + v * v > 1) only.drawn[static_cast<std::size_t>(y) * mask.width + x] = false;
        }
    return only;
}

// One icon pixel: the mean of the picture area it covers, partly covered
// pixels weighed by how much of them it covers, the background as clear.
void averageArea(const RgbImage& picture, const KitMask& mask, double x0, double x1, double y0, double y1,
                 std::uint8_t* to) {
    double colour[3] = {0, 0, 0}, opaque = 0, weight = 0;
    for (int y = static_cast<int>(std::floor(y0)); y < y1; ++y) {
        const double wy = std::min<double>(y + 1, y1) - std::max<double>(y, y0);
        for (int x = static_cast<int>(std::floor(x0)); x < x1; ++x) {
            const double w = wy * (std::min<double>(x + 1, x1) - std::max<double>(x, x0));
            weight += w;
            if (x < 0 || y < 0 || x >= picture.width || y >= picture.height || !mask.at(x, y)) continue;
            const std::uint8_t* p = picture.rgb.data() + (static_cast<std::size_t>(y) * picture.width + x) * 3;
            for (int c = 0; c < 3; ++c) colour[c] += w * p[c];
            opaque += w;
        }
    }
    for (int c = 0; c < 3; ++c) to[c] = opaque > 0 ? static_cast<std::uint8_t>(colour[c] / opaque + 0.5) : 0;
    to[3] = static_cast<std::uint8_t>(255 * opaque / weight + 0.5);
}

}  // namespace

Framing framingFor(int size) { return size >= 48 ? Framing::wholeSet : Framing::bassDrum; }

RgbaImage cutIcon(const RgbImage& picture, const KitMask& mask, Framing framing, int size) {
    if (mask.width != picture.width || mask.height != picture.height)
        throw std::runtime_error("the kit's picture is not the 320 x 200 one kitgen draws");
    const KitMask kept = framing == Framing::wholeSet ? mask : bassDrumOnly(mask);
    const Area area = frameAround(kept, size);
    RgbaImage icon;
    icon.size = size;
    icon.rgba.resize(static_cast<std::size_t>(size) * size * 4);
    const double sx = area.width / size, sy = area.height / size;
    for (int oy = 0; oy < size; ++oy)
        for (int ox = 0; ox < size; ++ox) {
            const double x0 = area.x + ox * sx, y0 = area.y + oy * sy;
            averageArea(picture, kept, x0, x0 + sx, y0, y0 + sy,
                        icon.rgba.data() + (static_cast<std::size_t>(oy) * size + ox) * 4);
        }
    return icon;
}
