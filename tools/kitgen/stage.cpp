// The stage behind and under the kit: a curtain in a spotlight, boards, a rug.
#include <cmath>

#include "palette.h"
#include "picture.h"

namespace {

constexpr int floorTop = 146;

}  // namespace

void drawStage(Canvas& p) {
    for (int y = 0; y < floorTop; ++y)
        for (int x = 0; x < p.width; ++x) {
            // Curtain folds, swaying a little with height.
            double fold = 0.5 + 0.5 * std::sin(x * 0.32 + 1.3 * std::sin(y * 0.021));
            double dx = (x - 112) / 120.0, dy = (y - 70) / 95.0;
            double spot = std::exp(-(dx * dx + dy * dy) * 1.6);
            double b = 0.08 + 0.62 * spot * (0.55 + 0.45 * fold) + 0.06 * fold;
            b *= 0.85 + 0.15 * y / floorTop;
            p.set(x, y, static_cast<std::uint8_t>(rampShade(pal::backdrop, pal::backdropSteps, b, x, y)));
        }
    // Where the curtain meets the floor.
    for (int x = 0; x < p.width; ++x) p.set(x, floorTop - 1, pal::outline);

    for (int y = floorTop; y < p.height; ++y) {
        double depth = (y - floorTop) / double(p.height - floorTop);  // 0 far .. 1 near
        for (int x = 0; x < p.width; ++x) {
            // Boards run towards the back; their seams converge on the far wall.
            double spread = (x - 112) / (0.35 + 0.65 * depth);
            double seam = std::abs(std::fmod(spread + 1000.0, 22.0) - 11.0);
            double dx = (x - 112) / 130.0, dy = (y - 178) / 40.0;
            double pool = std::exp(-(dx * dx + dy * dy) * 1.5);
            double b = 0.18 + 0.5 * pool + 0.12 * depth;
            if (seam > 10.2) b -= 0.2;
            p.set(x, y, static_cast<std::uint8_t>(rampShade(pal::floor, 16, b, x, y)));
        }
    }
    // The rug that keeps the kick drum from walking away.
    p.fillEllipse(112, 181, 110, 17, [](int x, int y, double u, double v) {
        double r = std::sqrt(u * u + v * v);
        double b = 0.42 - 0.2 * v - 0.15 * r;
        if (r > 0.9) b = 0.62;  // a light border woven round it
        else if (r > 0.86) b = 0.2;
        else if (std::abs(r - 0.55) < 0.03) b += 0.2;
        return rampShade(pal::rug, 16, b, x, y);
    });
}
