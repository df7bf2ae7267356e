/*
 * Runs the whole program, ketobaMain, on a test PC that holds the tiny kit's files, and checks
 * what start-up leaves on the screen and in the machine state. Snapshots and key presses are
 * scheduled by tick before the run begins, and the checks follow once it has ended. Start-ups that
 * succeed are closed by the esc key with status 0; a bad default.txt ends the program with status
 * 1 and a report.
 */
#include <gtest/gtest.h>

#include "program/app/ketoba.h"
#include "tests/program/program_fixture.h"

using namespace programtest;

namespace {

// The tick of the snapshots. Esc is pressed one tick later, so the program is still running when
// the snapshot is taken.
constexpr std::int64_t afterStartUp = 40;

// Screen and state copied at one tick, since the checks are made after the run is over. The dump
// has the 64000 pixels first, row by row, and then three palette bytes for each colour.
struct Snapshot {
    std::vector<std::uint8_t> dump;
    MachineState state;
    std::uint8_t at(int x, int y) const { return dump[static_cast<std::size_t>(y * 320 + x)]; }
    bool filled(int x, int y, int width, int height, std::uint8_t value) const {
        for (int r = 0; r < height; ++r) {
            for (int c = 0; c < width; ++c) {
                if (at(x + c, y + r) != value) return false;
            }
        }
        return true;
    }
};

// Call it before the run. The callback keeps a reference to `into`, which must therefore outlive
// the run.
void snapshotAt(testpc::TestPc& pc, std::int64_t tick, Snapshot& into) {
    pc.at(tick, [&into](pc::Machine& m) {
        into.dump = m.dump();
        into.state = machineState;
    });
}

// The marker is drawn with Xor and its sprite is filled with 0x60, so the expected pixel depends
// on the picture below it.
std::uint8_t markerOver(int x, int y) {
    return static_cast<std::uint8_t>(tinykit::picturePixel(x, y) ^ 0x60);
}

}  // namespace

TEST(StartUp, WithoutACommandLineShowsTheStartScreenPausedInArrangementMode) {
    testpc::TestPc pc;
    writeKit(pc, "3\r\n0\r\n9\r\n5\r\n");
    Snapshot s;
    snapshotAt(pc, afterStartUp, s);
    pc.pressAt(afterStartUp + 1, "esc");
    ProgramExit end = pc.run(ketobaMain);
    EXPECT_EQ(end.status, 0) << end.report;
    // Stops here if the tick was never reached; reading pixels from an empty dump would go out of
    // bounds.
    ASSERT_FALSE(s.dump.empty());
    EXPECT_TRUE(s.filled(218, 128, 10, 8, 0x22)) << "stop badge";
    EXPECT_TRUE(s.filled(261, 146, 6, 6, 0x54)) << "variant 4";
    EXPECT_TRUE(s.filled(240, 125, 10, 4, 0x11)) << "meter at slot 1";
    EXPECT_TRUE(s.filled(239, 19, 10, 4, 0x71)) << "column indicator 1";
    // Markers: column c at row arrangement(c); the highlight over column 1.
    EXPECT_EQ(s.at(cellX(1), cellY(3)), markerOver(cellX(1), cellY(3)) ^ 0x07);
    // No marker on this cell, only the highlight's 0x07 over the picture.
    EXPECT_EQ(s.at(cellX(1), cellY(4)), tinykit::picturePixel(cellX(1), cellY(4)) ^ 0x07);
    EXPECT_EQ(s.at(cellX(2), cellY(0)), markerOver(cellX(2), cellY(0)));
    EXPECT_EQ(s.at(cellX(3), cellY(9)), markerOver(cellX(3), cellY(9)));
    EXPECT_EQ(s.at(cellX(4), cellY(5)), markerOver(cellX(4), cellY(5)));
    // Neither marker nor highlight: column 4 has its marker at row 5.
    EXPECT_EQ(s.at(cellX(4), cellY(4)), tinykit::picturePixel(cellX(4), cellY(4)));
    // The tempo 95: filler, 9, 5.
    EXPECT_TRUE(s.filled(233, 147, 4, 6, 0x4A));
    EXPECT_TRUE(s.filled(238, 147, 4, 6, 0x49));
    EXPECT_TRUE(s.filled(243, 147, 4, 6, 0x45));
    // The picture lies under it all, and its colours are the palette file's.
    EXPECT_EQ(s.at(0, 0), tinykit::picturePixel(0, 0));
    EXPECT_EQ(s.at(319, 199), tinykit::picturePixel(319, 199));
    // Component 1 of colour 200, in the palette that follows the pixels.
    EXPECT_EQ(s.dump[64000 + 3 * 200 + 1], tinykit::paletteComponent(200, 1));
    EXPECT_EQ(s.state.playState, 0);
    EXPECT_EQ(s.state.songFileMode, 0);
    EXPECT_EQ(s.state.songFileName, "demo.txt");
    EXPECT_EQ(s.state.songFile, -1) << "nothing opened yet";
    EXPECT_EQ(s.state.stepTicks, 6);
    EXPECT_EQ(s.state.tickCount, 5);
    EXPECT_EQ(s.state.variantMode, 4);
    EXPECT_EQ(s.state.currentInstrument, -1);
    EXPECT_EQ(s.state.previousInstrument, -1);
}

