/*
 * Runs the main loop on a simulated machine and checks at which tick each step falls, which slot
 * and instrument it plays and what it leaves on the screen. runPasses() calls mainLoopPass() and
 * records a Pass from machineState, the machine's tick count and one pixel of the meter; steps()
 * then picks out the passes that made a step. Key presses are placed on the TestPc before run(),
 * and the body given to run() sets up machineState before its first pass. waitSeconds() is tested
 * first, by itself, because the expected ticks build on it.
 */
#include <gtest/gtest.h>

#include <vector>

#include "program/app/function_keys.h"
#include "program/app/main_loop.h"
#include "program/sequencer/step_clock.h"
#include "tests/program/program_fixture.h"

using namespace programtest;

namespace {

// What one main-loop pass left.
struct Pass {
    std::int64_t tick;
    std::int16_t playState;
    bool step;               // the step clock made a step in this pass
    std::int16_t meter;      // the slot meter on the screen
    std::int16_t instrument;
};

// The test kit's four meter sprites are solid blocks of 0x11 to 0x14, so one pixel is enough: 0x13
// gives 3.
std::int16_t meterShown() {
    return static_cast<std::int16_t>(pixel(240, 125) - 0x10);
}

// Runs passes until `done` says so, recording each.
template <typename Done>
std::vector<Pass> runPasses(testpc::TestPc& pc, Done done) {
    std::vector<Pass> passes;
    // `done` is also asked before the first pass, with an empty vector, so a condition that uses
    // back() must test empty() first.
    while (!done(passes)) {
        const std::int16_t countBefore = machineState.tickCount;
        const std::int16_t slotBefore = machineState.currentSlot;
        mainLoopPass();
        // With stepTicks 6 a step takes the count from 5 to 0. With stepTicks 1 the count is 0
        // before and after, and only the change of slot shows the step. At an item of -1 the slot
        // stays, and only the count shows it.
        const bool counted = machineState.tickCount != countBefore || machineState.currentSlot != slotBefore;
        passes.push_back({pc.pc().ticksSinceStart(), machineState.playState,
                          counted && machineState.tickCount == 0 && machineState.playState == 1, meterShown(),
                          machineState.currentInstrument});
    }
    return passes;
}

std::vector<Pass> steps(const std::vector<Pass>& passes) {
    std::vector<Pass> only;
    for (const Pass& p : passes) {
        if (p.step) only.push_back(p);
    }
    return only;
}

// A pass counts as one step at most and the condition is tested after each pass, so such a run
// holds exactly `count` steps. The tests index their expected values by that.
auto stepsMade(std::size_t count) {
    return [count](const std::vector<Pass>& passes) { return steps(passes).size() >= count; };
}

// As after some playing: an instrument has been struck, so no pass reopens
// the song file.
void playingFromSlot1(std::int16_t stepTicks) {
    // Slot n holds instrument n, so a wrong slot shows in the instrument as well as in the meter.
    startLikeStartUp(1, 2, 3, 4);
    machineState.stepTicks = stepTicks;
    // One short of a full interval: with stepTicks 6 the count starts at 5, and the first playing
    // pass makes it 6 and steps at slot 1.
    machineState.tickCount = static_cast<std::int16_t>(stepTicks - 1);
    machineState.currentInstrument = 0;
    machineState.playState = 1;
}

}  // namespace

// The tenth left in the caller's variable is also the time waited: 10.0 becomes 1.0 s, which is
// 1.0 / 0.0549 = 18.2 ticks, not 182. A time shorter than a tick still lasts until the next one.
TEST(WaitSeconds, ReplacesItsArgumentByATenthAndEndsAtTheNextTick) {
    struct Case {
        float seconds;
        float tenth;
        std::int64_t ticksMin, ticksMax;
    };
    const Case cases[] = {
        {0.01f, 0.001f, 1, 1},   // the step clock's wait
        {0.05f, 0.005f, 1, 1},   // the shutdown's
        {0.6f, 0.06f, 2, 2},     // longer than one tick of 0.0549 s
        {10.0f, 1.0f, 18, 19},
    };
    for (const Case& c : cases) {
        testpc::TestPc pc;
        pc.run([&] {
            float t = c.seconds;
            timeOfDay();
            // Start in the middle of a tick, as a pass does.
            while (pc.pc().now() < pc::tickTime(3) + 20'000'000) timeOfDay();
            waitSeconds(t);
            EXPECT_FLOAT_EQ(t, c.tenth);
            // The wait began inside tick 3, so this counts the ticks that came during it.
            const std::int64_t waited = pc.pc().ticksSinceStart() - 3;
            EXPECT_GE(waited, c.ticksMin) << c.seconds;
            EXPECT_LE(waited, c.ticksMax) << c.seconds;
        });
    }
}

