// The platform operations on the test PC: their meaning and their time costs.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <random>

#include "host/keys/script_keys.h"
#include "platform/platform.h"
#include "tests/support/test_pc.h"

namespace {

using testpc::TestPc;

// Runs short programs made of platform calls on a simulated PC and checks what a call gives back
// and how far it moves the machine's clock. A test sets up a TestPc with files, a configuration or
// keys due at given ticks, then hands run a lambda in which the platform functions act on that
// machine. Time passes through the cost of the calls or through advanceTo, so a call can be placed
// to the nanosecond. Results leave the lambda by reference captures. The trap tests log to one
// shared list, which has to be cleared before use.
std::int64_t costOf(TestPc& pc, const std::function<void()>& call) {
    std::int64_t before = pc.pc().now();
    pc.run([&] { call(); });
    return pc.pc().now() - before;
}

TEST(PlatformCosts, PortsCostOneMicrosecondAndServicesFifty) {
    TestPc pc;
    pc.writeFile("f.txt", "x");
    struct Case {
        const char* what;
        std::function<void()> call;
        std::int64_t ns;
    };
    // The file cases hand this on from one run to the next, so their order in the table matters:
    // openTextFile sets it, the text calls, fileLength and closeFile use it, and openRawFile sets
    // it again for readRawBytes.
    std::int16_t handle = -1;
    const Case cases[] = {
        {"portOut", [] { portOut(0x3C8, 0); }, 1000},
        {"portIn", [] { portIn(0x3DA); }, 1000},
        {"readKey", [] { readKey(); }, 50000},
        {"timeOfDay", [] { timeOfDay(); }, 50000},
        {"environmentValue", [] { environmentValue("BLASTER"); }, 50000},
        {"commandTail", [] { commandTail(); }, 50000},
        {"printText", [] { printText("x", 7); }, 50000},
        {"setVideoMode", [] { setVideoMode(0x13); }, 50000},
        {"openTextFile", [&] { handle = openTextFile("f.txt"); }, 50000},
        {"peekTextByte", [&] { peekTextByte(handle); }, 50000},
        {"readTextByte", [&] { readTextByte(handle); }, 50000},
        {"fileLength", [&] { fileLength(handle); }, 50000},
        {"closeFile", [&] { closeFile(handle); }, 50000},
        {"openRawFile", [&] { handle = openRawFile("r.bin"); }, 50000},
        {"readRawBytes", [&] { std::uint8_t b; readRawBytes(handle, 0, &b, 1); }, 50000},
        {"deleteFile", [] { deleteFile("r.bin"); }, 50000},
        {"checkPoint", [] { checkPoint(); }, 0},
        {"videoMemory", [] { videoMemory(); }, 0},
        {"randomUniform", [] { randomUniform(); }, 0},
        {"farBytes", [] { farBytes({0x2000, 0}); }, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(costOf(pc, c.call), c.ns) << c.what;
}

// The cost of a readKey counts before it looks for keys, so a call that begins before tick 1 and
// ends after it still returns the key due at that tick.
TEST(PlatformCosts, AnEventDueByTheEndOfACallIsInEffectForIt) {
    TestPc pc;
    pc.pressAt(1, "a");
    std::string seen, justBefore;
    pc.run([&] {
        pc.pc().advanceTo(pc::tickTime(1) - 50001);
        justBefore = readKey();  // ends 1 ns before tick 1
        pc.pc().advanceTo(pc::tickTime(1) - 50000);
        seen = readKey();        // ends exactly at tick 1
    });
    EXPECT_EQ(justBefore, "");
    EXPECT_EQ(seen, "a");
}

TEST(PlatformKeys, KeyTextIsOneCharacterOrZeroThenTheScanCode) {
    TestPc pc;
    pc.pressAt(0, "a");
    pc.pressAt(0, "up");
    pc.pressAt(0, "alt+f4");
    pc.pressAt(0, "esc");
    std::vector<std::string> keys;
    pc.run([&] {
        // Five reads for four keys: the last one finds the buffer empty and must give an empty
        // string.
        for (int i = 0; i < 5; ++i) keys.push_back(readKey());
    });
    // The two-byte texts need an explicit length, because a plain literal that starts with a zero
    // byte would become an empty string. H is 0x48, the scan code of Up, and k is 0x6B, that of
    // Alt+F4.
    EXPECT_EQ(keys, (std::vector<std::string>{"a", std::string("\0H", 2), std::string("\0k", 2), "\x1b", ""}));
    EXPECT_GT(pc.idleCount, 0) << "an empty poll is an idle hint";
}

// The handlers are plain functions that cannot capture a test's locals, so they log here. What one
// test leaves behind would spoil the next one's counts, hence the clear before arming.
std::vector<std::string> order;
void handlerOne() { order.push_back("one"); }
void handlerTwo() {
    order.push_back("two");
    checkPoint();  // handlers never nest
}

TEST(PlatformTraps, PendingHandlersRunOnceEachInArmingOrder) {
    TestPc pc;
    order.clear();
    // F2 goes down before F1, yet handlerOne is expected first, which tells arming order from
    // press order. Both keys come twice by tick 1, once with a modifier, and still give a single
    // run of each handler.
    pc.pressAt(1, "f2");
    pc.pressAt(1, "f1");
    pc.pressAt(1, "shift+f1");
    pc.pressAt(1, "ctrl+f2");
    pc.pressAt(3, "alt+f1");
    pc.run([&] {
        armTrap(1, handlerOne);
        armTrap(2, handlerTwo);
        while (pc::tickAt(pc.pc().now()) < 2) timeOfDay();
        // The loop above just spends time, 50 us a call, until the presses of tick 1 have
        // happened.
        checkPoint();
        EXPECT_EQ(order, (std::vector<std::string>{"one", "two"}));
        checkPoint();
        EXPECT_EQ(order.size(), 2u) << "nothing pending any more";
        EXPECT_EQ(readKey(), "") << "trapped keys never reach the buffer";
        while (pc::tickAt(pc.pc().now()) < 4) timeOfDay();
        checkPoint();
    });
    EXPECT_EQ(order, (std::vector<std::string>{"one", "two", "one"}));
}

// Gives the handler below its way to the machine. It is dereferenced unchecked, so it must be set
// before the trap can fire.
pc::Machine* running = nullptr;
void pressesItsOwnKey() {
    order.push_back("self");
    // The key comes again while the handler runs: it counts for the next check point.
    running->keyboard.press(*host::keyCodeFor("f1"));
}

TEST(PlatformTraps, APressDuringItsHandlerCountsForTheNextCheckPoint) {
    TestPc pc;
    running = &pc.pc();
    order.clear();
    pc.run([&] {
        armTrap(1, pressesItsOwnKey);
        pc.pc().keyboard.press(*host::keyCodeFor("f1"));
        checkPoint();
        // F1 is already pending again here. A check point that went on until nothing was pending
        // would never return, since each run of the handler presses the key once more.
        EXPECT_EQ(order.size(), 1u);
        checkPoint();
        EXPECT_EQ(order.size(), 2u);
    });
}

TEST(PlatformClock, TimeOfDayMovesOnlyAtTicks) {
    pc::MachineConfig config;
    config.startTick = pc::biosTicksAt(12 * 3600);
    TestPc pc(config);
    std::vector<float> readings;
    pc.run([&] {
        readings.push_back(timeOfDay());
        readings.push_back(timeOfDay());
        // The reading costs 50,000 ns, so it ends exactly on tick 1 and already shows the new
        // time.
        pc.pc().advanceTo(pc::tickTime(1) - 50000);
        readings.push_back(timeOfDay());
    });
    // 786521 ticks are 11:59:59.98; the next tick is 12:00:00.03.
    EXPECT_EQ(readings[0], 43199.0f + 98.0f / 100.0f);
    EXPECT_EQ(readings[1], readings[0]);
    EXPECT_EQ(readings[2], 43200.0f + 3.0f / 100.0f);
    EXPECT_EQ(pc.idleCount, 1) << "only the unchanged reading is an idle poll";
}

TEST(PlatformClock, TimeOfDayReturnsToZeroAtMidnight) {
    pc::MachineConfig config;
    // Starting on the last tick of the day makes the machine's first tick the wrap: the reading
    // goes from 86399.79 straight to 0 without passing through 86400.
    config.startTick = pc::ticksPerDay - 1;
    TestPc pc(config);
    float before = 0, after = 0;
    pc.run([&] {
        before = timeOfDay();
        pc.pc().advanceTo(pc::tickTime(1));
        after = timeOfDay();
    });
    EXPECT_EQ(before, 86399.0f + 79.0f / 100.0f);
    EXPECT_EQ(after, 0.0f);
}

TEST(PlatformRandom, IsTheMersenneTwisterSeededFromTheFloatsBits) {
    TestPc pc;
    std::vector<float> got;
    pc.run([&] {
        seedRandom(43210.55f);
        for (int i = 0; i < 5; ++i) got.push_back(randomUniform());
        seedRandom(43210.55f);
        EXPECT_EQ(randomUniform(), got[0]) << "seeding again starts over";
    });
    // The seed is the float's bit pattern, not its value. Converting the value to an integer would
    // drop the .55 and give one sequence to all times within the same second.
    std::mt19937 reference(std::bit_cast<std::uint32_t>(43210.55f));
    for (float value : got) {
        // The upper 24 of the 32 random bits are kept, as many as a float holds exactly. The
        // largest result is 16777215 / 16777216, so nothing can round up to 1.0.
        EXPECT_EQ(value, static_cast<float>(reference() >> 8) / 16777216.0f);
        EXPECT_GE(value, 0.0f);
        EXPECT_LT(value, 1.0f);
    }
}

TEST(PlatformEnd, EndAndFatalErrorCarryTheStatusAndTheReport) {
    TestPc pc;
    ProgramExit normal = pc.run([] { endProgram(0); });
    EXPECT_EQ(normal.status, 0);
    EXPECT_EQ(normal.report, "");
    ProgramExit fatal = pc.run([] { fatalError("File not found", "demo.txt"); });
    EXPECT_EQ(fatal.status, 1);
    EXPECT_EQ(fatal.report, "File not found (demo.txt)");
}

TEST(PlatformDos, EnvironmentAndCommandTail) {
    pc::MachineConfig config;
    config.environment["BLASTER"] = "A240 I7 D3";
    // The blank that separates the tail from the program name belongs to it, and commandTail must
    // not trim it.
    config.commandTail = " rock.txt";
    TestPc pc(config);
    pc.run([] {
        EXPECT_EQ(environmentValue("BLASTER"), "A240 I7 D3");
        EXPECT_EQ(environmentValue("blaster"), "A240 I7 D3") << "DOS names are upper case";
        // A name that is not set gives an empty string rather than an error.
        EXPECT_EQ(environmentValue("PATHX"), "");
        EXPECT_EQ(commandTail(), " rock.txt");
    });
}

TEST(PlatformMemory, ConventionalBlocksAreFarPointersIntoTheMachine) {
    TestPc pc;
    pc.run([&] {
        FarPointer wave = allocateConventional(32767);
        // Real-mode addressing: a segment counts 16-byte steps, so 0x2000:0x0044 is physical
        // 0x20044.
        std::uint32_t physical = wave.segment * 16u + wave.offset;
        EXPECT_EQ(physical >> 16, 2u);
        // Written through the far pointer and read back by physical address, which shows that both
        // reach the same byte.
        farBytes({wave.segment, static_cast<std::uint16_t>(wave.offset + 68)})[0] = 0x5A;
        EXPECT_EQ(*pc.pc().memory.at(physical + 68), 0x5A);
        videoMemory()[320 * 199 + 319] = 9;
        EXPECT_EQ(*pc.pc().memory.at(0xA0000 + 63999), 9);
    });
    // A request that cannot be met ends the program with status 1, so the caller gets no pointer
    // to check.
    ProgramExit tooBig = pc.run([] { allocateConventional(70000); });
    EXPECT_EQ(tooBig.status, 1);
}

TEST(PlatformFiles, OperateInTheWorkingDirectory) {
    TestPc pc;
    pc.writeFile("data/ketoba.pal", std::string("\x01\x02\x03", 3));
    pc.run([&] {
        std::int16_t h = openRawFile("DATA\\KETOBA.PAL");
        std::uint8_t bytes[5];
        // Five bytes are asked for from position 1 of a three-byte file. Two exist, and bytes[2]
        // is expected to be 0 although the array starts uninitialised, so the read itself has to
        // clear what it cannot fill.
        readRawBytes(h, 1, bytes, 5);
        EXPECT_EQ(bytes[0], 2);
        EXPECT_EQ(bytes[1], 3);
        EXPECT_EQ(bytes[2], 0);
        EXPECT_EQ(fileLength(h), 3);
        closeFile(h);
        // Opening a raw file that does not exist creates it, while openTextFile below answers -1
        // for a missing file.
        closeFile(openRawFile("data/ketoba.bmp"));
        EXPECT_EQ(openTextFile("demo.txt"), -1);
    });
    EXPECT_TRUE(pc.exists("data/ketoba.bmp"));
    pc.run([] { deleteFile("Data/Ketoba.bmp"); });
    EXPECT_FALSE(pc.exists("data/ketoba.bmp"));
}

TEST(PlatformTrace, RecordsEveryPortAccessInOrder) {
    TestPc pc;
    pc.run([] {
        portOut(0x226, 1);
        portIn(0x22A);
        portOut(0x3C8, 0xFF);
        portIn(0x1234);
    });
    EXPECT_EQ(pc.traceLines(), (std::vector<std::string>{"out 0x226 0x01", "in 0x22A 0xFF", "out 0x3C8 0xFF",
                                                         "in 0x1234 0xFF"}));
}

TEST(PlatformTrace, MaxTicksEndsARunawayProgram) {
    TestPc pc;
    pc.maxTicks = 5;
    // The program has no way out of its loop, so the limit has to act from within timeOfDay.
    // Status 3 tells this end from a normal one, 0, and a fatal error, 1.
    ProgramExit end = pc.run([] {
        for (;;) timeOfDay();
    });
    EXPECT_EQ(end.status, 3);
    EXPECT_EQ(pc.pc().ticksSinceStart(), 5);
}

}  // namespace
