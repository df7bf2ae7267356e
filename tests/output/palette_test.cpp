// The colour table: loading it, reading and writing entries, and the fades.
#include <gtest/gtest.h>

#include <array>

#include "program/graphics/palette.h"
#include "tests/output/output_support.h"

namespace {

using outputtest::configWith;
using outputtest::linesFrom;
using Lines = std::vector<std::string>;
using Table = std::array<std::uint8_t, 256 * 3>;

// A palette with every component value 0..63 and some entries black.
Table testPalette() {
    Table table{};
    // Since 29 is odd, neighbouring components differ widely, so a swapped or shifted byte shows.
    // Index 16, the green of entry 5, gives (464 + 5) % 64 = 21.
    for (int i = 0; i < 256 * 3; ++i) table[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>((i * 29 + i / 3) % 64);
    // Entry 7 is black throughout, so the fades also meet components that are already zero.
    for (int c = 0; c < 3; ++c) table[static_cast<std::size_t>(7 * 3 + c)] = 0;
    table[0] = 63;
    return table;
}

// Fills the DAC directly rather than through ports, so it leaves nothing in the trace. The
// zero-step test relies on this, as it allows no write to 0x3C9.
void loadDac(pc::Machine& pc, const Table& table) {
    for (int i = 0; i < 256; ++i) pc.dac.load(i, table[i * 3u], table[i * 3u + 1], table[i * 3u + 2]);
}

// Flattens savedPalette into the red, green, blue order of Table, so that it compares directly
// with the DAC's colours or a test palette.
Table savedTable() {
    Table table{};
    for (std::size_t i = 0; i < 256; ++i) {
        table[i * 3] = static_cast<std::uint8_t>(savedPalette[i].red);
        table[i * 3 + 1] = static_cast<std::uint8_t>(savedPalette[i].green);
        table[i * 3 + 2] = static_cast<std::uint8_t>(savedPalette[i].blue);
    }
    return table;
}

bool allBlack(const Table& table) {
    for (std::uint8_t component : table)
        if (component != 0) return false;
    return true;
}

TEST(LoadPalette, GivesTheFileBytesToTheDacEntryByEntry) {
    testpc::TestPc pc(configWith(""));
    Table file = testPalette();
    file[5 * 3 + 1] = 0xC5;  // above 63: the DAC keeps the low six bits
    // The string is built from iterators because the palette contains zero bytes, which would end
    // a C string early.
    pc.writeFile("data/ketoba.pal", std::string(file.begin(), file.end()));
    DacColour faded{};
    pc.run([&] {
        loadPalette("data/ketoba.pal");
        // One fade step records the DAC's colours in savedPalette before lowering them, so it
        // shows both what the load left there and the result of the step.
        fadeOutSteps(1);
        readDacColour(5, faded);
    });
    Lines lines = pc.traceLines();
    // Each entry takes four writes, one index and three components, so the load fills the first
    // 1024 lines and the fade's accesses follow.
    ASSERT_GE(lines.size(), 1024u);
    for (int i = 0; i < 256; ++i) {
        char expected[20];
        std::snprintf(expected, sizeof expected, "out 0x3C8 0x%02X", i);
        ASSERT_EQ(lines[i * 4u], expected) << i;
        for (int c = 1; c <= 3; ++c) {
            std::snprintf(expected, sizeof expected, "out 0x3C9 0x%02X", file[i * 3u + c - 1]);
            ASSERT_EQ(lines[i * 4u + c], expected) << i;
        }
    }
    EXPECT_EQ(savedPalette[5].green, 0x05);
    EXPECT_EQ(faded.green, 0x04);
}

TEST(LoadPalette, EntriesTheFileLacksBecomeBlackAndAMissingFileIsLeftEmpty) {
    testpc::TestPc pc(configWith(""));
    Table file = testPalette();
    // 300 bytes cover entries 0 to 99; the other 156 must come out black.
    pc.writeFile("data/short.pal", std::string(file.begin(), file.begin() + 300));
    pc.writeFile("data/other.pal", "");
    Table afterShort{}, afterMissing{};
    pc.run([&] {
        loadDac(pc.pc(), file);
        loadPalette("data/short.pal");
        afterShort = pc.pc().dac.colours;
        // The DAC is filled again so that black afterwards is the work of the second load, not a
        // remnant of the first.
        loadDac(pc.pc(), file);
        loadPalette("data/ketoba.pal");
        afterMissing = pc.pc().dac.colours;
    });
    for (std::size_t i = 0; i < 300; ++i) ASSERT_EQ(afterShort[i], file[i]) << i;
    for (std::size_t i = 300; i < afterShort.size(); ++i) ASSERT_EQ(afterShort[i], 0) << i;
    EXPECT_TRUE(allBlack(afterMissing));
    EXPECT_TRUE(pc.exists("data/ketoba.pal"));
    EXPECT_EQ(pc.readFile("data/ketoba.pal"), "");
}

TEST(DacColour, ReadAndWriteSetTheMaskAndIndexFirstAndKeepLowBits) {
    testpc::TestPc pc(configWith(""));
    DacColour read{};
    std::size_t afterWrite = 0;
    pc.run([&] {
        // Both oversized values are cut down: index 0x101 goes out as 0x01, and red 0x141 goes out
        // as 0x41, of which the DAC keeps 0x41 & 0x3F = 1.
        writeDacColour(0x101, DacColour{0x141, 22, 63});
        afterWrite = pc.trace.size();
        readDacColour(1, read);
    });
    Lines lines = pc.traceLines();
    EXPECT_EQ(Lines(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(afterWrite)),
              (Lines{"out 0x3C6 0xFF", "out 0x3C8 0x01", "out 0x3C9 0x41", "out 0x3C9 0x16", "out 0x3C9 0x3F"}));
    // Reading sets its index through 0x3C7, writing through 0x3C8. After either, three accesses to
    // 0x3C9 step through red, green and blue.
    EXPECT_EQ(linesFrom(pc, afterWrite),
              (Lines{"out 0x3C6 0xFF", "out 0x3C7 0x01", "in 0x3C9 0x01", "in 0x3C9 0x16", "in 0x3C9 0x3F"}));
    EXPECT_EQ(read.red, 1);
    EXPECT_EQ(read.green, 22);
    EXPECT_EQ(read.blue, 63);
}

TEST(Fades, FadeOutLeavesEveryEntryBlackAndFadeInRestoresItExactly) {
    testpc::TestPc pc(configWith(""));
    Table before = testPalette();
    Table afterOut{}, afterIn{}, saved{};
    pc.run([&] {
        loadDac(pc.pc(), before);
        fadeOut();
        afterOut = pc.pc().dac.colours;
        // fadeOut records the palette before darkening it, and fadeIn takes that record as its
        // target, so the copy is made between the two.
        saved = savedTable();
        fadeIn();
        afterIn = pc.pc().dac.colours;
    });
    EXPECT_TRUE(allBlack(afterOut));
    EXPECT_EQ(saved, before);
    EXPECT_EQ(afterIn, before);
}

// A step waits only while a retrace is in progress: each of the 64 steps
// starts at the first status read with bit 3 clear. Fade-out steps wait
// the same way; a fade-in can be started inside a retrace, as it records
// nothing first.
TEST(Fades, EachStepStartsOutsideARetrace) {
    testpc::TestPc pc(configWith(""));
    std::size_t first = 0;
    pc.run([&] {
        // Begin inside a retrace, so that the first step has to wait.
        while ((portIn(0x3DA) & 8) == 0) {
        }
        // Taken after the loop, so that the loop's own status reads are not counted as a step.
        first = pc.trace.size();
        fadeIn();
    });
    int steps = 0;
    int readsInRetrace = 0;
    bool inWait = false;
    const auto& trace = pc.trace;
    // Consecutive status reads form one wait, and any other access ends it. Reads with bit 3 set,
    // set, clear and then a DAC access count as one step with two reads in a retrace.
    for (std::size_t k = first; k < trace.size(); ++k) {
        bool status = !trace[k].write && trace[k].port == 0x3DA;
        if (status) {
            // inWait is true only after a status read at k - 1, so looking back one access stays
            // within the range scanned.
            ASSERT_FALSE(inWait && (trace[k - 1].value & 8) == 0) << "read on after a clear status at " << k;
            if (!inWait) ++steps;
            if (trace[k].value & 8) ++readsInRetrace;
            inWait = true;
        } else {
            if (inWait) {
                ASSERT_EQ(trace[k - 1].value & 8, 0) << "step began in a retrace at " << k;
            }
            inWait = false;
        }
    }
    EXPECT_EQ(steps, 64);
    EXPECT_GT(readsInRetrace, 0) << "the fade never met a retrace, so the wait went untried";
}

TEST(Fades, FadeInKeepsBrighterComponentsAndRaisesDarkerOnesToTheTarget) {
    testpc::TestPc pc(configWith(""));
    DacColour result{}, untouched{};
    pc.run([&] {
        // With black as the target everywhere else, only entry 9 has anything to rise to.
        for (auto& entry : savedPalette) entry = {0, 0, 0};
        savedPalette[9] = {30, 10, 63};
        writeDacColour(9, DacColour{40, 0, 63});
        // Entry 10 is brighter than its black target and must stay so, because fadeIn never lowers
        // a component.
        writeDacColour(10, DacColour{5, 6, 7});
        fadeIn();
        readDacColour(9, result);
        readDacColour(10, untouched);
    });
    EXPECT_EQ(result.red, 40);
    EXPECT_EQ(result.green, 10);
    EXPECT_EQ(result.blue, 63);
    EXPECT_EQ(untouched.red, 5);
    EXPECT_EQ(untouched.green, 6);
    EXPECT_EQ(untouched.blue, 7);
}

TEST(Fades, FadeInRaisesByOneAStep) {
    testpc::TestPc pc(configWith(""));
    std::vector<std::uint8_t> redSeen;
    pc.run([&] {
        for (auto& entry : savedPalette) entry = {0, 0, 0};
        savedPalette[3] = {63, 0, 0};
        writeDacColour(3, DacColour{0, 0, 0});
        fadeIn();
    });
    // Every write to entry 3 raises red by exactly one, 63 steps in all.
    const auto& trace = pc.trace;
    // The access after an index write to entry 3 carries its red. Index writes for reading go to
    // 0x3C7 and are not matched; the bound keeps k + 1 inside the trace.
    for (std::size_t k = 0; k + 2 < trace.size(); ++k)
        if (trace[k].write && trace[k].port == 0x3C8 && trace[k].value == 3) redSeen.push_back(trace[k + 1].value);
    ASSERT_EQ(redSeen.size(), 65u);  // the set-up write, then 64 steps
    // Index 0 is the set-up write, so index k is step k: step 1 writes 1, step 63 writes 63, and
    // step 64 writes 63 again.
    for (std::size_t k = 1; k < redSeen.size(); ++k)
        EXPECT_EQ(redSeen[k], std::min<int>(static_cast<int>(k), 63)) << "step " << k;
}

TEST(Fades, OneFadeOutStepLowersEachNonZeroComponentByOneAndRecordsThePaletteBefore) {
    testpc::TestPc pc(configWith(""));
    Table before = testPalette();
    Table after{}, saved{};
    pc.run([&] {
        loadDac(pc.pc(), before);
        fadeOutSteps(1);
        after = pc.pc().dac.colours;
        saved = savedTable();
    });
    // A component at zero stays there instead of wrapping: red of entry 0 goes from 63 to 62,
    // while entry 7 remains 0.
    for (std::size_t i = 0; i < before.size(); ++i) ASSERT_EQ(after[i], before[i] > 0 ? before[i] - 1 : 0) << i;
    EXPECT_EQ(saved, before);
}

TEST(Fades, ZeroFadeOutStepsRecordsThePaletteAndChangesNothing) {
    testpc::TestPc pc(configWith(""));
    Table before = testPalette();
    Table after{}, saved{};
    pc.run([&] {
        // Filled with ones, which differ from the test palette, so that a match afterwards proves
        // this call did the recording.
        for (auto& entry : savedPalette) entry = {1, 1, 1};
        loadDac(pc.pc(), before);
        fadeOutSteps(0);
        after = pc.pc().dac.colours;
        saved = savedTable();
    });
    EXPECT_EQ(after, before);
    EXPECT_EQ(saved, before);
    for (const auto& access : pc.trace) {
        ASSERT_NE(access.port, 0x3DA);
        if (access.write) {
            // Only writes to the data port are barred; recording the palette may still read it.
            ASSERT_NE(access.port, 0x3C9);
        }
    }
}

}  // namespace
