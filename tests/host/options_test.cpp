// The host's command line.
#include <gtest/gtest.h>

#include "host/run/options.h"

namespace {

using host::parseHostOptions;

// Hands lists of words to parseHostOptions, with no program name in front, and checks the error
// text and the options that come back. An empty error stands for success. Tables of cases settle
// where the host's own options stop and the program's words start, and which input is refused.
// commandTailOf is checked on the same parsed options, since it builds the program's command tail
// from those words.
TEST(HostOptions, ReadsEveryOption) {
    auto parsed = parseHostOptions({"--dir", "kit", "--headless", "--script", "s.txt", "--start-time", "23:59:58",
                                    "--max-ticks", "500", "--record-audio", "a.wav", "--trace-ports", "p.txt",
                                    "--scale", "4", "--fullscreen", "rock.txt"});
    ASSERT_EQ(parsed.error, "");
    const host::HostOptions& o = parsed.options;
    EXPECT_EQ(o.dir, "kit");
    EXPECT_TRUE(o.headless);
    EXPECT_EQ(o.script, "s.txt");
    // 82800 + 3540 + 58 = 86398 seconds since midnight, one short of the day's last second.
    EXPECT_EQ(o.startSeconds, 23 * 3600 + 59 * 60 + 58);
    EXPECT_EQ(o.maxTicks, 500);
    EXPECT_EQ(o.recordAudio, "a.wav");
    EXPECT_EQ(o.tracePorts, "p.txt");
    EXPECT_EQ(o.scale, 4);
    EXPECT_TRUE(o.fullscreen);
    // --fullscreen takes no value, so rock.txt is the first word that belongs to no option and
    // starts the program's words.
    EXPECT_EQ(o.programWords, (std::vector<std::string>{"rock.txt"}));
}

TEST(HostOptions, DefaultsAreNoonAndNoLimit) {
    auto parsed = parseHostOptions({"--dir", "."});
    ASSERT_EQ(parsed.error, "");
    EXPECT_EQ(parsed.options.startSeconds, 12 * 3600);
    EXPECT_FALSE(parsed.options.maxTicks);
    EXPECT_FALSE(parsed.options.headless);
    // Without words the tail is empty, not a lone space.
    EXPECT_EQ(host::commandTailOf(parsed.options), "");
}

TEST(HostOptions, TheProgramsWordsBeginAtTheFirstOtherWordOrAfterTheSeparator) {
    struct Case {
        std::vector<std::string> arguments;
        std::vector<std::string> programWords;
        std::string tail;
    };
    // Once a program word is met, even --headless goes to the program. The separator itself is
    // dropped, and lets a first word begin with dashes. In the tail a space precedes each word,
    // the first included.
    const Case cases[] = {
        {{"--dir", ".", "song.txt", "--headless"}, {"song.txt", "--headless"}, " song.txt --headless"},
        {{"--dir", ".", "--", "--odd.txt"}, {"--odd.txt"}, " --odd.txt"},
        {{"--dir", ".", "my", "song.txt"}, {"my", "song.txt"}, " my song.txt"},
        {{"--dir", ".", "--"}, {}, ""},
    };
    for (const Case& c : cases) {
        auto parsed = parseHostOptions(c.arguments);
        ASSERT_EQ(parsed.error, "");
        EXPECT_EQ(parsed.options.programWords, c.programWords);
        EXPECT_EQ(host::commandTailOf(parsed.options), c.tail);
    }
}

TEST(HostOptions, BadInputIsRefusedWithAMessage) {
    struct Case {
        std::vector<std::string> arguments;
        // Only a part of the message, so a row may give the full wording or just the option's
        // name.
        std::string mentions;
    };
    // The times lack seconds or go one past a limit: 23:59:59 and 12:59:00 are the nearest valid
    // ones. 10x shows that a number must fill its whole word.
    const Case cases[] = {
        {{"--dir"}, "--dir needs a value"},
        {{"--dir", ".", "--bogus"}, "unknown option --bogus"},
        {{"--dir", ".", "--start-time", "12:00"}, "--start-time"},
        {{"--dir", ".", "--start-time", "24:00:00"}, "--start-time"},
        {{"--dir", ".", "--start-time", "12:60:00"}, "--start-time"},
        {{"--dir", ".", "--max-ticks", "-1"}, "--max-ticks"},
        {{"--dir", ".", "--max-ticks", "10x"}, "--max-ticks"},
        {{"--dir", ".", "--max-ticks"}, "--max-ticks needs a value"},
        {{"--dir", ".", "--scale", "0"}, "--scale"},
        {{"--dir", ".", "--scale", "three"}, "--scale"},
        {{"--dir", ".", "--script"}, "--script needs a value"},
    };
    for (const Case& c : cases) {
        auto parsed = parseHostOptions(c.arguments);
        // A row that is wrongly accepted fails here too, since an empty error contains none of
        // these texts.
        EXPECT_NE(parsed.error.find(c.mentions), std::string::npos) << "got \"" << parsed.error << "\"";
    }
}

TEST(HostOptions, WithoutDirTheProgramRunsInTheCurrentDirectory) {
    // The first element spells out its type because the list's element type is deduced, and a bare
    // inner brace list gives nothing to deduce it from.
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{}, {"--headless"}, {"rock.txt"}}) {
        auto parsed = parseHostOptions(arguments);
        EXPECT_EQ(parsed.error, "");
        EXPECT_EQ(parsed.options.dir, ".");
    }
}

TEST(HostOptions, HelpAndVersionNeedNoDirectory) {
    EXPECT_EQ(parseHostOptions({"--help"}).error, "");
    EXPECT_TRUE(parseHostOptions({"--help"}).options.help);
    EXPECT_TRUE(parseHostOptions({"--version"}).options.version);
    EXPECT_NE(host::hostUsage().find("--record-audio"), std::string::npos);
}

TEST(HostOptions, AKitIsNamedOrListed) {
    auto named = parseHostOptions({"--kit", "gm", "--headless", "rock.txt"});
    ASSERT_EQ(named.error, "");
    EXPECT_EQ(named.options.kit, "gm");
    // Tells a --dir on the command line from the default, which "--dir ." would equal.
    EXPECT_FALSE(named.options.dirGiven);
    EXPECT_EQ(named.options.programWords, (std::vector<std::string>{"rock.txt"}));
    auto listed = parseHostOptions({"--kits"});
    ASSERT_EQ(listed.error, "");
    EXPECT_TRUE(listed.options.listKits);
    struct Case {
        std::vector<std::string> arguments;
        // The whole message this time, compared exactly. Both orders of --dir and --kit must give
        // the same one.
        std::string error;
    } cases[] = {
        {{"--kit"}, "--kit needs a value"},
        {{"--kit", ""}, "--kit needs a name, not an empty word"},
        {{"--kit", "gm", "--dir", "k"}, "--dir and --kit each name the kit: give one of them"},
        {{"--dir", "k", "--kit", "gm"}, "--dir and --kit each name the kit: give one of them"},
    };
    for (const Case& c : cases) EXPECT_EQ(parseHostOptions(c.arguments).error, c.error);
}

}  // namespace