TEST(WaitSeconds, EndsAtTheNextTickAcrossMidnight) {
    pc::MachineConfig config;
    // Midnight comes two ticks into the run, so the second of the three short waits ends on it,
    // where the time of day falls back to 0.
    config.startTick = pc::ticksPerDay - 2;
    testpc::TestPc pc(config);
    pc.maxTicks = 400;
    ProgramExit end = pc.run([&] {
        for (int i = 0; i < 3; ++i) {
            const std::int64_t before = pc.pc().ticksSinceStart();
            float t = 0.01f;
            waitSeconds(t);
            EXPECT_EQ(pc.pc().ticksSinceStart(), before + 1) << "wait " << i;
        }
        float t = 0.6f;  // from 0.05 s after midnight on
        const std::int64_t before = pc.pc().ticksSinceStart();
        waitSeconds(t);
        EXPECT_EQ(pc.pc().ticksSinceStart(), before + 2);
    });
    EXPECT_EQ(end.status, -1) << end.report;
}

TEST(WaitSeconds, ServesTrappedKeysAtEveryReadingOfTheClock) {
    testpc::TestPc pc;
    // Read at tick 6, while the wait of about 18 ticks is still going on. A look after
    // waitSeconds() could not tell a key served during the wait from one served at its end.
    std::int16_t variantAtTick6 = 0;
    pc.pressAt(5, "f2");
    pc.at(6, [&](pc::Machine&) { variantAtTick6 = machineState.variantMode; });
    pc.run([&] {
        startLikeStartUp();
        armTrap(2, cycleVariant);
        float t = 10.0f;
        waitSeconds(t);
    });
    EXPECT_EQ(variantAtTick6, 1);
}

TEST(StepClock, DoesNothingUnlessPlaying) {
    for (std::int16_t state : {0, -1}) {
        testpc::TestPc pc;
        pc.run([&] {
            // With stepTicks 1 the first call would already step if it were playing. The slot
            // would show that; the count would be 0 either way.
            playingFromSlot1(1);
            machineState.playState = state;
            const std::int64_t start = pc.pc().now();
            for (int i = 0; i < 50; ++i) stepClock();
            // Reading the clock takes machine time, which the polling loop of the first test
            // relies on, so an unchanged now() rules out even one reading.
            EXPECT_EQ(pc.pc().now(), start) << "no wait, no clock reading";
            EXPECT_EQ(machineState.tickCount, 0);
            EXPECT_EQ(machineState.currentSlot, 1);
        });
    }
}

TEST(StepClock, StepsEveryStepTicksTicksThroughTheFourSlots) {
    for (std::int16_t stepTicks : {1, 2, 6, 13}) {
        testpc::TestPc pc;
        pc.run([&] {
            playingFromSlot1(stepTicks);
            // Nine steps go round the four slots twice and end on slot 1, so the wrap from 4 to 1
            // is seen two times.
            const std::vector<Pass> made = steps(runPasses(pc, stepsMade(9)));
            for (std::size_t i = 0; i < made.size(); ++i) {
                EXPECT_EQ(made[i].meter, static_cast<std::int16_t>(i % 4 + 1)) << stepTicks;
                EXPECT_EQ(made[i].instrument, static_cast<std::int16_t>(i % 4 + 1)) << stepTicks;
                if (i > 0) {
                    EXPECT_EQ(made[i].tick - made[i - 1].tick, stepTicks) << stepTicks << " step " << i;
                }
            }
        });
    }
}

TEST(StepClock, StepTicksOneMakesAStepAtEveryPlayingPass) {
    testpc::TestPc pc;
    pc.run([&] {
        playingFromSlot1(1);
        const std::vector<Pass> passes = runPasses(pc, [](const std::vector<Pass>& p) { return p.size() >= 12; });
        for (std::size_t i = 0; i < passes.size(); ++i) {
            EXPECT_TRUE(passes[i].step) << i;
            if (i > 0) {
                EXPECT_EQ(passes[i].tick, passes[i - 1].tick + 1);
            }
        }
    });
}

