// What every host does alike with a script's events and --max-ticks.
#include <gtest/gtest.h>

#include <filesystem>

#include "host/keys/script_keys.h"
#include "host/run/run_outputs.h"
#include "host/run/session_rules.h"
#include "pc/machine.h"
#include "tests/support/test_pc.h"

namespace {

// Builds a key event as the parser would. The name must be one that keyCodeFor knows, because its
// result is dereferenced unchecked, and the kind is left at its default.
host::ScriptEvent key(std::int64_t tick, const char* name, int line) {
    host::ScriptEvent event;
    event.tick = tick;
    event.key = *host::keyCodeFor(name);
    event.line = line;
    return event;
}

// Events fire at the first look at or after their tick's start, those of
// one tick together and in order; none fires early, none twice.
TEST(ScriptEvents, FireAtTheirTickTogetherAndInOrder) {
    pc::Machine pc{pc::MachineConfig{}};
    host::ScriptEvents script({key(2, "a", 1), key(2, "b", 2), key(5, "c", 3)}, "/");
    EXPECT_EQ(script.nextTime(), pc::tickTime(2));

    // One unit of time before tick 2 starts, nothing may be due and the keyboard buffer must stay
    // empty.
    pc.advanceTo(pc::tickTime(2) - 1);
    EXPECT_FALSE(script.fireDue(pc));
    EXPECT_TRUE(pc.keyboard.buffer.empty());

    pc.advanceTo(pc::tickTime(2));
    EXPECT_TRUE(script.fireDue(pc));
    ASSERT_EQ(pc.keyboard.buffer.size(), 2u);
    EXPECT_EQ(pc.keyboard.read()->ascii, 'a');
    EXPECT_EQ(pc.keyboard.read()->ascii, 'b');
    EXPECT_EQ(script.nextTime(), pc::tickTime(5));
    EXPECT_FALSE(script.fireDue(pc)) << "fired twice";

    // The jump goes past tick 5 to tick 9, so an event whose moment was skipped must still fire at
    // the next look.
    pc.advanceTo(pc::tickTime(9));
    EXPECT_TRUE(script.fireDue(pc));
    EXPECT_EQ(pc.keyboard.read()->ascii, 'c');
    // INT64_MAX stands for no event left.
    EXPECT_EQ(script.nextTime(), INT64_MAX);
}

TEST(ScriptEvents, AFileThatCannotBeWrittenEndsTheRunNamingItsLine) {
    testpc::TempDir temp;
    pc::Machine pc{pc::MachineConfig{}};
    host::ScriptEvent dump;
    dump.kind = host::ScriptEvent::Kind::dump;
    // The folder does not exist in the fresh temporary one, so opening the file fails. The tick
    // keeps its default, and the event is due without advancing the machine.
    dump.file = "no-such-folder/d.bin";
    dump.line = 7;
    host::ScriptEvents script({dump}, temp.path.string());
    try {
        script.fireDue(pc);
        FAIL() << "the run went on";
    } catch (const ProgramExit& exit) {
        EXPECT_EQ(exit.status, host::outputFailedStatus);
        // With 0 as its position rfind matches only at the start, so the rest of the message,
        // which varies with the temporary path, is left open.
        EXPECT_EQ(exit.report.rfind("script line 7: cannot write ", 0), 0u) << exit.report;
    }
}

TEST(TickLimit, EndsAtTheStartOfItsTickAndNotBefore) {
    const host::TickLimit limit(40);
    // The limit falls on the first moment of tick 40: one unit earlier still passes, and the
    // moment itself ends the run.
    EXPECT_NO_THROW(limit.check(pc::tickTime(40) - 1));
    try {
        limit.check(pc::tickTime(40));
        FAIL() << "the run went on";
    } catch (const ProgramExit& exit) {
        EXPECT_EQ(exit.status, 3);
        EXPECT_EQ(exit.report, "--max-ticks 40 ran out: the program had not ended");
    }
    EXPECT_NO_THROW(host::TickLimit(std::nullopt).check(INT64_MAX - 1)) << "no limit";
}

}  // namespace
