#include "kit_parts.h"

#include <algorithm>
#include <cmath>

#include "palette.h"

namespace {

constexpr double lightX = -0.48, lightY = -0.58, lightZ = 0.66;

double lambert(double nx, double ny, double nz) {
    return std::max(0.0, nx * lightX + ny * lightY + nz * lightZ);
}

// Chrome has no colour of its own: it shows the room. Surfaces facing up
// catch the bright ceiling, those facing down the dark floor, with a hard
// horizon between them and a hot spot where the light reflects.
double chromeLevel(double nx, double ny, double nz) {
    double sky = ny < 0.05 ? 0.62 + 0.3 * std::min(1.0, -ny * 1.6) : 0.16 + 0.18 * (1.0 - ny);
    double hx = lightX, hy = lightY, hz = lightZ + 1.0;
    double hl = std::sqrt(hx * hx + hy * hy + hz * hz);
    double spec = std::pow(std::max(0.0, (nx * hx + ny * hy + nz * hz) / hl), 40.0);
    return std::clamp(sky * (0.55 + 0.45 * nz) + spec, 0.0, 1.0);
}

}  // namespace

void drawShell(Canvas& c, double cx, double top, double rx, double ry, double depth) {
    for (int x = static_cast<int>(std::floor(cx - rx)); x <= static_cast<int>(std::ceil(cx + rx)); ++x) {
        double u = (x + 0.5 - cx) / rx;
        if (std::abs(u) > 1.0) continue;
        double nz = std::sqrt(1.0 - u * u);
        double lowEdge = top + depth + ry * nz;
        for (int y = static_cast<int>(std::floor(top)); y <= static_cast<int>(std::ceil(lowEdge)); ++y) {
            if (y + 0.5 > lowEdge) continue;
            double along = (y + 0.5 - top) / (depth + ry);
            double d = lambert(u, 0.0, nz);
            // Lacquer: a broad glow plus a sharp window reflection.
            double spec = std::pow(std::max(0.0, 1.0 - std::abs(u + 0.45) * 5.0), 2.0);
            double b = 0.1 + 0.55 * d + 0.45 * spec - 0.12 * along;
            c.set(x, y, static_cast<std::uint8_t>(rampShade(pal::shell, 16, b, x, y)));
        }
    }
}

void drawMetalShell(Canvas& c, double cx, double top, double rx, double ry, double depth) {
    for (int x = static_cast<int>(std::floor(cx - rx)); x <= static_cast<int>(std::ceil(cx + rx)); ++x) {
        double u = (x + 0.5 - cx) / rx;
        if (std::abs(u) > 1.0) continue;
        double nz = std::sqrt(1.0 - u * u);
        double lowEdge = top + depth + ry * nz;
        for (int y = static_cast<int>(std::floor(top)); y <= static_cast<int>(std::ceil(lowEdge)); ++y) {
            if (y + 0.5 > lowEdge) continue;
            double along = (y + 0.5 - top - ry * nz) / depth;  // 0 at the top hoop .. 1 at the bottom one
            // A cylinder of mirror: the ceiling in its upper half, the floor in its lower.
            double b = along < 0.45 ? 0.72 - 0.25 * along : 0.3 - 0.15 * along;
            b += 0.3 * std::pow(std::max(0.0, 1.0 - std::abs(u + 0.4) * 4.0), 2.0);  // the window
            b -= 0.25 * (1.0 - nz);  // darker towards the sides, where it turns away
            int level = static_cast<int>(std::lround(std::clamp(b, 0.0, 1.0) * 15));
            c.set(x, y, static_cast<std::uint8_t>(pal::chrome + level));
        }
    }
}

void drawHead(Canvas& c, double cx, double cy, double rx, double ry) {
    c.fillEllipse(cx, cy, rx, ry, [](int x, int y, double u, double v) {
        double r = std::sqrt(u * u + v * v);
        double b = 0.72 - 0.22 * u - 0.18 * v;
        if (r > 0.86) b -= 0.25 * (r - 0.86) / 0.14;  // the collar where the head bends over the shell
        return rampShade(pal::head, 16, b, x, y);
    });
}

void drawHoop(Canvas& c, double cx, double cy, double rx, double ry, double thickness, bool frontOnly) {
    c.fillEllipse(cx, cy, rx, ry, [=](int x, int y, double, double) {
        // Measure across the tube in pixels, so that the flat sides of a
        // squashed ellipse keep the hoop's width.
        double px = x + 0.5 - cx, py = y + 0.5 - cy;
        if (frontOnly && py < 0) return -1;
        double ang = std::atan2(py / ry, px / rx);
        double edge = std::hypot(rx * std::cos(ang), ry * std::sin(ang));
        double tube = (std::hypot(px, py) - (edge - thickness)) / thickness;  // 0 inner edge .. 1 outer edge
        if (tube < 0.0) return -1;
        double s = std::clamp(tube * 2.0 - 1.0, -1.0, 1.0);
        double nx = s * std::cos(ang), ny = s * std::sin(ang) * (rx / std::max(rx, ry));
        double nz = std::sqrt(std::max(0.0, 1.0 - s * s));
        return pal::chrome + static_cast<int>(std::lround(chromeLevel(nx, ny, nz) * 15));
    });
}

