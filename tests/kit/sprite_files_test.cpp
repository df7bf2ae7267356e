// The 32 sprite files: layout, sizes against where the program draws them,
// the shaped burst and badge, and the Xor sprites against the grid colours.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/kit/kit_files.h"

using namespace kit;

TEST(KitSprites, HeadersAgreeAndTheFileHoldsTheWholeBlock) {
    ASSERT_EQ(madeKit().status, 0);
    ASSERT_EQ(placements().size(), 32u);
    for (const Placement& p : placements()) {
        SCOPED_TRACE(p.name);
        SpriteFile s = readSprite(madeKit().data(p.name));
        const int count = s.first * s.second;
        EXPECT_EQ(s.widthBits % 8, 0);
        EXPECT_EQ(s.width() * s.height, count);
        EXPECT_EQ(s.first, s.width());
        EXPECT_EQ(s.second, s.height);
        EXPECT_EQ(s.fileBytes, static_cast<std::size_t>(count) + 8u);
    }
}

TEST(KitSprites, EveryBlockFitsTheBufferTheProgramSizesForIt) {
    for (const Placement& p : placements()) {
        SpriteFile s = readSprite(madeKit().data(p.name));
        const int count = s.first * s.second;
        EXPECT_GE(count, 20) << p.name;
        // The program's buffer: round(count * 0.55) + 1 sixteen-bit words.
        const long words = std::lround(static_cast<float>(count) * 0.55f) + 1;
        EXPECT_GE(words * 2, count + 4) << p.name;
    }
}

TEST(KitSprites, LieWhollyOnScreenWhereverTheyAreDrawn) {
    for (const Placement& p : placements()) {
        SpriteFile s = readSprite(madeKit().data(p.name));
        for (auto [x, y] : p.at) {
            EXPECT_GE(x, 0);
            EXPECT_GE(y, 0);
            EXPECT_LE(x + s.width() - 1, 319) << p.name << " at " << x << "," << y;
            EXPECT_LE(y + s.height - 1, 199) << p.name << " at " << x << "," << y;
        }
    }
}

TEST(KitSprites, FitTheRoomTheScreenGivesThem) {
    struct Limit {
        const char* name;
        int width, height;
    };
    const Limit exact[] = {{"sel.awd", 13, 10}, {"selhit.awd", 13, 10}, {"pow.awd", 43, 32}, {"powmask.awd", 43, 32},
                           {"demo.awd", 28, 6}, {"demomask.awd", 28, 6}};
    for (const Limit& l : exact) {
        SpriteFile s = readSprite(madeKit().data(l.name));
        EXPECT_EQ(s.width(), l.width) << l.name;
        EXPECT_EQ(s.height, l.height) << l.name;
    }
    // Digits sit 5 apart; the column strip must stay above the grid's first
    // row, the meter below its last.
    for (const char* n : {"0.awd", "1.awd", "2.awd", "3.awd", "4.awd", "5.awd", "6.awd", "7.awd", "8.awd", "9.awd", "#.awd"})
        EXPECT_LE(readSprite(madeKit().data(n)).width(), 5) << n;
    for (int c = 1; c <= 4; ++c) EXPECT_LE(19 + readSprite(madeKit().data("sel0" + std::to_string(c) + ".awd")).height, 23);
    // All versions of one indicator are the same size, so each covers the last.
    auto sameSize = [](std::vector<std::string> names) {
        SpriteFile first = readSprite(madeKit().data(names[0]));
        for (const std::string& n : names) {
            SpriteFile s = readSprite(madeKit().data(n));
            EXPECT_EQ(s.width(), first.width()) << n;
            EXPECT_EQ(s.height, first.height) << n;
        }
    };
    sameSize({"meter01.awd", "meter02.awd", "meter03.awd", "meter04.awd"});
    sameSize({"play.awd", "stop.awd", "pause.awd"});
    sameSize({"ss01.awd", "ss02.awd", "ss03.awd", "ss04.awd"});
    sameSize({"sel01.awd", "sel02.awd", "sel03.awd", "sel04.awd"});
    sameSize({"0.awd", "1.awd", "2.awd", "3.awd", "4.awd", "5.awd", "6.awd", "7.awd", "8.awd", "9.awd", "#.awd"});
}