TEST(StepClock, PauseInMidIntervalResumesWhereItWas) {
    testpc::TestPc pc;
    pc.pressAt(40, "space");
    pc.run([&] {
        playingFromSlot1(6);
        machineState.playState = 0;
        machineState.tickCount = 3;
        machineState.currentSlot = 2;
        const std::vector<Pass> passes = runPasses(pc, stepsMade(2));
        // Neither search below can run off the end: the run stopped only after two steps, and a
        // step needs playState 1.
        std::size_t spacePass = 0;
        while (passes[spacePass].playState != 1) ++spacePass;
        std::size_t firstStep = spacePass;
        while (!passes[firstStep].step) ++firstStep;
        // The count goes on from 3: the passes that end at ticks 41, 42 and 43 make it 4, 5 and 6.
        // The step after that is a full interval later, at 49.
        EXPECT_EQ(firstStep - spacePass + 1, 3u) << "the third playing pass, counting Space's";
        EXPECT_EQ(passes[firstStep].meter, 2);
        EXPECT_EQ(passes[firstStep].tick, 43);
        EXPECT_EQ(steps(passes)[1].tick, 49);
    });
}

TEST(StepClock, EnterThenSpaceStepsAtSlotOneRightAfterTheNextTick) {
    testpc::TestPc pc;
    pc.pressAt(20, "enter");
    pc.pressAt(30, "space");
    pc.run([&] {
        playingFromSlot1(6);
        // Neither value is that of a fresh start, so a step at slot 1 right after Space shows that
        // Enter has put playback back.
        machineState.tickCount = 0;
        machineState.currentSlot = 3;
        // The tick is tested too because playing goes on until Enter at tick 20. The run ends with
        // the pass that reads Space.
        const std::vector<Pass> passes = runPasses(pc, [](const std::vector<Pass>& p) {
            return !p.empty() && p.back().tick >= 30 && p.back().playState == 1;
        });
        const Pass& spacePass = passes.back();
        EXPECT_TRUE(spacePass.step);
        EXPECT_EQ(spacePass.meter, 1);
        EXPECT_EQ(spacePass.instrument, 1);
        EXPECT_EQ(spacePass.tick, 31);
    });
}

// Unlike Enter, this stop leaves a count of 0, so six playing passes have to count 1 to 6 before
// the step.
TEST(StepClock, AfterAStopByF1TheFirstStepComesAtTheStepTicksthPlayingPass) {
    testpc::TestPc pc;
    pc.writeFile("demo.txt", "5\r\n6\r\n-1\r\n");
    pc.pressAt(10, "f1");   // on: plays the song
    pc.pressAt(30, "f1");   // off: stopped, tickCount 0
    pc.pressAt(50, "space");
    pc.run([&] {
        playingFromSlot1(6);
        machineState.playState = 0;
        armTrap(1, toggleSongFileMode);
        const std::vector<Pass> passes = runPasses(pc, [](const std::vector<Pass>& p) {
            return !p.empty() && p.back().tick >= 50 && steps(p).size() >= 1 && p.back().step &&
                   p.back().tick > 50;
        });
        // Searched backwards, because the song between the two F1 presses left earlier playing
        // passes that a search from the front would find first.
        std::size_t spacePass = passes.size() - 1;
        while (spacePass > 0 && passes[spacePass - 1].playState == 1) --spacePass;
        EXPECT_EQ(passes.size() - spacePass, 6u) << "steps at the sixth playing pass";
        EXPECT_EQ(passes.back().meter, 1);
        EXPECT_EQ(passes.back().instrument, 1) << "from the arrangement again";
    });
}

TEST(StepClock, TheFirstPlayingPassOpensTheSongFileAndStepsWithoutWaiting) {
    testpc::TestPc pc;
    pc.writeFile("DEMO.TXT", "-1\r\n");
    pc.pressAt(20, "space");
    pc.run([&] {
        startLikeStartUp(7, 2, 3, 4);
        // With the count at 5 the pass that reads Space steps. It opens the song file in place of
        // the wait, so the step falls at tick 20 and not at 21.
        machineState.tickCount = 5;
        const std::vector<Pass> passes = runPasses(pc, stepsMade(1));
        EXPECT_EQ(passes.back().tick, 20) << "in the very pass in which Space was read";
        EXPECT_EQ(passes.back().instrument, 7);
        EXPECT_GE(machineState.songFile, 0) << "opened although only the arrangement plays";
    });
}