void drawLugs(Canvas& c, double cx, double top, double rx, double ry, double depth, int count) {
    for (int i = 0; i < count; ++i) {
        double u = -0.78 + 1.56 * (i + 0.5) / count;
        int x = static_cast<int>(std::floor(cx + u * rx));
        double nz = std::sqrt(1.0 - u * u);
        int y0 = static_cast<int>(top + ry * nz + depth * 0.32), y1 = static_cast<int>(top + ry * nz + depth * 0.6);
        // A small casing: lit on the side that faces the light, a bright cap on top.
        for (int y = y0; y <= y1; ++y) {
            double level = 0.42 - 0.25 * u - 0.03 * (y - y0);
            c.set(x, y, static_cast<std::uint8_t>(rampShade(pal::chrome, 16, level + 0.12, x, y)));
            c.set(x + 1, y, static_cast<std::uint8_t>(rampShade(pal::chrome, 16, level - 0.12, x + 1, y)));
        }
        c.set(x, y0, pal::chrome + 14);
        c.set(x + 1, y1 + 1, pal::shell + 1);
    }
}

void drawCymbal(Canvas& c, double cx, double cy, double rx, double ry, double angle) {
    const double ca = std::cos(angle), sa = std::sin(angle);
    int reach = static_cast<int>(std::ceil(std::max(rx, ry))) + 1;
    for (int y = static_cast<int>(cy) - reach; y <= static_cast<int>(cy) + reach; ++y)
        for (int x = static_cast<int>(cx) - reach; x <= static_cast<int>(cx) + reach; ++x) {
            double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
            double u = (dx * ca + dy * sa) / rx, v = (-dx * sa + dy * ca) / ry;
            double r = std::sqrt(u * u + v * v);
            if (r > 1.0) continue;
            double theta = std::atan2(v, u);
            double b;
            if (r < 0.16) {
                // The bell: a dome, brightest on its upper left.
                b = 0.6 + 0.35 * (-(u + v) / 0.16) * 0.5 + 0.2;
            } else {
                double cone = 0.42 + 0.18 * (1.0 - r) - 0.12 * v;
                double grooves = 0.07 * std::sin(r * 70.0);
                // Lathe-turned metal shines along the radius that points to the light.
                double streak = std::pow(std::abs(std::cos(theta - 2.3)), 14.0) * 0.45;
                b = cone + grooves + streak;
                if (r > 0.93) b -= 0.25;
            }
            c.set(x, y, static_cast<std::uint8_t>(rampShade(pal::bronze, 16, b, x, y)));
        }
}

void drawTube(Canvas& c, double x0, double y0, double x1, double y1, double width) {
    double dx = x1 - x0, dy = y1 - y0, len = std::hypot(dx, dy);
    if (len <= 0) return;
    double nx = -dy / len, ny = dx / len;  // across the tube
    if (nx > 0 || (nx == 0 && ny > 0)) { nx = -nx; ny = -ny; }  // point the "left" side towards the light
    int xa = static_cast<int>(std::floor(std::min(x0, x1) - width)), xb = static_cast<int>(std::ceil(std::max(x0, x1) + width));
    int ya = static_cast<int>(std::floor(std::min(y0, y1) - width)), yb = static_cast<int>(std::ceil(std::max(y0, y1) + width));
    for (int y = ya; y <= yb; ++y)
        for (int x = xa; x <= xb; ++x) {
            double px = x + 0.5 - x0, py = y + 0.5 - y0;
            double t = (px * dx + py * dy) / (len * len);
            if (t < 0 || t > 1) continue;
            double across = px * nx + py * ny;  // positive towards the lit side
            double s = across / (width / 2);
            if (std::abs(s) > 1.0) continue;
            double nz = std::sqrt(1.0 - s * s);
            double level = chromeLevel(s * nx, s * ny - 0.3, nz);
            c.set(x, y, static_cast<std::uint8_t>(rampShade(pal::chrome, 16, level, x, y)));
        }
}

void drawTripod(Canvas& c, double x, double collarY, double floorY, double left, double right) {
    drawTube(c, x, collarY, x + right * 0.25, floorY - 5, 1.6);  // the leg behind
    drawTube(c, x, collarY, x - left, floorY, 2.0);
    drawTube(c, x, collarY, x + right, floorY, 2.0);
    for (double foot : {x - left, x + right})
        c.fillRect(static_cast<int>(foot) - 1, static_cast<int>(floorY), static_cast<int>(foot) + 1, static_cast<int>(floorY) + 1,
                   pal::outline);
    drawTube(c, x - 2.5, collarY - 1, x + 2.5, collarY - 1, 3.0);
}

void drawFloorShadow(Canvas& c, double cx, double cy, double rx, double ry) {
    c.fillEllipse(cx, cy, rx, ry, [&c](int x, int y, double u, double v) {
        int old = c.at(x, y);
        double r = u * u + v * v;
        int darker = r < 0.5 ? 3 : (r < 0.8 ? 2 : 1);
        // Floor and rug ramps are dark at their base: step down within them.
        for (int base : {pal::floor, pal::rug})
            if (old >= base && old < base + 16) return std::max(base, old - darker);
        return old;
    });
}
