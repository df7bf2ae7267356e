// The picture file to the screen: rows bottom-up, colour table unused, and
// the one failure the program reports itself.
#include <gtest/gtest.h>

#include <cstring>

#include "program/graphics/background.h"
#include "tests/output/output_support.h"

namespace {

using outputtest::configWith;

std::uint8_t pixelOf(int row, int column) { return static_cast<std::uint8_t>((row * 3 + column * 5) % 256); }

// Headers, a colour table filled with `tableByte`, then the rows bottom-up.
std::string pictureFile(std::uint8_t tableByte) {
    std::string file(54, 'H');
    file += std::string(1024, static_cast<char>(tableByte));
    for (int row = 199; row >= 0; --row)
        for (int column = 0; column < 320; ++column) file += static_cast<char>(pixelOf(row, column));
    return file;
}

std::vector<std::uint8_t> screenBytes() { return std::vector<std::uint8_t>(videoMemory(), videoMemory() + 64000); }

TEST(ShowBackground, TheFirstStoredRowIsTheBottomLineAndTheDacIsLeftAlone) {
    testpc::TestPc pc(configWith(""));
    pc.writeFile("data/ketoba.bmp", pictureFile(0x11));
    std::vector<std::uint8_t> screen;
    std::array<std::uint8_t, 768> dacBefore{}, dacAfter{};
    pc.run([&] {
        setVideoMode(0x13);
        for (int i = 0; i < 256; ++i) pc.pc().dac.load(i, i % 64, (i / 4) % 64, 63 - i % 64);
        dacBefore = pc.pc().dac.colours;
        makePictureBuffer();
        showBackground("data/ketoba.bmp");
        screen = screenBytes();
        dacAfter = pc.pc().dac.colours;
    });
    for (int row = 0; row < 200; ++row)
        for (int column = 0; column < 320; ++column)
            ASSERT_EQ(screen[static_cast<std::size_t>(row * 320 + column)], pixelOf(row, column)) << row << ", " << column;
    EXPECT_EQ(pictureBuffer, screen);
    EXPECT_EQ(dacAfter, dacBefore);
    for (const auto& access : pc.trace) {
        ASSERT_FALSE(access.write && access.port >= 0x3C6 && access.port <= 0x3C9) << "the DAC was written";
    }
}

TEST(ShowBackground, TheColourTableChangesNothing) {
    std::vector<std::vector<std::uint8_t>> screens;
    for (std::uint8_t tableByte : {0x00, 0xFF}) {
        testpc::TestPc pc(configWith(""));
        pc.writeFile("data/ketoba.bmp", pictureFile(tableByte));
        pc.run([&] {
            setVideoMode(0x13);
            makePictureBuffer();
            showBackground("data/ketoba.bmp");
            screens.push_back(screenBytes());
        });
    }
    EXPECT_EQ(screens[0], screens[1]);
}

// The copy begins in a vertical retrace, so the picture never tears.
TEST(CopyToScreen, WaitsForARetraceAndCopiesInOnePass) {
    testpc::TestPc pc(configWith(""));
    std::vector<std::uint8_t> screen;
    pc.run([&] {
        setVideoMode(0x13);
        makePictureBuffer();
        for (std::size_t i = 0; i < pictureBuffer.size(); ++i) pictureBuffer[i] = static_cast<std::uint8_t>(i % 253);
        copyToScreen();
        screen = screenBytes();
    });
    EXPECT_EQ(screen, pictureBuffer);
    ASSERT_FALSE(pc.trace.empty());
    const auto& last = pc.trace.back();
    EXPECT_EQ(last.port, 0x3DA);
    EXPECT_NE(last.value & 8, 0);
    for (std::size_t k = 0; k + 1 < pc.trace.size(); ++k) {
        ASSERT_EQ(pc.trace[k].port, 0x3DA);
        ASSERT_EQ(pc.trace[k].value & 8, 0) << "went on polling inside a retrace";
    }
}

// A file that ends early still shows: what it lacks reads as index 0.
TEST(ShowBackground, ATwoBytePictureIsAcceptedAndShownInIndexZero) {
    testpc::TestPc pc(configWith(""));
    pc.writeFile("data/ketoba.bmp", "BM");
    std::vector<std::uint8_t> screen;
    ProgramExit end = pc.run([&] {
        setVideoMode(0x13);
        std::memset(videoMemory(), 0x5A, 64000);
        makePictureBuffer();
        showBackground("data/ketoba.bmp");
        screen = screenBytes();
    });
    EXPECT_EQ(end.status, -1) << end.report;
    EXPECT_EQ(screen, std::vector<std::uint8_t>(64000, 0));
    EXPECT_EQ(pc.readFile("data/ketoba.bmp"), "BM");
    EXPECT_EQ(pc.pc().display.printed, "");
}

struct MissingCase {
    const char* what;
    int existingBytes;   // -1: no file at all
    bool leftBehind;
};

class MissingPicture : public testing::TestWithParam<MissingCase> {};

// "Error:" in white and "File not found." in grey on one line, the report
// for standard error, exit status 1. Only the empty file that the open
// itself made is removed; a file that was there is left, empty or not.
TEST_P(MissingPicture, PrintsTheTwoTextsAndEndsWithStatusOne) {
    const MissingCase& c = GetParam();
    testpc::TestPc pc(configWith(""));
    pc.writeFile("data/ketoba.pal", std::string(768, '\0'));
    if (c.existingBytes >= 0) pc.writeFile("data/ketoba.bmp", std::string(static_cast<std::size_t>(c.existingBytes), 'B'));
    bool returned = false;
    std::vector<std::uint8_t> screen;
    ProgramExit end = pc.run([&] {
        setVideoMode(0x13);
        makePictureBuffer();
        try {
            showBackground("data/ketoba.bmp");
        } catch (...) {
            screen = screenBytes();
            throw;
        }
        returned = true;
    });
    EXPECT_FALSE(returned);
    EXPECT_EQ(end.status, 1);
    EXPECT_EQ(end.report, "Error: File not found. (data/ketoba.bmp)");
    EXPECT_EQ(pc.pc().display.printed, "Error:File not found.\n");
    EXPECT_EQ(pc.exists("data/ketoba.bmp"), c.leftBehind);

    // Six characters of 8 x 8 in colour 15, then fifteen in colour 7, on the
    // top text line.
    int white = 0, grey = 0, elsewhere = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) {
            std::uint8_t pixel = screen[static_cast<std::size_t>(y * 320 + x)];
            if (pixel == 0) continue;
            if (y < 8 && x < 48 && pixel == 15) ++white;
            else if (y < 8 && x >= 48 && x < 168 && pixel == 7) ++grey;
            else ++elsewhere;
        }
    EXPECT_GT(white, 0);
    EXPECT_GT(grey, 0);
    EXPECT_EQ(elsewhere, 0);
}

INSTANTIATE_TEST_SUITE_P(Files, MissingPicture, testing::Values(
    MissingCase{"none", -1, false},
    MissingCase{"empty", 0, true},
    MissingCase{"one byte", 1, true}),
    [](const testing::TestParamInfo<MissingCase>& info) {
        std::string name = info.param.what;
        for (char& ch : name)
            if (ch == ' ') ch = '_';
        return name;
    });

}  // namespace