TEST(StepClock, AMissingSongFileEndsTheFirstPlayingPass) {
    testpc::TestPc pc;
    pc.pressAt(20, "space");
    ProgramExit end = pc.run([&] {
        startLikeStartUp();
        // Not expected to return: no demo.txt was written, so the program ends in the pass that
        // reads Space, before any step.
        runPasses(pc, stepsMade(1));
    });
    EXPECT_EQ(end.status, 1);
    EXPECT_EQ(end.report, "File not found (demo.txt)");
}

// The hit at tick 10 puts a drum in currentInstrument, so the pass that reads Space waits for tick
// 21 instead of opening the file. There is no demo.txt here, so an attempt to open it would end
// the run with status 1.
TEST(StepClock, ALiveHitBeforeTheFirstPlayingPassAvoidsOpeningTheSongFile) {
    testpc::TestPc pc;
    pc.pressAt(10, "3");
    pc.pressAt(20, "space");
    ProgramExit end = pc.run([&] {
        startLikeStartUp();
        const std::vector<Pass> made = steps(runPasses(pc, stepsMade(5)));
        EXPECT_EQ(made[0].tick, 21) << "a wait first, then the step";
        EXPECT_EQ(made[4].instrument, 1);
        EXPECT_EQ(machineState.songFile, -1);
    });
    EXPECT_EQ(end.status, -1) << end.report;
}

// Every pass that finds the end marker's -1 reopens the file instead of
// waiting, so the first item follows the marker within the same tick.
TEST(StepClock, ASongRepeatsFromItsEndMarker) {
    struct Case {
        const char* song;
        std::vector<std::int16_t> instruments;  // -1: the silent step
        std::vector<std::int16_t> meters;
        // Ticks between neighbouring steps, so one entry fewer than the instruments.
        std::vector<std::int64_t> intervals;
    };
    // In the first song 1, 2, 3 and the marker come 6 ticks apart, and the next 1 comes 0 ticks
    // after the marker. The marker's step does not move the slot, so that 1 is struck at slot 4
    // again and the 2 after it at slot 1. An empty line reads as 0, and the 9 behind a marker is
    // not reached.
    const std::vector<Case> cases = {
        {"1\r\n2\r\n3\r\n-1\r\n", {1, 2, 3, -1, 1, 2, 3, -1, 1}, {1, 2, 3, 4, 4, 1, 2, 3, 3},
         {6, 6, 6, 0, 6, 6, 6, 0}},
        {"-1\r\n", {-1, -1, -1}, {1, 1, 1}, {0, 0}},
        {"8,-1", {8, -1, 8, -1}, {1, 2, 2, 3}, {6, 0, 6}},
        {"4\r\n\r\n5\r\n-1\r\n9\r\n", {4, 0, 5, -1, 4}, {1, 2, 3, 4, 4}, {6, 6, 6, 0}},
        {"1,20,-3,-1", {1, 20, -3, -1}, {1, 2, 3, 4}, {6, 6, 6}},
    };
    for (const Case& c : cases) {
        testpc::TestPc pc;
        pc.writeFile("SONG.TXT", c.song);
        pc.run([&] {
            playingFromSlot1(6);
            machineState.songFileName = "song.txt";
            machineState.currentInstrument = -1;
            machineState.playState = 0;
            toggleSongFileMode();
            // Set after the toggle, so that the first pass completes the interval of 6 whatever
            // count the toggle leaves.
            machineState.tickCount = 5;
            const std::vector<Pass> made = steps(runPasses(pc, stepsMade(c.instruments.size())));
            for (std::size_t i = 0; i < made.size(); ++i) {
                EXPECT_EQ(made[i].meter, c.meters[i]) << c.song << " step " << i;
                EXPECT_EQ(made[i].instrument, c.instruments[i]) << c.song << " step " << i;
                if (i > 0) {
                    EXPECT_EQ(made[i].tick - made[i - 1].tick, c.intervals[i - 1]) << c.song << " step " << i;
                }
            }
        });
    }
}