TEST(StartUp, ReadsTheArrangementFromDefaultTxtAnyWayItIsWritten) {
    // Commas, line ends and blanks all separate items, and what follows the fourth item is
    // ignored. Fractions are rounded: 1.4 gives 1, 2.5 goes to the even 2 and 2.6 gives 3.
    const std::string files[] = {"1,2,3,4", "1\r\n2\r\n3\r\n4\r\n", " 1 2 3 4", "1\r\n2\r\n3\r\n4\r\n8\r\nrest",
                                 "1.4,2.5,2.6,4"};
    for (const std::string& text : files) {
        testpc::TestPc pc;
        writeKit(pc, text);
        Snapshot s;
        snapshotAt(pc, afterStartUp, s);
        pc.pressAt(afterStartUp + 1, "esc");
        ProgramExit end = pc.run(ketobaMain);
        EXPECT_EQ(end.status, 0) << end.report;
        const std::int16_t expected[5] = {0, 1, 2, 3, 4};
        for (int c = 0; c <= 4; ++c) EXPECT_EQ(s.state.arrangement[c], expected[c]) << text;
    }
}

// Reading errors name the file, but a number that is merely out of range is read without complaint
// and fails only when its marker is drawn. Row 16 lies at y = 183 and rows are 10 apart, so 18
// comes to 203, below the last line at 199.
TEST(StartUp, EndsWithTheErrorThatDefaultTxtGives) {
    struct Case {
        const char* what;
        const char* defaultTxt;  // nullptr: no file
        const char* report;
    };
    const Case cases[] = {
        {"missing", nullptr, "File not found (default.txt)"},
        {"three items", "1\r\n2\r\n3\r\n", "Input past end of file (default.txt)"},
        {"empty", "", "Input past end of file (default.txt)"},
        {"lines ended by a line feed alone", "1\n2\n3\n4\n",
         "Input past end of file (default.txt; lines must end with CR LF)"},
        {"a number too large", "1,2,70000,4", "Overflow (70000 in default.txt)"},
        {"a marker below the screen", "1,2,18,4", "Illegal function call (11 x 8 sprite at (266, 203))"},
        {"a marker above the screen", "-3,2,3,4", "Illegal function call (11 x 8 sprite at (240, -7))"},
    };
    for (const Case& c : cases) {
        testpc::TestPc pc;
        writeKit(pc);
        if (c.defaultTxt) {
            pc.writeFile("default.txt", c.defaultTxt);
        } else {
            // writeKit has already written a default.txt, so the missing file has to be made by
            // removing it.
            std::filesystem::remove(pc.dir() / "default.txt");
        }
        ProgramExit end = pc.run(ketobaMain);
        EXPECT_EQ(end.status, 1) << c.what;
        EXPECT_EQ(end.report, c.report) << c.what;
    }
}

TEST(StartUp, AValueAboveNineDrawsItsMarkerBelowTheGrid) {
    // 16 puts the 8 rows of the marker at y = 183 to 190; 17 would reach 200.
    testpc::TestPc pc;
    writeKit(pc, "1,2,16,4");
    Snapshot s;
    snapshotAt(pc, afterStartUp, s);
    pc.pressAt(afterStartUp + 1, "esc");
    ProgramExit end = pc.run(ketobaMain);
    EXPECT_EQ(end.status, 0) << end.report;
    EXPECT_EQ(s.at(cellX(3), 183), markerOver(cellX(3), 183));
    // The far corner of the 11 x 8 marker: 10 columns right and 7 rows down from its first pixel.
    EXPECT_EQ(s.at(cellX(3) + 10, 190), markerOver(cellX(3) + 10, 190));
    EXPECT_EQ(s.at(cellX(3), 191), tinykit::picturePixel(cellX(3), 191));
}

TEST(StartUp, ACommandLineSongFileInLowerCasePlaysAtOnceWithBothBadges) {
    pc::MachineConfig config;
    // The leading blanks are dropped and the name turned to upper case, yet the file written below
    // in lower case is still found.
    config.commandTail = "  song.txt";
    testpc::TestPc pc(config);
    writeKit(pc, "1,2,3,4");
    pc.writeFile("song.txt", "5\r\n6\r\n-1\r\n");
    Snapshot s;
    snapshotAt(pc, afterStartUp, s);
    // The instruments as the ticks go by, each change once.
    std::vector<std::int16_t> played;
    // One probe for each tick, as the instrument is only visible while it is current. Equal values
    // in a row are kept once, so the song uses two different items that can be told apart.
    for (std::int64_t tick = 0; tick <= afterStartUp; ++tick) {
        pc.at(tick, [&played](pc::Machine&) {
            if (played.empty() || played.back() != machineState.currentInstrument) {
                played.push_back(machineState.currentInstrument);
            }
        });
    }
    pc.pressAt(afterStartUp + 1, "esc");
    ProgramExit end = pc.run(ketobaMain);
    EXPECT_EQ(end.status, 0) << end.report;
    EXPECT_EQ(s.state.songFileName, "SONG.TXT");
    EXPECT_EQ(s.state.songFileMode, 1);
    EXPECT_EQ(s.state.playState, 1);
    EXPECT_TRUE(s.filled(218, 128, 10, 8, 0x21)) << "play badge";
    for (int x = 273; x < 273 + 24; ++x) {
        // The badge keeps the picture's upper six bits and sets the lower two: 0xA5 would become
        // 0xA7.
        EXPECT_EQ(s.at(x, 12), (tinykit::picturePixel(x, 12) & 0xFC) | 0x03) << "song badge at " << x;
    }
    // From the first item on: the crash (5), the high tom (6), the end.
    std::vector<std::int16_t> struck;
    for (std::int16_t i : played) {
        // Leaves out the -1 from before the first item and any 0.
        if (i > 0) struck.push_back(i);
    }
    // The third strike is the 5 again, because the -1 in the file sends the song back to its
    // start. Fewer than three would make the reads below go out of bounds.
    ASSERT_GE(struck.size(), 3u);
    EXPECT_EQ(struck[0], 5);
    EXPECT_EQ(struck[1], 6);
    EXPECT_EQ(struck[2], 5);
}
