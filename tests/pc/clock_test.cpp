// The PC timer's ticks and the DOS time of day.
#include <gtest/gtest.h>

#include "pc/machine.h"

namespace {

// Checks the conversions between nanoseconds since start, timer ticks and DOS time, first as plain
// functions and then through a Machine whose count runs over midnight. Tick n starts at floor(n *
// 65536e9 / 1193182) ns, and tickAt is the inverse: the last tick that has started.
TEST(Clock, TickStartsAreExact) {
    struct Case {
        std::int64_t tick, ns;
    };
    // floor(n * 65536e9 / 1193182)
    for (Case c : {Case{0, 0}, Case{1, 54925401}, Case{2, 109850802}, Case{18, 988657220},
                   Case{1193182, 65536'000'000'000}, Case{0x1800B0, 86399853031641}}) {
        EXPECT_EQ(pc::tickTime(c.tick), c.ns) << c.tick;
    }
}

TEST(Clock, TickInProgressAtTheBoundaries) {
    for (std::int64_t n : {1, 2, 17, 18, 1000, 786521, 0x1800B0}) {
        std::int64_t start = pc::tickTime(n);
        EXPECT_EQ(pc::tickAt(start), n);
        // One nanosecond before its start, a tick has not begun. The list starts at 1 so that
        // start - 1 is never negative.
        EXPECT_EQ(pc::tickAt(start - 1), n - 1);
        EXPECT_EQ(pc::tickAt(pc::tickTime(n + 1) - 1), n);
    }
    EXPECT_EQ(pc::tickAt(0), 0);
}

TEST(Clock, TimeOfDayFromBiosTicks) {
    struct Case {
        std::int64_t ticks;
        int h, m, s, hundredths;
    };
    for (Case c : {Case{0, 0, 0, 0, 0}, Case{1, 0, 0, 0, 5}, Case{2, 0, 0, 0, 10}, Case{18, 0, 0, 0, 98},
                   Case{19, 0, 0, 1, 4}, Case{786521, 11, 59, 59, 98}, Case{786522, 12, 0, 0, 3},
                   Case{0x1800AF, 23, 59, 59, 79}}) {
        // Hundredths are cut, not rounded: 18 ticks last 0.98866 s and give 98.
        pc::DosTime t = pc::dosTimeOf(c.ticks);
        EXPECT_EQ(t.hours, c.h) << c.ticks;
        EXPECT_EQ(t.minutes, c.m) << c.ticks;
        EXPECT_EQ(t.seconds, c.s) << c.ticks;
        EXPECT_EQ(t.hundredths, c.hundredths) << c.ticks;
    }
}

TEST(Clock, StartTimeGivesTheBiosCount) {
    EXPECT_EQ(pc::biosTicksAt(12 * 3600), 786521);
    EXPECT_EQ(pc::biosTicksAt(0), 0);
    EXPECT_EQ(pc::biosTicksAt(23 * 3600 + 59 * 60 + 59), 1573024);
}

TEST(Clock, TheBiosCountWrapsAtMidnight) {
    pc::MachineConfig config;
    config.startTick = pc::ticksPerDay - 1;
    pc::Machine pc(config);
    EXPECT_EQ(pc.biosTicks(), pc::ticksPerDay - 1);
    EXPECT_EQ(pc.timeOfDay().hours, 23);
    // advanceTo counts from the machine's start, not from midnight, so one tick later the count
    // goes from ticksPerDay - 1 to 0.
    pc.advanceTo(pc::tickTime(1));
    EXPECT_EQ(pc.biosTicks(), 0);
    pc::DosTime t = pc.timeOfDay();
    EXPECT_EQ(t.hours + t.minutes + t.seconds + t.hundredths, 0);
    pc.advanceTo(pc::tickTime(2));
    EXPECT_EQ(pc.biosTicks(), 1);
}

}  // namespace
