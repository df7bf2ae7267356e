// DOS file semantics over a real directory.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "machine/dos_files.h"
#include "tests/support/test_pc.h"

namespace {

namespace fs = std::filesystem;

// Runs DosFiles on real files: a test writes files into its own temporary directory, opens or
// removes them by DOS-style names, and compares the bytes, lengths, handles or directory contents
// that result. GoogleTest builds a fresh Files for each test, so open handles and files on disk do
// not carry over. `dir` must stay declared before `files`, which is constructed from its path.
struct Files : ::testing::Test {
    testpc::TempDir dir;
    machine::DosFiles files{dir.path.string()};
    void write(const std::string& name, const std::string& bytes) {
        fs::create_directories((dir.path / name).parent_path());
        std::ofstream(dir.path / name, std::ios::binary) << bytes;
    }
    std::string textOf(std::int16_t handle) {
        std::string out;
        // The 16-bit result keeps byte 0xFF (255) apart from the negative end value; the cast to
        // char comes only after that check.
        for (std::int16_t b; (b = files.readTextByte(handle)) >= 0;) out += static_cast<char>(b);
        return out;
    }
};

TEST_F(Files, NamesMatchCaseInsensitivelyComponentByComponent) {
    write("Data/Kick01.WAV", "k");
    write("demo.txt", "d");
    for (const char* name : {"data/kick01.wav", "DATA/KICK01.WAV", "data\\Kick01.wav", "DaTa/kIcK01.wAv"}) {
        std::int16_t h = files.openText(name);
        ASSERT_GE(h, 0) << name;
        EXPECT_EQ(textOf(h), "k");
        files.close(h);
    }
    std::int16_t h = files.openText("DEMO.TXT");
    EXPECT_EQ(textOf(h), "d");
}

TEST_F(Files, TheExactSpellingWinsOverOtherMatches) {
    // These are two files only on a file system that tells case apart; elsewhere the second write
    // would replace the first.
    write("song.txt", "lower");
    write("SONG.TXT", "upper");
    EXPECT_EQ(textOf(files.openText("SONG.TXT")), "upper");
    EXPECT_EQ(textOf(files.openText("song.txt")), "lower");
    // No exact match here, so order decides: 'S' (0x53) sorts before 's' (0x73).
    EXPECT_EQ(textOf(files.openText("Song.txt")), "upper") << "first in name order";
}

TEST_F(Files, NoNameLeavesTheWorkingDirectory) {
    write("inside.txt", "x");
    // With "sub" present, "sub/../inside.txt" cannot fail merely for want of the directory.
    fs::create_directories(dir.path / "sub");
    for (const char* name : {"../inside.txt", "sub/../inside.txt", "/etc/passwd", "\\inside.txt", "C:inside.txt",
                             "c:\\inside.txt", "", "sub/", "inside.txt/"}) {
        EXPECT_EQ(files.openText(name), -1) << name;
        EXPECT_FALSE(files.resolve(name, true)) << name;
    }
    EXPECT_GE(files.openText("./inside.txt"), 0);
}

TEST_F(Files, TextOpenOfAMissingFileOrADirectoryFails) {
    fs::create_directories(dir.path / "data");
    EXPECT_EQ(files.openText("missing.txt"), -1);
    EXPECT_EQ(files.openText("data"), -1);
    EXPECT_EQ(files.openText("nodir/x.txt"), -1);
}

TEST_F(Files, RawOpenCreatesAMissingFileEmptyInTheResolvedDirectory) {
    fs::create_directories(dir.path / "data");
    // The existing directory keeps its spelling "data", while the new file takes its name as the
    // caller typed it.
    std::int16_t h = files.openRaw("DATA/NEW.AWD");
    EXPECT_EQ(files.length(h), 0);
    files.close(h);
    EXPECT_TRUE(fs::exists(dir.path / "data" / "NEW.AWD"));
    EXPECT_EQ(fs::file_size(dir.path / "data" / "NEW.AWD"), 0u);
}

TEST_F(Files, RawOpenThatCannotCreateReadsAsEmpty) {
    std::int16_t h = files.openRaw("nodir/ketoba.pal");
    ASSERT_GE(h, 0);
    EXPECT_EQ(files.length(h), 0);
    // Nonzero at the start, so the zeros checked below must come from readRaw.
    std::uint8_t bytes[4] = {1, 2, 3, 4};
    files.readRaw(h, 0, bytes, 4);
    EXPECT_EQ(bytes[0] | bytes[1] | bytes[2] | bytes[3], 0);
    EXPECT_FALSE(fs::exists(dir.path / "nodir"));
}

TEST_F(Files, RawReadsBeyondTheEndGiveZeros) {
    write("w.wav", "ABCDEF");
    std::int16_t h = files.openRaw("W.WAV");
    EXPECT_EQ(files.length(h), 6);
    std::vector<std::uint8_t> bytes(8, 0xEE);
    // From offset 4 of 6 only 'E' and 'F' remain; the other six bytes must turn from 0xEE to 0.
    files.readRaw(h, 4, bytes.data(), 8);
    EXPECT_EQ(bytes, (std::vector<std::uint8_t>{'E', 'F', 0, 0, 0, 0, 0, 0}));
    files.readRaw(h, 100, bytes.data(), 2);
    EXPECT_EQ(bytes[0], 0);
    EXPECT_EQ(bytes[1], 0);
}

TEST_F(Files, TextReadingGivesTheBytesAsTheyAreUpToByte26) {
    // The literal is split because "\x1a3" would read as one hex escape. The length counts all 8
    // bytes, including the two from byte 26 on.
    write("t.txt", std::string("1\r\n\xff\n2\x1a" "3", 8));
    std::int16_t h = files.openText("t.txt");
    EXPECT_EQ(files.peekTextByte(h), '1');
    EXPECT_EQ(files.peekTextByte(h), '1') << "peeking does not move on";
    EXPECT_EQ(textOf(h), std::string("1\r\n\xff\n2"));
    EXPECT_EQ(files.readTextByte(h), -1) << "byte 26 stays the end";
    EXPECT_EQ(files.length(h), 8);
}

TEST_F(Files, HandlesStartAtFiveAndAreReused) {
    write("a", "");
    std::int16_t first = files.openText("a");
    // Raw and text handles share one numbering.
    std::int16_t second = files.openRaw("b");
    EXPECT_EQ(first, 5);
    EXPECT_EQ(second, 6);
    files.close(first);
    // 5 is free again while 6 is still open.
    EXPECT_EQ(files.openText("A"), 5);
    files.close(42);  // closing what is not open is harmless
}

TEST_F(Files, DeleteResolvesLikeOpen) {
    write("data/ketoba.bmp", "");
    EXPECT_TRUE(files.remove("DATA/KETOBA.BMP"));
    EXPECT_FALSE(fs::exists(dir.path / "data" / "ketoba.bmp"));
    EXPECT_FALSE(files.remove("DATA/KETOBA.BMP"));
    EXPECT_FALSE(files.remove("../x"));
}

}  // namespace
