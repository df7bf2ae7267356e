// The headless script's lines.
#include <gtest/gtest.h>

#include "host/run/script.h"

namespace {

using host::parseScript;
using host::ScriptEvent;

TEST(Script, ReadsKeysShotsAndDumps) {
    // The text mixes what the reader must take: a comment, an empty line, a CRLF ending, leading
    // blanks and a tab as separator. Ticks 12 and 40 each come twice, so equal ticks are in order.
    auto parsed = parseScript("# start\n\n0 key f1\r\n  12 key alt+f4\n12 shot a.png\n40\tdump d.bin\n40 key A\n", "s.txt");
    ASSERT_EQ(parsed.error, "");
    // Fatal, since the checks below index up to the fifth event.
    ASSERT_EQ(parsed.events.size(), 5u);
    EXPECT_EQ(parsed.events[0].tick, 0);
    EXPECT_EQ(parsed.events[0].key.scan, 0x3B);
    EXPECT_EQ(parsed.events[1].key.scan, 0x6B);
    EXPECT_EQ(parsed.events[1].line, 4);
    EXPECT_EQ(parsed.events[2].kind, ScriptEvent::Kind::shot);
    EXPECT_EQ(parsed.events[2].file, "a.png");
    EXPECT_EQ(parsed.events[3].kind, ScriptEvent::Kind::dump);
    EXPECT_EQ(parsed.events[3].tick, 40);
    EXPECT_EQ(parsed.events[4].key.ascii, 'A');
}

TEST(Script, ABadLineIsNamedByItsNumber) {
    struct Case {
        std::string text;
        std::string error;
    };
    const Case cases[] = {
        {"1 key esc\nx key esc\n", "script s.txt line 2: \"x\" is not a tick (a whole number from 0 on)"},
        {"-3 key esc\n", "script s.txt line 1: \"-3\" is not a tick (a whole number from 0 on)"},
        {"5 key esc\n# note\n4 key esc\n", "script s.txt line 3: tick 4 comes before tick 5 of an earlier line"},
        {"5 press esc\n", "script s.txt line 1: \"press\" is not key, shot or dump"},
        {"5\n", "script s.txt line 1: a tick needs key, shot or dump after it"},
        {"5 key\n", "script s.txt line 1: key needs a key name"},
        {"5 shot\n", "script s.txt line 1: shot needs a file name"},
        {"5 key escape\n", "script s.txt line 1: unknown key \"escape\""},
        {"5 key esc now\n", "script s.txt line 1: unexpected \"now\" after key esc"},
        {"5 shot my picture.png\n", "script s.txt line 1: unexpected \"picture.png\" after shot my"},
        {"99999999999999999999 key esc\n", "script s.txt line 1: \"99999999999999999999\" is not a tick (a whole number from 0 on)"},
    };
    for (const Case& c : cases) {
        auto parsed = parseScript(c.text, "s.txt");
        EXPECT_EQ(parsed.error, c.error) << c.text;
    }
}

TEST(Script, AMissingFileIsAnError) {
    // The first argument is the path to open, the second the name shown in the message. The words
    // in brackets are the system's own for a missing file.
    auto parsed = host::loadScript("/nonexistent/ketoba/script.txt", "script.txt");
    EXPECT_EQ(parsed.error, "script script.txt: cannot be read (No such file or directory)");
}

}  // namespace
