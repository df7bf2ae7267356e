// The drum kit, seen from the audience. Every drum sits under the place
// where the program flashes its burst (the burst's top-left corner is given
// beside each one; the burst is 43 x 32).
#include <cmath>

#include "font.h"
#include "kit_parts.h"
#include "palette.h"
#include "picture.h"

namespace {

// A mode 13h pixel shows 1.2 times as tall as it is wide on a 4:3 screen,
// so a drum seen face on is drawn that much flatter to look round.
constexpr double pixelAspect = 1.2;

constexpr double kickX = 123, kickY = 150, kickR = 40, kickRy = kickR / pixelAspect;  // burst at (102, 125)

void crashCymbal(Canvas& p) {  // burst at (25, 15)
    // A boom stand, well left of the floor tom, so that its pole and the
    // tom's leg never read as one double pole.
    drawTube(p, 32, 66, 32, 180, 3.0);
    drawTube(p, 29, 112, 35, 112, 4.0);  // height clamp
    drawTripod(p, 32, 150, 192, 16, 11);
    drawTube(p, 32, 68, 45, 33, 2.4);   // the boom arm
    drawTube(p, 29.5, 68, 34.5, 68, 3.6);  // its joint
    drawCymbal(p, 46, 30, 31, 8, -0.12);
    drawTube(p, 46, 25, 46, 31, 2.0);  // the felt and wing nut on top
}

void hiHat(Canvas& p) {  // burst at (168, 30)
    drawTube(p, 189, 34, 189, 178, 3.0);
    drawTube(p, 189, 28, 189, 36, 1.6);  // the pull rod above the clutch
    drawTripod(p, 189, 150, 191, 6, 18);
    // Footboard, pointing at us.
    for (int y = 180; y <= 194; ++y) {
        int half = 3 + (y - 180) / 5;
        for (int x = 189 - half; x <= 189 + half; ++x)
            p.set(x, y, static_cast<std::uint8_t>(rampShade(pal::chrome, 16, 0.25 + 0.03 * (x - 189) * -1 + (y == 180 ? 0.3 : 0), x, y)));
    }
    drawCymbal(p, 189, 49.5, 21, 4.2, 0.0);
    drawTube(p, 189, 42, 189, 48, 1.6);  // the rod shows in the gap between the cymbals
    drawCymbal(p, 189, 42.5, 21, 4.2, 0.0);
    drawTube(p, 186.5, 38.5, 191.5, 38.5, 2.5);  // the clutch
}

void floorTom(Canvas& p) {  // the low tom; burst at (58, 70)
    const double cx = 78, top = 84, rx = 22, ry = 6, depth = 34;
    drawFloorShadow(p, cx, 190, 30, 4);
    for (double side : {-1.0, 1.0}) {
        drawTube(p, cx + side * (rx + 1), top + 16, cx + side * (rx + 3), 189, 2.2);
        p.fillRect(static_cast<int>(cx + side * (rx + 3)) - 1, 189, static_cast<int>(cx + side * (rx + 3)) + 1, 190, pal::outline);
    }
    drawShell(p, cx, top, rx, ry, depth);
    drawHoop(p, cx, top + depth, rx, ry, 1.5, true);
    drawLugs(p, cx, top, rx, ry, depth, 5);
    drawHoop(p, cx, top, rx + 0.5, ry + 0.5, 1.6);
    drawHead(p, cx, top, rx - 1.5, ry - 1.2);
}

// A metal snare, shallower than the toms, with its strainer and throw-off
// lever on the side towards us and the wires' ends showing under it.
void snareDrum(Canvas& p) {  // burst at (130, 70)
    const double cx = 153, top = 90, rx = 19, ry = 5, depth = 8;
    // The stand stands behind the kick; only its front leg shows, clear of
    // the kick's spur and the hi-hat's feet.
    drawTube(p, cx, top + depth + 4, cx, 170, 2.6);
    drawTube(p, cx, 170, cx + 21, 192, 2.0);
    p.fillRect(static_cast<int>(cx) + 20, 192, static_cast<int>(cx) + 22, 193, pal::outline);
    // The basket's arms under the drum.
    drawTube(p, cx, top + depth + 5, cx - 13, top + depth + 1, 1.6);
    drawTube(p, cx, top + depth + 5, cx + 13, top + depth + 1, 1.6);
    drawMetalShell(p, cx, top, rx, ry, depth);
    drawHoop(p, cx, top + depth, rx, ry, 1.4, true);
    // Thin lugs in the shell's middle, and between them the shell's bead.
    for (int i = 0; i < 8; ++i) {
        double u = -0.84 + 1.68 * (i + 0.5) / 8;
        int x = static_cast<int>(std::floor(cx + u * rx));
        int y = static_cast<int>(top + ry * std::sqrt(1.0 - u * u) + depth * 0.35);
        p.set(x, y, pal::chrome + 15);
        p.set(x, y + 1, pal::chrome + 6);
        p.set(x, y + 2, pal::outline);
    }
    drawHoop(p, cx, top, rx + 0.5, ry + 0.5, 1.5);
    drawHead(p, cx, top, rx - 1.4, ry - 1.1);
    // The strainer: a black block with a chrome lever, right of the middle.
    const int sx = static_cast<int>(cx) + 8, sy = static_cast<int>(top + ry + 2);
    p.fillRect(sx, sy, sx + 4, sy + 4, pal::outline);
    p.fillRect(sx + 1, sy + 1, sx + 3, sy + 1, pal::chrome + 9);
    drawTube(p, sx + 2, sy + 2, sx + 7, sy - 1, 1.4);  // the lever, thrown on
    // The wires' ends, a row of dots under the bottom hoop.
    for (int x = static_cast<int>(cx) - 10; x <= static_cast<int>(cx) + 10; x += 2) {
        double u = (x + 0.5 - cx) / rx;
        int y = static_cast<int>(std::lround(top + depth + ry * std::sqrt(1.0 - u * u) + 1.2));
        p.set(x, y, pal::chrome + 11);
    }
}

void rackTom(Canvas& p, double cx, double top, double rx, double ry, double depth) {
    drawShell(p, cx, top, rx, ry, depth);
    drawHoop(p, cx, top + depth, rx, ry, 1.4, true);
    drawLugs(p, cx, top, rx, ry, depth, 4);
    drawHoop(p, cx, top, rx + 0.5, ry + 0.5, 1.5);
    drawHead(p, cx, top, rx - 1.4, ry - 1.1);
}

void tomMount(Canvas& p) {
    drawTube(p, kickX, kickY - kickRy + 2, kickX, 92, 3.4);
    drawTube(p, kickX, 94, 103, 76, 2.2);
    drawTube(p, kickX, 94, 142, 74, 2.2);
    drawTube(p, kickX - 3, 94, kickX + 3, 94, 4.0);
}

void kickDrum(Canvas& p) {
    drawFloorShadow(p, kickX, 190, 46, 5);
    // Spurs that hold it on the rug.
    drawTube(p, kickX - 28, kickY + 22, kickX - 33, 191, 2.4);
    drawTube(p, kickX + 28, kickY + 22, kickX + 33, 191, 2.4);
    // The shell shows as a band of lacquer round the front hoop.
    p.fillEllipse(kickX, kickY, kickR, kickRy, [](int x, int y, double u, double v) {
        double b = 0.25 + 0.4 * std::max(0.0, -(u * 0.6 + v * 0.8)) + 0.1 * (1 - v);
        return rampShade(pal::shell, 16, b, x, y);
    });
    drawHoop(p, kickX, kickY, kickR - 3, kickRy - 3, 4.0);
    // The front head: coated, with a printed logo ring and a port hole.
    p.fillEllipse(kickX, kickY, kickR - 7, kickRy - 7, [](int x, int y, double u, double v) {
        double r = std::sqrt(u * u + v * v);
        double b = 0.78 - 0.18 * u - 0.22 * v;
        if (r > 0.92) b -= 0.22;
        return rampShade(pal::head, 16, b, x, y);
    });
    p.fillEllipse(kickX, kickY - 2, 21, 10.5, [](int x, int y, double u, double v) {
        double r = std::sqrt(u * u + v * v);
        if (r > 0.9) return rampShade(pal::bronze, 16, 0.75 - 0.2 * v, x, y);
        return rampShade(pal::shell, 16, 0.42 - 0.2 * v - 0.1 * u, x, y);
    });
    const std::string logo = "KETOBA";
    drawText(p, static_cast<int>(kickX) - textWidth(logo) / 2, static_cast<int>(kickY) - 4, logo,
             pal::head + 15, pal::shell + 1);
    // A port hole low on the head, its edge catching the light.
    p.fillEllipse(kickX + 15, kickY + 14, 5.5, 5.5 / pixelAspect, [](int x, int y, double u, double v) {
        double r = std::sqrt(u * u + v * v);
        if (r > 0.72) return rampShade(pal::chrome, 16, 0.55 + 0.4 * (u + v) * 0.5, x, y);
        return rampShade(pal::shell, 16, 0.02, x, y);
    });
    // Claw hooks and rods round the hoop.
    for (int i = 0; i < 10; ++i) {
        double a = (i + 0.5) * 2 * 3.14159265358979 / 10;
        double ca = std::cos(a), sa = std::sin(a);
        double x = kickX + ca * (kickR - 1.5), y = kickY + sa * (kickRy - 1.5);
        drawTube(p, x - ca * 3, y - sa * 3 / pixelAspect, x + ca * 1, y + sa * 1 / pixelAspect, 2.6);
    }
}

}  // namespace

void drawKit(Canvas& p) {
    crashCymbal(p);
    hiHat(p);
    floorTom(p);
    snareDrum(p);
    tomMount(p);
    rackTom(p, 102, 59, 17, 5.5, 19);  // middle tom; burst at (80, 48), 35 rows saved
    rackTom(p, 143, 57, 15, 5, 16);    // high tom; burst at (122, 48)
    kickDrum(p);
}
