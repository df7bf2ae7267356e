// A sprite file of any bytes: sized, loaded into a buffer as loadAssets
// makes it, then drawn in every mode at the screen's corners and where
// the program draws, grabbed and put back.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/fuzz_pc.h"
#include "program/graphics/sprite.h"

namespace {

struct Place {
    int x;
    int y;
};

// The top-left corner, the places of the badge, the meter and the hit
// flash, and the bottom-right corner.
constexpr Place places[] = {{0, 0}, {218, 128}, {240, 125}, {102, 125}, {319, 199}};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzpc::FuzzPc pc;
    pc.writeFile("data/x.awd", data, size);
    pc.run([] { setVideoMode(0x13); });

    Sprite sprite;
    if (pc.run([&] {
            const int words = std::max(spriteWords("data/x.awd") + 1, 0);
            sprite.assign(static_cast<std::size_t>(words), 0);
            loadSprite("data/x.awd", sprite);
        })) {
        return 0;
    }
    fuzzpc::check(pc.exists("data/x.awd"), "the sprite file is still there");

    std::uint8_t* screen = videoMemory();
    for (int k = 0; k < 64000; ++k) screen[k] = static_cast<std::uint8_t>(k * 7);
    for (const Place& at : places) {
        for (DrawMode mode : {DrawMode::Copy, DrawMode::And, DrawMode::Or, DrawMode::Xor}) {
            pc.run([&] { drawSprite(at.x, at.y, sprite, mode); });
        }
    }

    // What a sprite covers can be grabbed into a saved-background buffer
    // and put back exactly.
    if (sprite.size() >= 2) {
        const int width = sprite[0] / 8;
        const int height = sprite[1];
        if (width > 0 && height > 0 && width <= 320 && height <= 200) {
            Sprite saved(1001, 0);
            const std::vector<std::uint8_t> before(screen, screen + 64000);
            pc.run([&] {
                grabRect(0, 0, width - 1, height - 1, saved);
                drawSprite(0, 0, sprite, DrawMode::Xor);
                drawSprite(0, 0, saved, DrawMode::Copy);
                fuzzpc::check(std::equal(before.begin(), before.end(), screen), "grab and copy back restore the screen");
            });
        }
    }
    return 0;
}