TEST(KitSprites, IndicatorsOfOneKindAllDiffer) {
    const std::vector<std::vector<std::string>> kinds = {
        {"meter01.awd", "meter02.awd", "meter03.awd", "meter04.awd"},
        {"play.awd", "stop.awd", "pause.awd"},
        {"ss01.awd", "ss02.awd", "ss03.awd", "ss04.awd"},
        {"sel01.awd", "sel02.awd", "sel03.awd", "sel04.awd"},
        {"0.awd", "1.awd", "2.awd", "3.awd", "4.awd", "5.awd", "6.awd", "7.awd", "8.awd", "9.awd", "#.awd"}};
    for (const auto& kind : kinds)
        for (std::size_t a = 0; a < kind.size(); ++a)
            for (std::size_t b = a + 1; b < kind.size(); ++b)
                EXPECT_NE(readSprite(madeKit().data(kind[a])).pixels, readSprite(madeKit().data(kind[b])).pixels)
                    << kind[a] << " and " << kind[b];
}

// A mask drawn with And and its picture with Or: where the mask keeps the
// screen (all bits set) the picture must add nothing, where it clears the
// screen the picture paints; and the shape is not just the rectangle.
static void expectShaped(const std::string& picture, const std::string& mask) {
    SpriteFile p = readSprite(madeKit().data(picture)), m = readSprite(madeKit().data(mask));
    ASSERT_EQ(p.pixels.size(), m.pixels.size());
    int kept = 0, painted = 0;
    for (std::size_t i = 0; i < p.pixels.size(); ++i) {
        ASSERT_TRUE(m.pixels[i] == 0 || m.pixels[i] == 0xFF) << mask << " pixel " << i;
        if (m.pixels[i] == 0xFF) {
            EXPECT_EQ(p.pixels[i], 0) << picture << " pixel " << i;
            ++kept;
        } else {
            EXPECT_NE(p.pixels[i], 0) << picture << " pixel " << i;
            ++painted;
        }
    }
    EXPECT_GT(kept, 0) << mask;
    EXPECT_GT(painted, static_cast<int>(p.pixels.size()) / 3) << picture;
    for (auto [x, y] : {std::pair{0, 0}, {p.width() - 1, 0}, {0, p.height - 1}, {p.width() - 1, p.height - 1}})
        EXPECT_EQ(m.at(x, y), 0xFF) << mask << " corner " << x << "," << y;
}

TEST(KitSprites, BurstAndSongBadgeAreShapedByTheirMasks) {
    expectShaped("pow.awd", "powmask.awd");
    expectShaped("demo.awd", "demomask.awd");
}

// The marker and the highlight are Xored onto the grid cells; read against
// the picture's cell and the palette, each must stand out on its own and
// the two together must still show both.
TEST(KitSprites, MarkerAndHighlightReadAloneAndTogether) {
    Bytes bmp = readBytes(madeKit().data("ketoba.bmp"));
    Bytes pal = readBytes(madeKit().data("ketoba.pal"));
    ASSERT_EQ(bmp.size(), 65078u);
    SpriteFile marker = readSprite(madeKit().data("sel.awd"));
    SpriteFile highlight = readSprite(madeKit().data("selhit.awd"));
    auto cell = [&](int x, int y) { return static_cast<int>(bmp.at(1078 + static_cast<std::size_t>((199 - (23 + y)) * 320 + 240 + x))); };
    int markerPixels = 0;
    double plainToMarker = 1e9, litToMarker = 1e9, plainToLit = 1e9, markerToCursor = 1e9;
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 13; ++x) {
            const int d = cell(x, y), m = marker.at(x, y), h = highlight.at(x, y);
            if (h) plainToLit = std::min(plainToLit, std::abs(brightness(pal, d ^ h) - brightness(pal, d)));
            if (!m) continue;
            ++markerPixels;
            plainToMarker = std::min(plainToMarker, std::abs(brightness(pal, d ^ m) - brightness(pal, d)));
            // In the cursor's column the marker must still stand out from the highlight round it.
            litToMarker = std::min(litToMarker, std::abs(brightness(pal, d ^ m ^ h) - brightness(pal, d ^ h)));
            markerToCursor = std::min(markerToCursor, colourDistance(pal, d ^ m ^ h, d ^ m));
        }
    EXPECT_GE(markerPixels, 40);
    EXPECT_GE(plainToMarker, 15.0);
    EXPECT_GE(litToMarker, 15.0);
    EXPECT_GE(plainToLit, 5.0);
    EXPECT_GE(markerToCursor, 6.0) << "the marker under the cursor looks the same as elsewhere";
    // The highlight leaves the grid lines alone, so the grid stays a grid.
    for (int x = 0; x < 13; ++x) EXPECT_EQ(highlight.at(x, 0), 0);
    for (int y = 0; y < 10; ++y) EXPECT_EQ(highlight.at(0, y), 0);
}
