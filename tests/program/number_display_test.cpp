/*
 * Checks the number display first as the text that numberGlyphs gives, then as the pixels that
 * drawNumber leaves in video memory. The drawing tests run inside TestPc::run and call
 * startLikeStartUp first, because the glyphs come from the kit's digit sprites. Each of these is a
 * block of one value, so a single pixel tells which glyph lies there.
 */
#include <gtest/gtest.h>

#include "program/app/number_display.h"
#include "tests/program/program_fixture.h"

using namespace programtest;

TEST(NumberDisplay, GlyphTextForEachValue) {
    struct Case {
        std::int16_t value;
        const char* glyphs;
    };
    const Case cases[] = {
        {95, "#95"},   {7, "##7"},    {100, "100"},  {0, "##0"},   {1, "##1"},
        {10, "#10"},   {999, "999"},  {1000, "999"}, {32767, "999"},
        {-5, "##-5"},  {-42, "#-42"}, {-100, "-100"},
    };
    for (const Case& c : cases) EXPECT_EQ(numberGlyphs(c.value), c.glyphs) << c.value;
}

namespace {

// Which glyph sprite, by its kit value, lies at (x, y); 0 for the picture.
std::uint8_t glyphAt(int x, int y) {
    // 0x40 to 0x49 are the digits 0 to 9, and 0x4A is the filler.
    const std::uint8_t v = pixel(x, y);
    return (v >= 0x40 && v <= 0x4A) ? v : 0;
}

}  // namespace

TEST(NumberDisplay, DrawsThreeGlyphsFiveApartFromXPlusFive) {
    struct Case {
        std::int16_t value;
        std::uint8_t first, second, third;
    };
    const Case cases[] = {
        {95, 0x4A, 0x49, 0x45},    // the start tempo: filler, 9, 5
        {100, 0x41, 0x40, 0x40},   // stepTicks 1
        {1, 0x4A, 0x4A, 0x41},     // stepTicks 100
        {0, 0x4A, 0x4A, 0x40},
        {1234, 0x49, 0x49, 0x49},
    };
    testpc::TestPc pc;
    pc.run([&] {
        startLikeStartUp();
        for (const Case& c : cases) {
            drawNumber(228, 147, c.value);
            EXPECT_EQ(glyphAt(233, 147), c.first) << c.value;
            EXPECT_EQ(glyphAt(238, 147), c.second) << c.value;
            EXPECT_EQ(glyphAt(243, 152), c.third) << c.value;
            // Glyphs are 4 pixels wide and 5 apart, so 232 and 247 are gaps and 248 is where a
            // fourth would start.
            EXPECT_EQ(glyphAt(232, 147), 0);
            EXPECT_EQ(glyphAt(247, 147), 0);
            EXPECT_EQ(glyphAt(248, 147), 0);
        }
    });
}

TEST(NumberDisplay, MinusTakesAPlaceButDrawsNothing) {
    testpc::TestPc pc;
    pc.run([&] {
        startLikeStartUp();
        drawSprite(243, 147, block(4, 6, 0x33), DrawMode::Copy);
        // -5 becomes ##-5, so the minus falls on x = 243 and the digit on 248.
        drawNumber(228, 147, -5);
        EXPECT_EQ(glyphAt(233, 147), 0x4A);
        EXPECT_EQ(glyphAt(238, 147), 0x4A);
        EXPECT_TRUE(filled(243, 147, 4, 6, 0x33)) << "whatever was there stays";
        EXPECT_EQ(glyphAt(248, 147), 0x45);
    });
}
