/*
 * Tests the path of a sprite from file to screen and back: spriteWords works out a buffer size
 * from the file's header, loadSprite fills the buffer, drawSprite combines it with video memory,
 * and grabRect copies a rectangle of the screen into a buffer. A block in a buffer is two words,
 * eight times the width and then the height, followed by one byte a pixel. The calls run inside
 * TestPc::run, whose ProgramExit carries the status and report of a refused call. Mode 0x13 is set
 * before anything is drawn or grabbed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "program/graphics/sprite.h"
#include "tests/program/program_fixture.h"

using namespace programtest;

namespace {

// The two words that open a sprite file. They only serve to size the buffer in spriteWords; the
// block that follows has a header of its own.
std::string awdHeader(int first, int second) {
    std::string bytes;
    tinykit::putWord(bytes, first);
    tinykit::putWord(bytes, second);
    return bytes;
}

struct WordsCase {
    int first;
    int second;
    // Signed, because the product wraps at 16 bits and the result can then be negative.
    std::int16_t words;
};

}  // namespace

// The factor 0.55 is slightly more than 0.55 in single precision, which decides the halves: 10 x 3
// gives just over 16.5 and so 17, where an exact 16.5 could also round to the even 16. The wrapped
// case is -25536 x 0.55 = -14044.8, so -14045.
TEST(SpriteWords, RoundsTheProductByTheSinglePrecisionFactor) {
    const WordsCase cases[] = {
        {10, 3, 17},      // 16.5 and a little: up
        {13, 10, 72},     // 71.5 and a little: up
        {43, 32, 757},    // 756.8
        {10, 10, 55},
        {3, 10, 17},      // the order of the dimensions does not matter
        {19, 1, 10},      // 10.45
        {0, 7, 0},
        {-4, 5, -11},     // a negative dimension: -20 x 0.55
        {200, 200, -14045},  // 40000 wraps to -25536 at 16 bits
    };
    for (const WordsCase& c : cases) {
        testpc::TestPc pc;
        pc.writeFile("data/s.awd", awdHeader(c.first, c.second));
        std::int16_t words = 0;
        pc.run([&] { words = spriteWords("data/s.awd"); });
        EXPECT_EQ(words, c.words) << c.first << " x " << c.second;
    }
}

TEST(SpriteWords, MissingFileGivesZeroAndLeavesAnEmptyFile) {
    testpc::TestPc pc;
    // Puts the data directory in place, in which the empty file is to appear.
    pc.writeFile("data/other.awd", "");
    // Starts at a value other than 0, so that the 0 below must come from the call.
    std::int16_t words = -1;
    pc.run([&] { words = spriteWords("data/none.awd"); });
    EXPECT_EQ(words, 0);
    EXPECT_TRUE(pc.exists("data/none.awd"));
    EXPECT_EQ(pc.readFile("data/none.awd").size(), 0u);
}

TEST(LoadSprite, CopiesTheBlockFromItsFirstByteAndNothingAfterIt) {
    testpc::TestPc pc;
    // Dimensions 3 x 10 in the file header; the block's own header says 5 x 6.
    std::string file = awdHeader(3, 10);
    // 40 is 8 x 5, the width in bits. Both headers describe 30 pixels, so the block is 4 + 30 = 34
    // bytes.
    tinykit::putWord(file, 40);
    tinykit::putWord(file, 6);
    for (int k = 0; k < 30; ++k) file += static_cast<char>(k + 1);
    file += "TRAILING";
    pc.writeFile("data/s.awd", file);
    pc.run([&] {
        // The buffer has one word more than spriteWords gives: 30 x 0.55 = 16.5 rounds to 17, so
        // there are 18 words.
        Sprite buffer(static_cast<std::size_t>(spriteWords("data/s.awd") + 1), 0);
        ASSERT_EQ(buffer.size(), 18u);
        loadSprite("data/s.awd", buffer);
        EXPECT_EQ(buffer[0], 40);
        EXPECT_EQ(buffer[1], 6);
        for (int k = 0; k < 30; ++k) EXPECT_EQ(spriteByte(buffer, 4 + k), k + 1);
        // 34 bytes of block in a 36-byte buffer: the rest stays zero.
        EXPECT_EQ(buffer[17], 0);
    });
}

// The buffer grows by about 1.1 bytes a pixel from a base of 2, but a block needs 4 bytes and one
// for each pixel, so very small sprites do not fit. Loading must then cut the block off at the end
// of the buffer.
TEST(LoadSprite, SmallSpritesNeverWritePastTheirBuffer) {
    struct Case {
        int width;
        int height;
    };
    // P = 19 needs 23 bytes, its buffer has 22; P = 1 needs 5 and has 4.
    for (const Case c : {Case{19, 1}, Case{1, 1}, Case{17, 1}}) {
        testpc::TestPc pc;
        const std::string file = tinykit::spriteFile(c.width, c.height, 0x5A);
        pc.writeFile("data/s.awd", file);
        pc.run([&] {
            Sprite buffer(static_cast<std::size_t>(spriteWords("data/s.awd") + 1), 0);
            const std::size_t words = buffer.size();
            // Proves that the case really has a buffer shorter than its block; 17 x 1 has 20 bytes
            // for 21. The 4 taken off is the file's own header.
            ASSERT_LT(2 * words, file.size() - 4);
            loadSprite("data/s.awd", buffer);
            EXPECT_EQ(buffer.size(), words);
            for (std::size_t k = 0; k < 2 * words; ++k) {
                // What did fit must be the start of the block, which begins at byte 4 of the file.
                EXPECT_EQ(spriteByte(buffer, static_cast<std::int32_t>(k)), static_cast<std::uint8_t>(file[4 + k]));
            }
        });
    }
}

// Loading cuts the 23-byte block to 22 bytes without complaint, so the error only comes when
// drawSprite compares the size in the block's header with the buffer.
TEST(DrawSprite, ABlockLargerThanItsBufferIsRefused) {
    testpc::TestPc pc;
    pc.writeFile("data/s.awd", tinykit::spriteFile(19, 1, 0x5A));
    std::vector<std::uint8_t> before;
    ProgramExit end = pc.run([&] {
        setVideoMode(0x13);
        Sprite buffer(static_cast<std::size_t>(spriteWords("data/s.awd") + 1), 0);
        loadSprite("data/s.awd", buffer);
        before = screen();
        drawSprite(10, 10, buffer, DrawMode::Copy);
    });
    EXPECT_EQ(end.status, 1);
    // rfind from position 0 can only match at the very start, so this checks the report's prefix.
    EXPECT_EQ(end.report.rfind("Illegal function call (", 0), 0u) << end.report;
    EXPECT_NE(end.report.find("23 bytes"), std::string::npos) << end.report;
}

TEST(DrawSprite, AMissingSpriteFileIsRefusedWhenDrawn) {
    testpc::TestPc pc;
    ProgramExit end = pc.run([&] {
        setVideoMode(0x13);
        // A missing file gives 0 words, so the buffer is a single word, too short even for the
        // 4-byte block header.
        Sprite buffer(static_cast<std::size_t>(spriteWords("data/gone.awd") + 1), 0);
        loadSprite("data/gone.awd", buffer);
        drawSprite(0, 0, buffer, DrawMode::Copy);
    });
    EXPECT_EQ(end.status, 1);
    EXPECT_EQ(end.report.rfind("Illegal function call (", 0), 0u) << end.report;
}

TEST(DrawSprite, EveryModeCombinesEachPixelWithTheScreen) {
    struct Case {
        DrawMode mode;
        std::uint8_t screen;
        std::uint8_t sprite;
        std::uint8_t result;
    };
    const Case cases[] = {
        {DrawMode::Copy, 0xA5, 0x3C, 0x3C},
        {DrawMode::And, 0xA5, 0x3C, 0x24},
        {DrawMode::Or, 0xA5, 0x3C, 0xBD},
        {DrawMode::Xor, 0xA5, 0x3C, 0x99},
        {DrawMode::Copy, 0xA5, 0x00, 0x00},  // no value is transparent
        {DrawMode::Xor, 0xA5, 0x00, 0xA5},
    };
    testpc::TestPc pc;
    pc.run([&] {
        setVideoMode(0x13);
        for (const Case& c : cases) {
            std::fill(videoMemory(), videoMemory() + 64000, c.screen);
            // Covers x 100 to 102 and y 50 to 51. The three probes after it lie just right of,
            // below and left of the block, where the screen must keep its value.
            drawSprite(100, 50, block(3, 2, c.sprite), c.mode);
            EXPECT_TRUE(filled(100, 50, 3, 2, c.result)) << static_cast<int>(c.mode);
            EXPECT_EQ(pixel(103, 50), c.screen);
            EXPECT_EQ(pixel(100, 52), c.screen);
            EXPECT_EQ(pixel(99, 50), c.screen);
        }
    });
}

// Each pixel has its own value, 10 x row + column + 1, so a swapped axis or a wrong row length
// would show up.
TEST(DrawSprite, PixelsGoRowByRowLeftToRight) {
    testpc::TestPc pc;
    pc.run([&] {
        setVideoMode(0x13);
        drawSprite(7, 9, blockOf(4, 3, [](int c, int r) { return static_cast<std::uint8_t>(10 * r + c + 1); }),
                   DrawMode::Copy);
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 4; ++c) EXPECT_EQ(pixel(7 + c, 9 + r), 10 * r + c + 1);
        }
    });
}

TEST(DrawSprite, WidthIsWidthBitsDividedByEightRoundedDown) {
    testpc::TestPc pc;
    pc.run([&] {
        setVideoMode(0x13);
        Sprite sprite = blockOf(3, 2, [](int c, int r) { return static_cast<std::uint8_t>(10 * r + c + 1); });
        sprite[0] = 8 * 3 + 7;  // 31 bits: still 3 pixels a row
        drawSprite(0, 0, sprite, DrawMode::Copy);
        EXPECT_EQ(pixel(2, 0), 3);
        EXPECT_EQ(pixel(0, 1), 11);
        EXPECT_EQ(pixel(3, 0), 0);
        // The bytes are 1, 2, 3, 11, 12, 13. With 23 / 8 = 2 pixels a row, the second row starts
        // at the third byte and reads 3, 11.
        sprite[0] = 8 * 2 + 7;  // 2 pixels a row: the same bytes read as rows of 2
        drawSprite(0, 10, sprite, DrawMode::Copy);
        EXPECT_EQ(pixel(0, 11), 3);
        EXPECT_EQ(pixel(1, 11), 11);
    });
}

TEST(DrawSprite, MustLieWhollyOnTheScreen) {
    struct Case {
        int x;
        int y;
        bool drawn;
    };
    // A 10 x 5 sprite: its last column at 319 and last row at 199 is fine.
    const Case cases[] = {
        {310, 195, true}, {0, 0, true},    {311, 195, false}, {310, 196, false},
        {-1, 0, false},   {0, -1, false},  {400, 10, false},  {10, 30000, false},
    };
    for (const Case& c : cases) {
        // A refused draw ends the run, so each case gets a machine of its own.
        testpc::TestPc pc;
        ProgramExit end = pc.run([&] {
            setVideoMode(0x13);
            drawSprite(c.x, c.y, block(10, 5, 0x77), DrawMode::Copy);
            if (c.drawn) {
                EXPECT_EQ(pixel(c.x + 9, c.y + 4), 0x77);
            }
        });
        if (c.drawn) {
            // A run whose body returns without ending the program has status -1.
            EXPECT_EQ(end.status, -1) << c.x << ", " << c.y;
        } else {
            EXPECT_EQ(end.status, 1) << c.x << ", " << c.y;
            EXPECT_EQ(end.report.rfind("Illegal function call (", 0), 0u) << end.report;
            EXPECT_NE(end.report.find("(" + std::to_string(c.x) + ", " + std::to_string(c.y) + ")"),
                      std::string::npos)
                << end.report;
        }
    }
}

// The sprite spans x 315 to 324, so its first five columns would fit. Comparing whole screens
// shows that the bounds are checked before the first pixel is written, with no clipping at the
// edge.
TEST(DrawSprite, OffScreenDrawsNothing) {
    testpc::TestPc pc;
    std::vector<std::uint8_t> before;
    std::vector<std::uint8_t> after;
    pc.run([&] {
        setVideoMode(0x13);
        paintPicture();
        before = screen();
        // The screen has to be read while the run is still going on, so the exit is caught here
        // and thrown on for run to handle. Without an exit, after would stay empty and the
        // comparison would fail.
        try {
            drawSprite(315, 100, block(10, 5, 0x77), DrawMode::Copy);
        } catch (const ProgramExit&) {
            after = screen();
            throw;
        }
    });
    EXPECT_EQ(before, after);
}

TEST(GrabRect, StoresTheHeaderAndPixelsOfTheRectangle) {
    testpc::TestPc pc;
    pc.run([&] {
        setVideoMode(0x13);
        paintPicture();
        Sprite buffer(1001, 0);
        // Both corners belong to the rectangle: 144 - 102 + 1 = 43 columns, which is 344 bits, and
        // 156 - 125 + 1 = 32 rows.
        grabRect(102, 125, 144, 156, buffer);
        EXPECT_EQ(buffer[0], 344);
        EXPECT_EQ(buffer[1], 32);
        EXPECT_EQ(spriteByte(buffer, 4), tinykit::picturePixel(102, 125));
        EXPECT_EQ(spriteByte(buffer, 4 + 42), tinykit::picturePixel(144, 125));
        EXPECT_EQ(spriteByte(buffer, 4 + 43), tinykit::picturePixel(102, 126));
        // The last byte of the block: 4 + 43 x 32 - 1 = 1379.
        EXPECT_EQ(spriteByte(buffer, 1379), tinykit::picturePixel(144, 156));
    });
}

TEST(GrabRect, CornersInEitherOrderGrabTheSameBlock) {
    testpc::TestPc pc;
    pc.run([&] {
        setVideoMode(0x13);
        paintPicture();
        Sprite inOrder(1001, 0);
        grabRect(80, 48, 122, 82, inOrder);
        // The other three ways to name the same rectangle by two opposite corners.
        for (auto corners : {std::array<int, 4>{122, 82, 80, 48}, std::array<int, 4>{122, 48, 80, 82},
                             std::array<int, 4>{80, 82, 122, 48}}) {
            Sprite swapped(1001, 0);
            grabRect(corners[0], corners[1], corners[2], corners[3], swapped);
            EXPECT_EQ(swapped, inOrder);
        }
        EXPECT_EQ(inOrder[0], 43 * 8);
        EXPECT_EQ(inOrder[1], 35);
    });
}

// A grab followed by a copy is how a background is saved and put back. Two blocks are drawn partly
// over the saved rectangle, one with Xor and one with Copy, to show that the restore does not
// depend on how the pixels were changed.
TEST(GrabRect, DrawnBackInCopyModeRestoresTheScreenByteForByte) {
    testpc::TestPc pc;
    pc.run([&] {
        setVideoMode(0x13);
        paintPicture();
        const std::vector<std::uint8_t> before = screen();
        Sprite saved(1001, 0);
        grabRect(25, 15, 67, 46, saved);
        drawSprite(20, 10, block(30, 30, 0x0F), DrawMode::Xor);
        drawSprite(40, 30, block(30, 20, 0x33), DrawMode::Copy);
        drawSprite(25, 15, saved, DrawMode::Copy);
        // Only what lay inside the rectangle comes back.
        const std::vector<std::uint8_t> now = screen();
        for (int y = 15; y <= 46; ++y) {
            for (int x = 25; x <= 67; ++x) EXPECT_EQ(now[y * 320 + x], before[y * 320 + x]);
        }
        // (20, 10) lies outside the saved rectangle, so the Xor block still shows there.
        EXPECT_EQ(now[10 * 320 + 20], before[10 * 320 + 20] ^ 0x0F);
    });
}

// Xor undoes itself, so a marker can be removed by drawing it again at the same place, with no
// saved background.
TEST(GrabRect, XorTwiceLeavesTheScreenAsItWas) {
    testpc::TestPc pc;
    pc.run([&] {
        setVideoMode(0x13);
        paintPicture();
        const std::vector<std::uint8_t> before = screen();
        const Sprite marker = kitSprite("sel.awd");
        drawSprite(240, 43, marker, DrawMode::Xor);
        EXPECT_EQ(pixel(240, 43), tinykit::picturePixel(240, 43) ^ 0x60);
        drawSprite(240, 43, marker, DrawMode::Xor);
        EXPECT_EQ(screen(), before);
    });
}

TEST(GrabRect, OffTheScreenOrTooSmallABufferIsRefused) {
    struct Case {
        int x1, y1, x2, y2;
        std::size_t words;
        const char* what;
    };
    const Case cases[] = {
        {-1, 0, 10, 10, 1001, "off the screen"},
        {0, -5, 10, 10, 1001, "off the screen"},
        {310, 190, 320, 199, 1001, "off the screen"},
        {310, 190, 319, 200, 1001, "off the screen"},
        {0, 0, 42, 31, 689, "needs 1380 bytes"},  // 1378 bytes: two short
        {0, 0, 0, 0, 2, "needs 5 bytes"},
    };
    for (const Case& c : cases) {
        testpc::TestPc pc;
        // The fill value makes any write show, even one made before the refusal. The buffer lives
        // outside the run so that it can be checked afterwards.
        Sprite buffer(c.words, 0x1111);
        ProgramExit end = pc.run([&] {
            setVideoMode(0x13);
            grabRect(c.x1, c.y1, c.x2, c.y2, buffer);
        });
        EXPECT_EQ(end.status, 1);
        EXPECT_EQ(end.report.rfind("Illegal function call (", 0), 0u) << end.report;
        EXPECT_NE(end.report.find(c.what), std::string::npos) << end.report;
        EXPECT_EQ(buffer, Sprite(c.words, 0x1111)) << "nothing is written";
    }
}

// The exact limit: 690 words are the 1380 bytes that a 43 x 32 block needs, while 689 are refused
// above. The second grab takes a single pixel, the last one on the screen.
TEST(GrabRect, ABufferThatJustHoldsTheBlockIsEnough) {
    testpc::TestPc pc;
    ProgramExit end = pc.run([&] {
        setVideoMode(0x13);
        paintPicture();
        Sprite buffer(690, 0);
        grabRect(0, 0, 42, 31, buffer);  // 1380 bytes in 1380
        Sprite corner(1001, 0);
        grabRect(319, 199, 319, 199, corner);
        EXPECT_EQ(spriteByte(corner, 4), tinykit::picturePixel(319, 199));
    });
    EXPECT_EQ(end.status, -1) << end.report;
}
