// The whole background: stage, the kit's shadow, the kit, the panel.
#include <algorithm>

#include "palette.h"
#include "picture.h"

namespace {

// The spotlight in front casts the kit's shadow on the curtain: the kit's
// outline moved right and down, softened, darkening the curtain's own shades.
void castShadow(Canvas& p) {
    Canvas layer(p.width, p.height, 0);
    drawKit(layer);
    constexpr int dx = 9, dy = 5, soft = 3;
    Canvas shaded = p;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            int old = p.at(x, y);
            if (old < pal::backdrop || old >= pal::backdrop + pal::backdropSteps) continue;
            int covered = 0, all = 0;
            for (int j = -soft; j <= soft; ++j)
                for (int i = -soft; i <= soft; ++i) {
                    ++all;
                    if (layer.inside(x - dx + i, y - dy + j) && layer.at(x - dx + i, y - dy + j) != 0) ++covered;
                }
            double darker = 7.0 * covered / all;
            int step = dither(darker, x, y);
            shaded.set(x, y, static_cast<std::uint8_t>(std::max(pal::backdrop, old - step)));
        }
    p = shaded;
}

}  // namespace

Canvas makePicture() {
    Canvas p(320, 200);
    drawStage(p);
    castShadow(p);
    drawKit(p);
    drawPanel(p);
    return p;
}
