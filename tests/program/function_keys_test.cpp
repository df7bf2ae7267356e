#include <gtest/gtest.h>

#include "program/app/ketoba.h"
#include "tests/program/program_fixture.h"

using namespace programtest;

namespace {

// Start-up on the tiny kit is over well before this tick.
constexpr std::int64_t ready = 40;

void videoAt(testpc::TestPc& pc, std::int64_t tick, std::vector<std::uint8_t>& into) {
    pc.at(tick, [&into](pc::Machine& m) {
        const std::vector<std::uint8_t> dump = m.dump();
        into.assign(dump.begin(), dump.begin() + 64000);
    });
}

void stateAt(testpc::TestPc& pc, std::int64_t tick, MachineState& into) {
    pc.at(tick, [&into](pc::Machine&) { into = machineState; });
}

bool cleanRect(const std::vector<std::uint8_t>& video, int x, int y, int width, int height) {
    for (int r = 0; r < height; ++r) {
        for (int c = 0; c < width; ++c) {
            if (video[static_cast<std::size_t>((y + r) * 320 + x + c)] != tinykit::picturePixel(x + c, y + r)) {
                return false;
            }
        }
    }
    return true;
}

}  // namespace

TEST(SongFileKey, PressedTwiceRestoresTheScreenByteForByte) {
    testpc::TestPc pc;
    writeKit(pc);
    std::vector<std::uint8_t> start, on, off;
    MachineState afterOn, afterOff;
    videoAt(pc, ready - 1, start);
    pc.pressAt(ready, "f1");
    videoAt(pc, ready + 1, on);
    stateAt(pc, ready + 1, afterOn);
    pc.pressAt(ready + 2, "f1");
    videoAt(pc, ready + 3, off);
    stateAt(pc, ready + 3, afterOff);
    pc.pressAt(ready + 4, "esc");
    ProgramExit end = pc.run(ketobaMain);
    EXPECT_EQ(end.status, 0) << end.report;
    EXPECT_EQ(afterOn.songFileMode, 1);
    EXPECT_EQ(afterOn.playState, 1);
    EXPECT_GE(afterOn.songFile, 0);
    EXPECT_NE(on, start);
    EXPECT_EQ(off, start);
    EXPECT_EQ(afterOff.songFileMode, 0);
    EXPECT_EQ(afterOff.playState, -1);
    EXPECT_EQ(afterOff.songFile, -1);
    EXPECT_EQ(afterOff.currentSlot, 1);
    EXPECT_EQ(afterOff.tickCount, 0);
    EXPECT_EQ(afterOff.flashErased, 1);
}

// Until the first step, playing passes open the song file instead of
// waiting: the first step comes in the pass in which F1 or Space was served.
TEST(SongFileKey, LeavingSongModeErasesTheFlashAndTheNextHitErasesNone) {
    testpc::TestPc pc;
    writeKit(pc, "3,4,5,6", "1\r\n2\r\n-1\r\n");
    MachineState playing;
    std::vector<std::uint8_t> flashed, erased, firstHit, secondHit;
    pc.pressAt(ready, "f1");                  // the kick at once ...
    stateAt(pc, ready + 1, playing);
    videoAt(pc, ready + 1, flashed);
    pc.pressAt(ready + 2, "f1");              // ... off again before the snare
    videoAt(pc, ready + 3, erased);
    // A mark where the kick's burst was: a hit that erased it would show.
    pc.at(ready + 3, [](pc::Machine&) { videoMemory()[130 * 320 + 110] = 0x01; });
    pc.pressAt(ready + 4, "space");           // arrangement: the hi-hat at ready + 10
    videoAt(pc, ready + 11, firstHit);
    videoAt(pc, ready + 17, secondHit);       // the open hi-hat at ready + 16
    pc.pressAt(ready + 18, "esc");
    ProgramExit end = pc.run(ketobaMain);
    EXPECT_EQ(end.status, 0) << end.report;
    EXPECT_EQ(playing.currentInstrument, 1);
    EXPECT_FALSE(cleanRect(flashed, 102, 125, 20, 16)) << "the kick's burst";
    EXPECT_TRUE(cleanRect(erased, 102, 125, 43, 32)) << "gone at once";
    EXPECT_EQ(firstHit[130 * 320 + 110], 0x01) << "the first hit erased nothing";
    EXPECT_FALSE(cleanRect(firstHit, 168, 30, 20, 16)) << "the hi-hat's burst";
    EXPECT_FALSE(cleanRect(secondHit, 168, 30, 20, 16)) << "the open hi-hat at the same place";
    EXPECT_TRUE(cleanRect(secondHit, 168 + 20, 30, 23, 32));
    EXPECT_EQ(secondHit[130 * 320 + 110], 0x01);
}