TEST(StepClock, AnArrangementSlotOfMinusOneHoldsPlaybackThere) {
    testpc::TestPc pc;
    pc.writeFile("demo.txt", "1,-1");
    pc.run([&] {
        playingFromSlot1(2);
        // Slots are indexed from 1, so this is slot 2. The passes that then find -1 in
        // currentInstrument open the song file, so demo.txt has to exist although only the
        // arrangement plays.
        machineState.arrangement[2] = -1;
        const std::vector<Pass> made = steps(runPasses(pc, stepsMade(5)));
        const std::int16_t expected[] = {1, -1, -1, -1, -1};
        for (std::size_t i = 0; i < made.size(); ++i) {
            EXPECT_EQ(made[i].instrument, expected[i]) << i;
            EXPECT_EQ(made[i].meter, i == 0 ? 1 : 2) << i;
        }
        EXPECT_EQ(machineState.currentSlot, 2);
    });
}

TEST(StepClock, SongItemsOutsideTheDrumsReachHitDispatchAsTheyAre) {
    testpc::TestPc pc;
    pc.writeFile("demo.txt", "3,12,0,-1");
    pc.run([&] {
        playingFromSlot1(1);
        machineState.currentInstrument = -1;
        machineState.playState = 0;
        toggleSongFileMode();
        const std::vector<std::uint8_t> clean = screen();
        // Each call starts a new record, so stepsMade(1) asks for one more step, not for the first
        // of the run.
        runPasses(pc, stepsMade(1));
        // The mask is drawn by And and the burst by Or: the picture's 0x82 here, And 0xF0, Or
        // 0x0F, gives 0x8F.
        EXPECT_EQ(pixel(168, 30), 0x0F | (tinykit::picturePixel(168, 30) & 0xF0)) << "the hi-hat's burst";
        runPasses(pc, stepsMade(1));
        EXPECT_EQ(machineState.currentInstrument, 12);
        EXPECT_EQ(pixel(168, 30), tinykit::picturePixel(168, 30)) << "erased by the hit of 12";
    });
}

// The drums' part of the screen, left of the indicators.
std::vector<std::uint8_t> drumArea() {
    // The 216 columns leave out the meter at x 240, which moves with the slot and would make two
    // screens differ with no drum drawn.
    std::vector<std::uint8_t> area;
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 216; ++x) area.push_back(pixel(x, y));
    }
    return area;
}

TEST(StepClock, ARandomSlotPicksADrumEachTimeAndTheNextStepErasesIt) {
    testpc::TestPc pc;
    pc.run([&] {
        playingFromSlot1(1);
        machineState.arrangement[1] = 9;
        machineState.arrangement[2] = 0;
        machineState.arrangement[3] = 9;
        machineState.arrangement[4] = 0;
        const std::vector<std::uint8_t> clean = drumArea();
        for (int round = 0; round < 6; ++round) {
            runPasses(pc, stepsMade(1));
            const std::int16_t drum = machineState.currentInstrument;
            EXPECT_GE(drum, 1);
            EXPECT_LE(drum, 8);
            EXPECT_NE(drumArea(), clean);
            runPasses(pc, stepsMade(1));
            EXPECT_EQ(machineState.currentInstrument, 0);
            EXPECT_EQ(drumArea(), clean) << "the rest erased the drum " << drum;
        }
        // The drum picked goes to currentInstrument while the slot keeps its 9, so the slot can
        // pick again on the next round.
        EXPECT_EQ(machineState.arrangement[1], 9);
        EXPECT_EQ(machineState.arrangement[3], 9);
    });
}

TEST(StepClock, TheNextStepErasesALiveHitsBurst) {
    testpc::TestPc pc;
    pc.pressAt(10, "5");
    pc.run([&] {
        startLikeStartUp(0, 0, 0, 0);  // rests at ticks 1, 7, 13
        machineState.currentInstrument = 0;
        machineState.playState = 1;
        const std::vector<std::uint8_t> clean = drumArea();
        // The steps at ticks 1 and 7 move the slot to 3, and the passes that end at 8, 9, 10 and
        // 11 bring the count to 4.
        runPasses(pc, [&pc](const std::vector<Pass>&) { return pc.pc().ticksSinceStart() > 10; });
        EXPECT_EQ(machineState.currentInstrument, 5);
        EXPECT_NE(drumArea(), clean);
        EXPECT_EQ(machineState.currentSlot, 3) << "a live hit leaves the slot";
        EXPECT_EQ(machineState.tickCount, 4);
        runPasses(pc, stepsMade(1));
        EXPECT_EQ(machineState.previousInstrument, 5);
        EXPECT_EQ(drumArea(), clean);
    });
}
