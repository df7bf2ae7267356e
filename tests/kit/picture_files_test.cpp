// The palette and the background picture, checked against the formats the
// program reads and ordinary viewers expect.
#include <gtest/gtest.h>

#include "tests/kit/kit_files.h"

using namespace kit;

TEST(KitPalette, HoldsSixBitComponentsOfAllEntries) {
    ASSERT_EQ(madeKit().status, 0);
    Bytes pal = readBytes(madeKit().data("ketoba.pal"));
    ASSERT_EQ(pal.size(), 768u);
    for (std::size_t i = 0; i < pal.size(); ++i) EXPECT_LE(pal[i], 63) << "byte " << i;
    EXPECT_EQ(pal[0] + pal[1] + pal[2], 0) << "entry 0 is black, the colour of everything unlit";
}

TEST(KitPicture, HasTheFixedLayoutTheProgramReads) {
    Bytes bmp = readBytes(madeKit().data("ketoba.bmp"));
    ASSERT_EQ(bmp.size(), 54u + 1024u + 64000u);
    EXPECT_EQ(text(bmp, 0, 2), "BM");
    EXPECT_EQ(le32(bmp, 2), bmp.size());
    EXPECT_EQ(le32(bmp, 10), 1078u);  // pixels right after the colour table
    EXPECT_EQ(le32(bmp, 14), 40u);
    EXPECT_EQ(le32(bmp, 18), 320u);
    EXPECT_EQ(le32(bmp, 22), 200u);  // positive: bottom-up rows
    EXPECT_EQ(le16(bmp, 26), 1);
    EXPECT_EQ(le16(bmp, 28), 8);
    EXPECT_EQ(le32(bmp, 30), 0u);  // uncompressed
    EXPECT_EQ(le32(bmp, 34), 64000u);
    EXPECT_EQ(le32(bmp, 46), 256u);
}

TEST(KitPicture, ColourTableShowsThePaletteColours) {
    Bytes bmp = readBytes(madeKit().data("ketoba.bmp"));
    Bytes pal = readBytes(madeKit().data("ketoba.pal"));
    ASSERT_EQ(bmp.size(), 65078u);
    ASSERT_EQ(pal.size(), 768u);
    auto expand = [](int v) { return (v << 2) | (v >> 4); };
    for (int i = 0; i < 256; ++i) {
        const std::size_t t = 54 + 4 * static_cast<std::size_t>(i), p = 3 * static_cast<std::size_t>(i);
        EXPECT_EQ(bmp[t + 0], expand(pal[p + 2])) << "blue of " << i;
        EXPECT_EQ(bmp[t + 1], expand(pal[p + 1])) << "green of " << i;
        EXPECT_EQ(bmp[t + 2], expand(pal[p + 0])) << "red of " << i;
        EXPECT_EQ(bmp[t + 3], 0) << "reserved of " << i;
    }
}

// Pixel (x, y) of the picture, from the bottom-up rows.
static int pixel(const Bytes& bmp, int x, int y) { return bmp.at(1078 + static_cast<std::size_t>((199 - y) * 320 + x)); }

TEST(KitPicture, GridCellsAreTheColoursTheXorSpritesWereChosenFor) {
    Bytes bmp = readBytes(madeKit().data("ketoba.bmp"));
    ASSERT_EQ(bmp.size(), 65078u);
    SpriteFile marker = readSprite(madeKit().data("sel.awd"));
    SpriteFile highlight = readSprite(madeKit().data("selhit.awd"));
    ASSERT_EQ(marker.width(), 13);
    ASSERT_EQ(highlight.width(), 13);
    // Every cell looks the same under the sprites, so one marker and one
    // highlight read the same in every row and column.
    for (int c = 1; c <= 4; ++c)
        for (int r = 0; r <= 9; ++r)
            for (int y = 0; y < 10; ++y)
                for (int x = 0; x < 13; ++x) {
                    if (marker.at(x, y) == 0 && highlight.at(x, y) == 0) continue;
                    EXPECT_EQ(pixel(bmp, 13 * c + 227 + x, 10 * r + 23 + y), pixel(bmp, 240 + x, 23 + y))
                        << "column " << c << " row " << r << " pixel " << x << "," << y;
                }
}

TEST(KitPicture, IsADrawingNotAFill) {
    Bytes bmp = readBytes(madeKit().data("ketoba.bmp"));
    ASSERT_EQ(bmp.size(), 65078u);
    // Under each flash position lies a drum: many shades, not a flat area.
    const std::pair<int, int> flashes[] = {{102, 125}, {130, 70}, {168, 30}, {25, 15}, {122, 48}, {80, 48}, {58, 70}};
    for (auto [fx, fy] : flashes) {
        bool seen[256] = {};
        int distinct = 0;
        for (int y = fy; y < fy + 32; ++y)
            for (int x = fx; x < fx + 43; ++x)
                if (!seen[pixel(bmp, x, y)]) {
                    seen[pixel(bmp, x, y)] = true;
                    ++distinct;
                }
        EXPECT_GE(distinct, 16) << "under the flash at " << fx << "," << fy;
    }
}