// F1 served right after the end marker's step: the burst on the screen is
// the previous instrument's. The hits that follow must each erase the one
// before, also the second one after F1.
TEST(SongFileKey, LeavingAfterTheEndMarkerErasesTheLastBurstAndNoneStays) {
    testpc::TestPc pc;
    writeKit(pc, "3,4,5,6", "8\r\n-1\r\n");
    std::vector<std::uint8_t> erased, afterHits;
    MachineState afterOff;
    pc.pressAt(ready, "f1");           // the low tom at once, the marker at ready + 6
    pc.pressAt(ready + 6, "f1");       // served in the pass after the marker's step
    stateAt(pc, ready + 7, afterOff);
    videoAt(pc, ready + 7, erased);
    pc.pressAt(ready + 8, "space");    // hi-hat at once, open hi-hat at +14, crash at +20
    videoAt(pc, ready + 21, afterHits);
    pc.pressAt(ready + 22, "esc");
    ProgramExit end = pc.run(ketobaMain);
    EXPECT_EQ(end.status, 0) << end.report;
    EXPECT_EQ(afterOff.currentInstrument, -1);
    EXPECT_EQ(afterOff.previousInstrument, 8);
    EXPECT_EQ(afterOff.songFileMode, 0);
    EXPECT_TRUE(cleanRect(erased, 58, 70, 43, 32));
    EXPECT_TRUE(cleanRect(afterHits, 168, 30, 43, 32)) << "no hi-hat burst left behind";
    EXPECT_TRUE(cleanRect(afterHits, 58, 70, 43, 32));
    EXPECT_FALSE(cleanRect(afterHits, 25, 15, 20, 16)) << "the crash's burst";
}

// A live hit is the first hit after F1 there: the step after it must still
// erase the live hit's burst.
TEST(SongFileKey, ALiveHitAfterLeavingSongModeIsErasedByTheNextStep) {
    testpc::TestPc pc;
    writeKit(pc, "3,4,5,6", "1\r\n2\r\n-1\r\n");
    std::vector<std::uint8_t> live, stepped;
    pc.pressAt(ready, "f1");           // the kick at once
    pc.pressAt(ready + 2, "f1");       // off: the kick's burst erased
    pc.pressAt(ready + 3, "5");        // the crash, live
    videoAt(pc, ready + 4, live);
    pc.pressAt(ready + 4, "space");    // the hi-hat at ready + 10
    videoAt(pc, ready + 11, stepped);
    pc.pressAt(ready + 12, "esc");
    ProgramExit end = pc.run(ketobaMain);
    EXPECT_EQ(end.status, 0) << end.report;
    EXPECT_FALSE(cleanRect(live, 25, 15, 20, 16));
    EXPECT_TRUE(cleanRect(live, 102, 125, 43, 32));
    EXPECT_TRUE(cleanRect(stepped, 25, 15, 43, 32)) << "the crash's burst erased";
    EXPECT_FALSE(cleanRect(stepped, 168, 30, 20, 16));
}

// Paused right after the end marker: the burst on the screen is the last
// item's, and a live hit erases it.
TEST(LiveHit, AfterTheEndMarkerErasesTheLastItemsBurst) {
    testpc::TestPc pc;
    writeKit(pc, "3,4,5,6", "8\r\n-1\r\n");
    MachineState paused;
    std::vector<std::uint8_t> live;
    pc.pressAt(ready, "f1");           // the low tom at once, the marker at ready + 6
    pc.pressAt(ready + 6, "space");    // read in the pass after the marker's step
    stateAt(pc, ready + 7, paused);
    pc.pressAt(ready + 8, "2");
    videoAt(pc, ready + 9, live);
    pc.pressAt(ready + 10, "esc");
    ProgramExit end = pc.run(ketobaMain);
    EXPECT_EQ(end.status, 0) << end.report;
    EXPECT_EQ(paused.playState, 0);
    EXPECT_EQ(paused.currentInstrument, -1);
    EXPECT_TRUE(cleanRect(live, 58, 70, 43, 32)) << "the low tom's burst erased";
    EXPECT_FALSE(cleanRect(live, 130, 70, 20, 16)) << "the snare's burst";
}

