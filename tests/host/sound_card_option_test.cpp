// --sound-card: where the virtual card's jumpers put it.
#include <gtest/gtest.h>

#include "host/run/machine_setup.h"
#include "host/run/options.h"

namespace {

TEST(SoundCardOption, TakesAPlaceACardCanBeSetTo) {
    struct Case {
        std::vector<std::string> arguments;
        std::uint16_t base;
        std::int16_t channel;
        std::vector<std::string> programWords;
    };
    // The place may come as one word or as two, and words after it must still reach the program.
    // In the last row the second D1 follows the double dash, so it is a program word and not a
    // channel.
    const Case cases[] = {
        {{"--sound-card", "A220 D1"}, 0x220, 1, {}},
        {{"--sound-card", "A240", "D3", "rock.txt"}, 0x240, 3, {"rock.txt"}},
        {{"--sound-card", "A210 D0", "--headless"}, 0x210, 0, {}},
        {{"--sound-card", "A280", "D1", "--", "D1"}, 0x280, 1, {"D1"}},
    };
    for (const Case& c : cases) {
        auto parsed = host::parseHostOptions(c.arguments);
        ASSERT_EQ(parsed.error, "") << c.arguments[1];
        // Fatal, because the option is dereferenced next.
        ASSERT_TRUE(parsed.options.soundCard) << c.arguments[1];
        EXPECT_EQ(parsed.options.soundCard->basePort, c.base);
        EXPECT_EQ(parsed.options.soundCard->dmaChannel, c.channel);
        EXPECT_EQ(parsed.options.programWords, c.programWords);
    }
    EXPECT_FALSE(host::parseHostOptions({"--headless"}).options.soundCard);
    EXPECT_NE(host::hostUsage().find("--sound-card"), std::string::npos);
}

TEST(SoundCardOption, AnythingElseIsABadOption) {
    // The base must lie from A210 to A280 in steps of 0x10, with channel 0, 1 or 3. The spelling
    // is strict as well: capital letters, the address first, exactly one blank between the two
    // parts and nothing after them.
    const std::vector<std::vector<std::string>> cases = {
        {"--sound-card"},
        {"--sound-card", "A220"},
        {"--sound-card", "A200 D1"},  // below the first jumper place
        {"--sound-card", "A290 D1"},
        {"--sound-card", "A228 D1"},  // not a step of 0x10
        {"--sound-card", "A220 D2"},  // the floppy's channel
        {"--sound-card", "A220 D5"},
        {"--sound-card", "A3C0 D1"},
        {"--sound-card", "A220 D1 I5"},
        {"--sound-card", "a220 d1"},
        {"--sound-card", "A220  D1"},
        {"--sound-card", "D1 A220"},
        {"--sound-card", "A-10 D1"},
        {"--sound-card", "220", "1"},
        {"--sound-card", ""},
    };
    for (const auto& arguments : cases) {
        auto parsed = host::parseHostOptions(arguments);
        // The first case has no second word, and reading one would run past the end of the vector.
        std::string shown = arguments.size() > 1 ? arguments[1] : "(none)";
        EXPECT_NE(parsed.error.find("--sound-card"), std::string::npos) << shown << ": \"" << parsed.error << "\"";
    }
}

TEST(SoundCardOption, OutranksBlaster) {
    host::HostOptions options;
    // Port 0x260 and channel 3 occur in none of the strings below, so a value taken from BLASTER
    // would show at once, even if only one of the two leaked through.
    options.soundCard = host::CardPlace{0x260, 3};
    for (const char* blaster : {"", "A240 D1", "A220 I5 D1", "I5 D1"}) {
        host::CardPlace place = host::cardPlaceFor(options, blaster);
        EXPECT_EQ(place.basePort, 0x260) << blaster;
        EXPECT_EQ(place.dmaChannel, 3) << blaster;
    }
    // The counterpart: without the option the string does decide, so the loop above does not pass
    // merely because BLASTER is ignored altogether.
    host::CardPlace fromBlaster = host::cardPlaceFor(host::HostOptions{}, "A240 D1");
    EXPECT_EQ(fromBlaster.basePort, 0x240);
}

}  // namespace
