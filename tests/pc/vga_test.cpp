// The DAC, the retrace bit and the display modes.
#include <gtest/gtest.h>

#include "pc/machine.h"

namespace {

using pc::Machine;

// Drives the VGA side of a default machine through its ports and its display object, then reads
// back the DAC, video memory or the composed screen. Colours enter through index port 0x3C8 and
// data port 0x3C9, three components an entry, or directly through dac.load. Text goes through
// printText, which draws pixels or stores character cells depending on the mode. Each test gets a
// new Machine, and those that look at the shown picture set a mode first. The retrace bit follows
// from machine time.
struct Vga : ::testing::Test {
    Machine pc{pc::MachineConfig{}};
};

TEST_F(Vga, WriteIndexStepsOnAfterEveryThirdWrite) {
    pc.out(0x3C8, 10);
    // Seven writes fill entries 10 and 11 and begin entry 12. The colours lie flat, three to an
    // entry, so these entries start at 30, 33 and 36.
    for (std::uint8_t v : {1, 2, 3, 4, 5, 6, 7}) pc.out(0x3C9, v);
    EXPECT_EQ(pc.dac.colours[30], 1);
    EXPECT_EQ(pc.dac.colours[32], 3);
    EXPECT_EQ(pc.dac.colours[33], 4);
    EXPECT_EQ(pc.dac.colours[35], 6);
    EXPECT_EQ(pc.in(0x3C8), 12);
    // Entry 12 is stored only once its third component arrives.
    EXPECT_NE(pc.dac.colours[36], 7);
}

TEST_F(Vga, ReadIndexStepsOnAfterEveryThirdRead) {
    pc.dac.load(200, 1, 2, 3);
    pc.dac.load(201, 4, 5, 6);
    // Reading has its own index port, 0x3C7; the data port is the same 0x3C9 as for writing.
    pc.out(0x3C7, 200);
    std::vector<int> got;
    for (int i = 0; i < 6; ++i) got.push_back(pc.in(0x3C9));
    EXPECT_EQ(got, (std::vector<int>{1, 2, 3, 4, 5, 6}));
}

TEST_F(Vga, ComponentsKeepSixBits) {
    pc.out(0x3C8, 5);
    // The upper two bits are dropped, not clamped: 0xFF becomes 0x3F, 0x40 becomes 0 and 0x7E
    // becomes 0x3E.
    pc.out(0x3C9, 0xFF);
    pc.out(0x3C9, 0x40);
    pc.out(0x3C9, 0x7E);
    pc.out(0x3C7, 5);
    EXPECT_EQ(pc.in(0x3C9), 0x3F);
    EXPECT_EQ(pc.in(0x3C9), 0x00);
    EXPECT_EQ(pc.in(0x3C9), 0x3E);
}

TEST_F(Vga, SettingAnIndexRestartsTheComponentCount) {
    pc.out(0x3C8, 7);
    pc.out(0x3C9, 1);
    pc.out(0x3C9, 2);
    pc.out(0x3C8, 8);  // the half-written colour is dropped
    pc.out(0x3C9, 9);
    pc.out(0x3C9, 9);
    pc.out(0x3C9, 9);
    pc.out(0x3C7, 8);
    EXPECT_EQ(pc.in(0x3C9), 9);
    pc.out(0x3C7, 8);
    pc.in(0x3C9);
    pc.out(0x3C7, 8);  // and a read restarts at red
    EXPECT_EQ(pc.in(0x3C9), 9);
}

TEST_F(Vga, PixelMaskAppliesToTheShownPictureNotToMemory) {
    pc.display.setMode(0x13);
    pc.memory.at(pc::videoMemoryAddress)[0] = 0xFF;
    pc.memory.at(pc::videoMemoryAddress)[1] = 0x35;
    pc.out(0x3C6, 0x0F);
    EXPECT_EQ(pc.in(0x3C6), 0x0F);
    pc::Screen screen = pc.shownScreen();
    EXPECT_EQ(screen.indices[0], 0x0F);
    EXPECT_EQ(screen.indices[1], 0x05);
    // The dump takes the raw byte, so the mask must leave it at 0xFF while the screen shows 0xFF &
    // 0x0F.
    EXPECT_EQ(pc.dump()[0], 0xFF);
}

TEST_F(Vga, ShownColoursExpandSixBitsToEight) {
    pc.display.setMode(0x13);
    struct Case {
        std::uint8_t dac, shown;
    };
    // Multiplying by four alone would stop at 252. The expected values fill the whole range, as v
    // * 4 + v / 16 does: 32 gives 128 + 2 = 130 and 63 gives 252 + 3 = 255.
    for (Case c : {Case{0, 0}, Case{1, 4}, Case{32, 130}, Case{63, 255}}) {
        pc.dac.load(9, c.dac, c.dac, c.dac);
        // Entry 9 has its red component at 9 * 3 = 27.
        EXPECT_EQ(pc.shownScreen().rgb[27], c.shown) << int{c.dac};
    }
}

TEST_F(Vga, DumpIsVideoMemoryThenTheDac) {
    pc.display.setMode(0x13);
    pc.memory.at(pc::videoMemoryAddress)[63999] = 77;
    pc.dac.load(255, 10, 20, 30);
    auto dump = pc.dump();
    ASSERT_EQ(dump.size(), 64000u + 768u);
    EXPECT_EQ(dump[63999], 77);
    // Entry 255 starts at 3 * 255 = 765 behind the 64000 pixels, and its components stay in six
    // bits here.
    EXPECT_EQ(dump[64000 + 765], 10);
    EXPECT_EQ(dump[64000 + 767], 30);
}

TEST_F(Vga, Mode13ClearsVideoMemoryAndLoadsOurPalette) {
    pc.memory.at(pc::videoMemoryAddress)[100] = 5;
    // Pixel and palette entry are spoiled first, so that the values checked below can come only
    // from the mode change.
    pc.dac.load(15, 0, 0, 0);
    pc.display.setMode(0x13);
    EXPECT_EQ(pc.memory.at(pc::videoMemoryAddress)[100], 0);
    EXPECT_EQ(pc.dac.colours[15 * 3], 63) << "entry 15 is bright white";
    EXPECT_EQ(pc.shownScreen().width, 320);
}

TEST_F(Vga, RetraceComesSeventyTimesASecondForTwoLines) {
    // One frame is 1e9 / 70 ns of 449 lines; the last two are the retrace.
    const double frame = 1e9 / 70;
    const double line = frame / 449;
    std::int64_t firstStart = pc::nextRetraceStart(0);
    EXPECT_NEAR(static_cast<double>(firstStart), 447 * line, 1.0);
    EXPECT_FALSE(pc::inVerticalRetrace(firstStart - 1));
    EXPECT_TRUE(pc::inVerticalRetrace(firstStart));
    // This walks on in steps of 100 ns and may overshoot the end by up to one step, which is the
    // tolerance allowed below.
    std::int64_t end = firstStart;
    while (pc::inVerticalRetrace(end)) end += 100;
    EXPECT_NEAR(static_cast<double>(end - firstStart), 2 * line, 100.0);
    std::int64_t second = pc::nextRetraceStart(end);
    EXPECT_NEAR(static_cast<double>(second - firstStart), frame, 1.0);
    // A thousand frames on, still in step with the 70 Hz clock.
    std::int64_t later = pc::nextRetraceStart(static_cast<std::int64_t>(1000 * frame) + 1000);
    // A frame is 14,285,714.29 ns. Rounding it to whole nanoseconds would lose about 286 ns over a
    // thousand frames, far outside this tolerance.
    EXPECT_NEAR(static_cast<double>(later), 1000 * frame + 447 * line, 1.0);
}

TEST_F(Vga, StatusBitThreeFollowsMachineTime) {
    std::int64_t start = pc::nextRetraceStart(0);
    // pc.in reads at the current time without adding the cost of an access; otherwise a read begun
    // 1 ns early would already see the retrace.
    pc.advanceTo(start - 1);
    EXPECT_EQ(pc.in(0x3DA) & 8, 0);
    pc.advanceTo(start);
    EXPECT_EQ(pc.in(0x3DA) & 8, 8);
    // Two lines last about 63.6 us, so 64 us is just past the end.
    pc.advanceTo(start + 64'000);
    EXPECT_EQ(pc.in(0x3DA) & 8, 0);
}

TEST_F(Vga, TeletypeInGraphicsModeDrawsTheGlyphsInTheColour) {
    pc.display.setMode(0x13);
    pc.display.printText("Error:", 15);
    pc.display.printText("File not found.\n", 7);
    EXPECT_EQ(pc.display.printed, "Error:File not found.\n");
    const std::uint8_t* pixels = pc.memory.at(pc::videoMemoryAddress);
    int white = 0, grey = 0, other = 0;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 320; ++x) {
            std::uint8_t p = pixels[y * 320 + x];
            white += p == 15;
            grey += p == 7;
            other += p != 0 && p != 15 && p != 7;
        }
    // These are rough lower limits, because the exact counts depend on the shapes of the glyphs.
    EXPECT_GT(white, 20);
    EXPECT_GT(grey, 40);
    EXPECT_EQ(other, 0);
    for (int x = 6 * 8; x < 7 * 8; ++x) EXPECT_NE(pixels[x + 320 * 1], 15) << "the seventh cell is grey text";
    EXPECT_EQ(pc.display.cursorRow, 1);
    EXPECT_EQ(pc.display.cursorColumn, 0);
}

TEST_F(Vga, TextModeKeepsCharactersAndAttributes) {
    pc.display.setMode(3);
    pc.display.printText("Hi", 14);
    const std::uint8_t* text = pc.memory.at(pc::textMemoryAddress);
    // A text cell is two bytes, the character and then its attribute, so the second character is
    // at index 2.
    EXPECT_EQ(text[0], 'H');
    EXPECT_EQ(text[1], 14);
    EXPECT_EQ(text[2], 'i');
    pc::Screen screen = pc.shownScreen();
    EXPECT_EQ(screen.width, 640);
    EXPECT_EQ(screen.height, 200);
}

TEST_F(Vga, TextModeShowsTheStandardColours) {
    pc.display.setMode(3);
    pc.display.printText("\xdb", 0x1E);  // yellow on blue; the glyph is blank, so all background
    pc.display.printText("#", 0x0E);
    pc::Screen screen = pc.shownScreen();
    auto colourAt = [&](int x, int y) {
        int index = screen.indices[y * screen.width + x];
        return std::vector<int>{screen.rgb[index * 3], screen.rgb[index * 3 + 1], screen.rgb[index * 3 + 2]};
    };
    EXPECT_EQ(colourAt(0, 0), (std::vector<int>{0, 0, 170})) << "blue background";
    // '#' has a pixel in row 1 at column 2: yellow, the EGA brown's bright twin.
    EXPECT_EQ(colourAt(8 + 2, 1), (std::vector<int>{255, 255, 85}));
    EXPECT_EQ(colourAt(8 + 0, 0), (std::vector<int>{0, 0, 0}));
}

TEST_F(Vga, GraphicsTextWrapsAtFortyColumns) {
    pc.display.setMode(0x13);
    // Forty characters fill row 0 and the last one lands in row 1, leaving the cursor at column 1.
    pc.display.printText(std::string(41, 'x'), 15);
    EXPECT_EQ(pc.display.cursorRow, 1);
    EXPECT_EQ(pc.display.cursorColumn, 1);
}

TEST_F(Vga, TextScrollsAtTheBottom) {
    pc.display.setMode(3);
    // The 25 lines fill the screen, and the line feed after the last one, on the bottom row,
    // scrolls once: B to Y end up in rows 0 to 23 and row 24 is blank.
    for (int i = 0; i < 25; ++i) pc.display.printText(std::string(1, static_cast<char>('A' + i)) + "\n", 7);
    const std::uint8_t* text = pc.memory.at(pc::textMemoryAddress);
    EXPECT_EQ(text[0], 'B') << "the first line scrolled away";
    // A row is 80 cells of two bytes, so 160 bytes.
    EXPECT_EQ(text[23 * 160], 'Y');
    EXPECT_EQ(text[24 * 160], ' ');
}

}  // namespace