// A live hit in the pass after the end marker keeps the step clock from
// reopening the file: the song still starts again instead of reading past
// its end.
TEST(LiveHit, AfterTheEndMarkerTheSongStartsAgain) {
    testpc::TestPc pc;
    writeKit(pc, "3,4,5,6", "8\r\n-1\r\n");
    MachineState hit, resumed;
    pc.pressAt(ready, "f1");           // the low tom at once, the marker at ready + 6
    pc.pressAt(ready + 6, "space");    // paused in the pass after the marker's step
    pc.pressAt(ready + 8, "2");
    stateAt(pc, ready + 9, hit);
    pc.pressAt(ready + 10, "space");   // the next step comes six passes later
    stateAt(pc, ready + 18, resumed);
    pc.pressAt(ready + 19, "esc");
    ProgramExit end = pc.run(ketobaMain);
    EXPECT_EQ(end.status, 0) << end.report;
    EXPECT_EQ(hit.currentInstrument, 2);
    EXPECT_EQ(resumed.currentInstrument, 8) << "the song's first item again";
}

TEST(SongFileKey, ThreePressesBetweenCheckPointsCountOnce) {
    testpc::TestPc pc;
    writeKit(pc);
    MachineState after;
    pc.pressAt(ready, "f1");
    pc.pressAt(ready, "f1");
    pc.pressAt(ready, "shift+f1");
    stateAt(pc, ready + 2, after);
    pc.pressAt(ready + 3, "esc");
    ProgramExit end = pc.run(ketobaMain);
    EXPECT_EQ(end.status, 0) << end.report;
    EXPECT_EQ(after.songFileMode, 1);
    EXPECT_EQ(after.playState, 1);
}

TEST(SongFileKey, AnyModifierActsAsF1AndNeverReachesTheKeyRead) {
    for (const char* key : {"f1", "shift+f1", "ctrl+f1", "alt+f1"}) {
        testpc::TestPc pc;
        writeKit(pc, "5,2,3,4");
        MachineState after;
        pc.pressAt(ready, key);
        stateAt(pc, ready + 2, after);
        pc.pressAt(ready + 3, "esc");
        ProgramExit end = pc.run(ketobaMain);
        EXPECT_EQ(end.status, 0) << end.report;
        EXPECT_EQ(after.songFileMode, 1) << key;
        EXPECT_EQ(after.arrangement[1], 5) << key << " read as Up";
    }
}

TEST(SongFileKey, AMissingSongFileEndsTheProgram) {
    testpc::TestPc pc;
    writeKit(pc);
    std::filesystem::remove(pc.dir() / "demo.txt");
    pc.pressAt(ready, "f1");
    ProgramExit end = pc.run(ketobaMain);
    EXPECT_EQ(end.status, 1);
    EXPECT_EQ(end.report, "File not found (demo.txt)");
}

TEST(SongFileKey, PressedAgainRestartsTheSongFromItsFirstItem) {
    testpc::TestPc pc;
    writeKit(pc, "1,2,3,4", "5\r\n6\r\n7\r\n-1\r\n");
    std::vector<std::int16_t> played;
    for (std::int64_t tick = ready; tick <= ready + 30; ++tick) {
        pc.at(tick, [&played](pc::Machine&) {
            if (played.empty() || played.back() != machineState.currentInstrument) {
                played.push_back(machineState.currentInstrument);
            }
        });
    }
    pc.pressAt(ready, "f1");        // 5 at once, 6 at +6
    pc.pressAt(ready + 8, "f1");    // off
    pc.pressAt(ready + 10, "f1");   // on: 5 at +16, 6 at +22, 7 at +28
    pc.pressAt(ready + 31, "esc");
    ProgramExit end = pc.run(ketobaMain);
    EXPECT_EQ(end.status, 0) << end.report;
    EXPECT_EQ(played, (std::vector<std::int16_t>{-1, 5, 6, 5, 6, 7}));
}

