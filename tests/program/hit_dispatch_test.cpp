/*
 * Drives the drum-hit trigger and the asset loader on a simulated PC and checks what lands on the
 * screen, in the sprite buffers and in the wave buffer. Picture pixels and kit files are
 * predictable, so a coordinate tells which pixel belongs there and one byte tells which recording
 * was loaded. The tests run inside pc.run and share the global machineState, and hits go through
 * one helper that sets the instrument fields first. Successive hits are linked by a single saved
 * flash background: a hit has to be told the previous drum to know where to put that background
 * back.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "program/app/asset_table.h"
#include "program/sequencer/hit_dispatch.h"
#include "tests/program/program_fixture.h"

using namespace programtest;

namespace {

// The number in the name of the recording that a drum's variant plays:
// the snare's second and third were filed the other way round.
int recording(int instrument, int variant) {
    // For the snare, 5 - variant swaps 2 and 3 (5 - 2 = 3, 5 - 3 = 2); variant 1 has to be left
    // out because it would give 4.
    return instrument == 2 && variant != 1 ? 5 - variant : variant;
}

// Start-up on the kit's files, so that the wave table is the one the
// program's own loading fills in.
void startOnKit() {
    startLikeStartUp();
    loadAssets();
}

// The byte that the hit's sound starts with: file offset 111.
std::uint8_t playedByte() {
    return farBytes(waveBuffer)[68];
}

// The pixel expected after mask and burst over the untouched picture: 0x35 is masked to 0x30 and
// then becomes 0x3F.
std::uint8_t burstOver(int x, int y) {
    return static_cast<std::uint8_t>((tinykit::picturePixel(x, y) & 0xF0) | 0x0F);
}

// Compares the 20 x 16 burst with values computed from the picture, so it holds only where the
// background under the burst was clean. Over other pixels use burstOverAnything.
bool burstAt(int x, int y) {
    for (int r = 0; r < 16; ++r) {
        for (int c = 0; c < 20; ++c) {
            if (pixel(x + c, y + r) != burstOver(x + c, y + r)) return false;
        }
    }
    return true;
}

// True when the rectangle shows the bare picture; the first differing pixel ends the check.
bool cleanAt(int x, int y, int width, int height) {
    for (int r = 0; r < height; ++r) {
        for (int c = 0; c < width; ++c) {
            if (pixel(x + c, y + r) != tinykit::picturePixel(x + c, y + r)) return false;
        }
    }
    return true;
}

// A burst whatever lay under it: the mask keeps the high bits, the burst sets the low ones.
bool burstOverAnything(int x, int y) {
    for (int r = 0; r < 16; ++r) {
        for (int c = 0; c < 20; ++c) {
            if ((pixel(x + c, y + r) & 0x0F) != 0x0F) return false;
        }
    }
    return true;
}

// Passes the machine's own fields to triggerHit, so that a drum picked for instrument 9 can be
// read from currentInstrument afterwards. A previous of -1 means there is no burst to erase.
void hit(std::int16_t instrument, std::int16_t previous) {
    MachineState& m = machineState;
    m.previousInstrument = previous;
    m.currentInstrument = instrument;
    triggerHit(m.currentInstrument, m.previousInstrument, m.variantMode);
}

}  // namespace

// Checks the table in two steps: the file name must follow the drum and variant, and the file's
// content must be the recording that recording() gives. For the snare's variant 2 that content is
// number 3.
TEST(WaveTable, EveryDrumHasItsThreeFilesWithTheSnaresSwapped) {
    const std::map<std::string, std::string> kit = tinykit::files();
    testpc::TestPc pc;
    writeKit(pc);
    pc.run([&] {
        resetMachineState();
        loadAssets();
        std::set<std::string> files;
        for (int i = 1; i <= 8; ++i) {
            for (int v = 1; v <= 3; ++v) {
                const std::string& file = machineState.waveFileNames[i][v];
                EXPECT_EQ(file, "data/" + waveName(i, v)) << i << " " << v;
                files.insert(file);
                // Every byte of a kit's recording names its drum and number.
                const auto found = kit.find(file);
                // The ASSERT leaves the lambda on a missing file, before the next line would
                // dereference the end iterator.
                ASSERT_NE(found, kit.end()) << file << " is not in the kit";
                EXPECT_EQ(found->second, tinykit::waveFile(i, recording(i, v))) << i << " " << v;
            }
        }
        // The set drops duplicates, so 24 entries prove 24 different names.
        EXPECT_EQ(files.size(), 8u * 3u) << "no two variants share a file";
    });
}

// A sprite buffer starts with two words, the width in bits and the height in rows, and the pixels
// follow from byte 4. Byte 4 is therefore the first pixel, and its value identifies the sprite
// that was loaded.
TEST(AssetTable, LoadsEverySpriteIntoItsBufferAndMakesTheBackgroundBuffers) {
    testpc::TestPc pc;
    writeKit(pc);
    pc.run([&] {
        resetMachineState();
        loadAssets();
        const MachineState& m = machineState;
        EXPECT_EQ(m.dataDir, "data/");
        // 88 bits are 11 pixels of 8 bits. With 8 rows that makes 88 pixels, and 88 x 0.55 = 48.4
        // is cut to the 48 used in the size check below.
        EXPECT_EQ(m.markerSprite[0], 88);
        EXPECT_EQ(m.markerSprite[1], 8);
        EXPECT_EQ(spriteByte(m.markerSprite, 4), 0x60);
        EXPECT_EQ(m.markerSprite.size(), static_cast<std::size_t>(48 + 1)) << "88 x 0.55 words, plus one";
        EXPECT_EQ(spriteByte(m.digitSprite[0], 4), 0x40);
        EXPECT_EQ(spriteByte(m.digitSprite[9], 4), 0x49);
        EXPECT_EQ(spriteByte(m.hashSprite, 4), 0x4A);
        EXPECT_EQ(spriteByte(m.meterSprite[4], 4), 0x14);
        EXPECT_EQ(spriteByte(m.variantSprite[1], 4), 0x51);
        EXPECT_EQ(spriteByte(m.columnSprite[3], 4), 0x73);
        EXPECT_EQ(spriteByte(m.highlightSprite, 4), 0x07);
        EXPECT_EQ(spriteByte(m.powMaskSprite, 4), 0xF0);
        EXPECT_EQ(spriteByte(m.demoMaskSprite, 4), 0xFC);
        EXPECT_EQ(spriteByte(m.pauseSprite, 4), 0x23);
        // 1001 words hold 2002 bytes, enough for the largest flash rectangle: 4 + 43 x 35 = 1509
        // bytes.
        EXPECT_EQ(m.flashBackground.size(), 1001u);
        EXPECT_EQ(m.demoBackground.size(), 1001u);
    });
}

TEST(HitDispatch, MaskThenBurstAtTheDrumsFlashPosition) {
    struct Case {
        std::int16_t instrument;
        int x, y, height;
    };
    const Case cases[] = {
        {1, 102, 125, 32}, {2, 130, 70, 32}, {3, 168, 30, 32}, {4, 168, 30, 32},
        {5, 25, 15, 32},   {6, 122, 48, 32}, {7, 80, 48, 35},  {8, 58, 70, 32},
    };
    // A new PC for each drum keeps an earlier burst from lying under the one being checked.
    for (const Case& c : cases) {
        testpc::TestPc pc;
        pc.run([&] {
            startLikeStartUp();
            hit(c.instrument, -1);
            // (background AND mask) OR burst; the other order would give
            // (background OR burst) AND mask, without the low bits.
            EXPECT_TRUE(burstAt(c.x, c.y)) << c.instrument;
            // The burst covers the left 20 of the 43 saved columns, so the other 23 must still
            // show the picture over the full height.
            EXPECT_TRUE(cleanAt(c.x + 20, c.y, 23, c.height)) << c.instrument;
            EXPECT_EQ(machineState.flashBackground[0], 43 * 8) << c.instrument;
            EXPECT_EQ(machineState.flashBackground[1], c.height) << c.instrument;
            // A clean first pixel shows that the background was grabbed before the mask and burst
            // were drawn over it.
            EXPECT_EQ(spriteByte(machineState.flashBackground, 4), tinykit::picturePixel(c.x, c.y));
            // Offset of the bottom right pixel: for height 32 it is 4 + 43 x 32 - 1 = 1379, for
            // drum 7 with height 35 it is 1508.
            const std::int32_t last = 4 + 43 * c.height - 1;
            EXPECT_EQ(spriteByte(machineState.flashBackground, last),
                      tinykit::picturePixel(c.x + 42, c.y + c.height - 1));
        });
    }
}

// Hits the same drum repeatedly. If the grab came before the erase, the second hit would save the
// burst as background, and the closing rest would bring that burst back.
TEST(HitDispatch, EraseComesBeforeGrabSoBurstsNeverPileUp) {
    testpc::TestPc pc;
    pc.run([&] {
        startLikeStartUp();
        const std::vector<std::uint8_t> clean = screen();
        hit(6, -1);
        const std::vector<std::uint8_t> once = screen();
        hit(6, 6);
        EXPECT_EQ(screen(), once);
        hit(6, 6);
        EXPECT_EQ(screen(), once);
        // Instrument 0 erases without drawing, which puts the content of the saved background on
        // the screen for comparison.
        hit(0, 6);
        EXPECT_EQ(screen(), clean) << "the saved background is the clean one";
    });
}

// Drums 7 and 6 share column 122 (80 + 42), and 7 and 8 overlap more widely. As there is one saved
// background for all drums, the old burst must be gone before the next rectangle is grabbed, or
// pieces of it would be saved and restored later.
TEST(HitDispatch, OverlappingDrumsComeBackCleanInTurn) {
    testpc::TestPc pc;
    pc.run([&] {
        startLikeStartUp();
        const std::vector<std::uint8_t> clean = screen();
        // The middle tom's rectangle reaches into the high tom's.
        const std::int16_t order[] = {7, 6, 2, 8, 7, 3, 4, 5, 1, 1};
        // The first hit has nothing to erase; after that the previous drum has to follow the order
        // exactly, since it decides where the saved background is put back.
        std::int16_t previous = -1;
        for (std::int16_t drum : order) {
            hit(drum, previous);
            previous = drum;
        }
        hit(0, previous);
        EXPECT_EQ(screen(), clean);
    });
}

// Covers the three effects of a hit separately: erasing depends on the previous instrument, while
// drawing and playing depend on the present one. Instruments 0, 10 and -5 still erase but draw and
// play nothing.
TEST(HitDispatch, WhatEachHitErasesDrawsAndPlays) {
    struct Case {
        const char* what;
        std::int16_t previous;
        std::int16_t instrument;
        std::int16_t variant;
        int erasedX, erasedY;  // -1: nothing erased
        int burstX, burstY;    // -1: nothing drawn
        std::uint8_t played;   // 0: nothing played
    };
    const Case cases[] = {
        {"a rest after the crash", 5, 0, 1, 25, 15, -1, -1, 0},
        {"open hi-hat after closed", 3, 4, 1, 168, 30, 168, 30, tinykit::waveByte(4, 1)},
        {"first hit", -1, 1, 3, -1, -1, 102, 125, tinykit::waveByte(1, 3)},
        {"snare variant 2 is snare03", -1, 2, 2, -1, -1, 130, 70, tinykit::waveByte(2, 3)},
        {"snare variant 3 is snare02", -1, 2, 3, -1, -1, 130, 70, tinykit::waveByte(2, 2)},
        {"beyond the drums", 8, 10, 1, 58, 70, -1, -1, 0},
        {"below the drums", 8, -5, 1, 58, 70, -1, -1, 0},
        {"after a rest", 0, 8, 2, -1, -1, 58, 70, tinykit::waveByte(8, 2)},
    };
    for (const Case& c : cases) {
        testpc::TestPc pc;
        writeKit(pc);
        pc.run([&] {
            startOnKit();
            MachineState& m = machineState;
            // A stand-in for the background saved under the last burst.
            m.flashBackground = block(43, 32, 0x35);
            // Clears the byte left by loading or an earlier sound, so that 0 afterwards means no
            // recording was put into the buffer.
            farBytes(waveBuffer)[68] = 0;
            m.variantMode = c.variant;
            hit(c.instrument, c.previous);
            if (c.erasedX >= 0) {
                // The corner at (42, 31) lies outside the 20 x 16 burst, so the erased value stays
                // visible there even when the new drum flashes at the same place, as with 3
                // followed by 4.
                EXPECT_EQ(pixel(c.erasedX + 42, c.erasedY + 31), 0x35) << c.what;
            } else {
                // With no previous drum the saved block must not turn up at the place of any of
                // the eight drums.
                for (int i = 1; i <= 8; ++i) {
                    const FlashPlace p = flashPlace(static_cast<std::int16_t>(i));
                    EXPECT_NE(pixel(p.x + 42, p.y + 31), 0x35) << c.what;
                }
            }
            if (c.burstX >= 0) {
                // The burst may lie on the 0x35 block just restored instead of the picture, which
                // is why burstAt would fail here for the open hi-hat.
                EXPECT_TRUE(burstOverAnything(c.burstX, c.burstY)) << c.what;
            } else {
                EXPECT_EQ(m.flashBackground, block(43, 32, 0x35)) << c.what << ": nothing grabbed";
            }
            EXPECT_EQ(playedByte(), c.played) << c.what;
            EXPECT_EQ(m.variantMode, c.variant);
            // Instruments outside 1 to 8 are left as they were and not clamped: 10 stays 10 and -5
            // stays -5.
            EXPECT_EQ(m.currentInstrument, c.instrument);
        });
    }
}

TEST(HitDispatch, RandomDrumAndRandomVariantArePickedPerHitAndTheModeRestored) {
    testpc::TestPc pc;
    writeKit(pc);
    pc.run([&] {
        startOnKit();
        // A fixed seed makes the 200 picks the same on every run, so the coverage checks at the
        // end cannot fail by chance.
        seedRandom(1234.5f);
        std::set<int> drums;
        std::set<int> variants;
        std::int16_t previous = -1;
        for (int n = 0; n < 200; ++n) {
            hit(9, previous);
            const std::int16_t drum = machineState.currentInstrument;
            // Stops the lambda before an instrument outside 1 to 8 is used to look up a flash
            // position.
            ASSERT_GE(drum, 1);
            ASSERT_LE(drum, 8);
            // Mode 4 must be back after the hit; if the picked variant stayed in its place, later
            // hits would no longer be random.
            EXPECT_EQ(machineState.variantMode, 4);
            const FlashPlace p = flashPlace(drum);
            EXPECT_TRUE(burstAt(p.x, p.y)) << "the drum written back is the one flashed";
            drums.insert(drum);
            for (int v = 1; v <= 3; ++v) {
                // Works back from the byte to the variant. For drum 2 a byte of recording 3 counts
                // as variant 2.
                if (playedByte() == tinykit::waveByte(drum, recording(drum, v))) variants.insert(v);
            }
            // The next hit must erase the drum that was really struck; passing on 9 would not tell
            // it where the burst is.
            previous = drum;
        }
        EXPECT_EQ(drums.size(), 8u);
        EXPECT_EQ(variants.size(), 3u);
    });
}

TEST(HitDispatch, AChosenVariantIsKept) {
    testpc::TestPc pc;
    writeKit(pc);
    pc.run([&] {
        startOnKit();
        machineState.variantMode = 2;
        for (int n = 0; n < 5; ++n) {
            // With -1 nothing is erased and bursts may pile up, which does no harm because only
            // the mode and the sound are checked.
            hit(9, -1);
            EXPECT_EQ(machineState.variantMode, 2);
            const std::int16_t drum = machineState.currentInstrument;
            EXPECT_EQ(playedByte(), tinykit::waveByte(drum, recording(drum, 2)));
        }
    });
}