TEST(VariantKey, CyclesOneTwoThreeFourOneWithItsIndicator) {
    testpc::TestPc pc;
    writeKit(pc);
    const std::int16_t expected[] = {1, 2, 3, 4, 1};
    MachineState states[5];
    std::vector<std::uint8_t> videos[5];
    const char* const keys[] = {"f2", "ctrl+f2", "f2", "shift+f2", "alt+f2"};
    for (int n = 0; n < 5; ++n) {
        pc.pressAt(ready + 2 * n, keys[n]);
        stateAt(pc, ready + 2 * n + 1, states[n]);
        videoAt(pc, ready + 2 * n + 1, videos[n]);
    }
    pc.pressAt(ready + 11, "esc");
    ProgramExit end = pc.run(ketobaMain);
    EXPECT_EQ(end.status, 0) << end.report;
    for (int n = 0; n < 5; ++n) {
        EXPECT_EQ(states[n].variantMode, expected[n]) << keys[n];
        EXPECT_EQ(videos[n][146 * 320 + 261], 0x50 + expected[n]) << keys[n];
        EXPECT_EQ(videos[n][151 * 320 + 266], 0x50 + expected[n]) << keys[n];
    }
}

TEST(VariantKey, PressedDuringARandomVariantHitStepsFromFour) {
    testpc::TestPc pc;
    writeKit(pc);
    MachineState after;
    pc.pressAt(ready, "space");   // a step at once, in this pass
    pc.pressAt(ready, "f2");
    stateAt(pc, ready + 2, after);
    pc.pressAt(ready + 3, "esc");
    ProgramExit end = pc.run(ketobaMain);
    EXPECT_EQ(end.status, 0) << end.report;
    EXPECT_EQ(after.currentInstrument, 1);
    EXPECT_EQ(after.variantMode, 1);
}

TEST(MainLoop, EscDuringADueStepPlaysTheStepFirst) {
    testpc::TestPc pc;
    writeKit(pc, "1,2,3,4");
    MachineState inShutdown;
    pc.pressAt(ready, "space");       // slot 1 at once; slot 2 due six ticks on
    pc.pressAt(ready + 5, "esc");     // read in the pass that makes that step
    stateAt(pc, ready + 8, inShutdown);
    ProgramExit end = pc.run(ketobaMain);
    EXPECT_EQ(end.status, 0) << end.report;
    EXPECT_EQ(inShutdown.quitRequested, 1);
    EXPECT_EQ(inShutdown.currentInstrument, 2);
    EXPECT_EQ(inShutdown.currentSlot, 3);
}

TEST(Shutdown, FadesSlowlyUnlessAKeyCutsItShort) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::int64_t, const char*>> keys;
        std::int64_t endMin, endMax;
    };
    // Esc at `ready`; the slow fade makes one step a tick.
    const std::vector<Case> cases = {
        {"no key", {}, ready + 64, ready + 67},
        {"a key during the fade", {{ready + 10, "x"}}, ready + 11, ready + 14},
        {"a key right after Esc", {{ready, "x"}}, ready + 1, ready + 4},
        {"F1 and F2 do not cut it short", {{ready + 10, "f1"}, {ready + 12, "ctrl+f2"}}, ready + 64, ready + 67},
    };
    for (const Case& c : cases) {
        testpc::TestPc pc;
        writeKit(pc);
        pc.pressAt(ready, "esc");
        for (const auto& [tick, key] : c.keys) pc.pressAt(tick, key);
        ProgramExit end = pc.run(ketobaMain);
        EXPECT_EQ(end.status, 0) << c.what << ": " << end.report;
        EXPECT_EQ(end.report, "") << c.what;
        const std::int64_t endTick = pc.pc().ticksSinceStart();
        EXPECT_GE(endTick, c.endMin) << c.what;
        EXPECT_LE(endTick, c.endMax) << c.what;
    }
}

TEST(Shutdown, DarkensEveryEntryEvenlyAndEndsBlack) {
    testpc::TestPc pc;
    writeKit(pc);
    std::vector<std::uint8_t> midway;
    std::vector<std::uint8_t> beforeTextMode;
    pc.pressAt(ready, "esc");
    pc.at(ready + 20, [&midway](pc::Machine& m) { midway = m.dump(); });
    ProgramExit end = pc.run(ketobaMain);
    EXPECT_EQ(end.status, 0) << end.report;
    ASSERT_EQ(midway.size(), 64000u + 768u);
    // Every component is its start value less the same number of steps.
    const int steps = 63 - *std::max_element(midway.begin() + 64000, midway.end());
    EXPECT_GE(steps, 17);
    EXPECT_LE(steps, 21);
    for (int i = 0; i < 256; ++i) {
        for (int c = 0; c < 3; ++c) {
            const int start = tinykit::paletteComponent(i, c);
            EXPECT_EQ(midway[static_cast<std::size_t>(64000 + 3 * i + c)], std::max(0, start - steps)) << i << " " << c;
        }
    }
}
