// The card's start-up as port accesses, and what happens when the card is
// not where "BLASTER" says or cannot be used.
#include <gtest/gtest.h>

#include <algorithm>

#include "program/sound/sound_card.h"
#include "program/sound/wave_playback.h"
#include "tests/output/output_support.h"

namespace {

using outputtest::configWith;
using outputtest::linesFrom;
using outputtest::withoutReadValues;
using outputtest::writesOnly;
using Lines = std::vector<std::string>;

TEST(ConfigureSoundCard, ResetsSetsFullVolumeAndSwitchesTheSpeakerOn) {
    testpc::TestPc pc(configWith(""));
    std::string warnings;
    pc.run([&] {
        testing::internal::CaptureStderr();
        configureSoundCard();
        warnings = testing::internal::GetCapturedStderr();
    });
    // The DSP answers 100 us after the line drops: the read status is
    // polled, one read a microsecond, until it announces the answer.
    Lines lines = pc.traceLines();
    Lines polls;
    for (std::size_t k = 6; k < lines.size() && lines[k].rfind("in 0x22E", 0) == 0; ++k) polls.push_back(lines[k]);
    ASSERT_GE(polls.size(), 90u);
    ASSERT_LE(polls.size(), 110u);
    for (std::size_t k = 0; k + 1 < polls.size(); ++k) ASSERT_EQ(polls[k], "in 0x22E 0x7F") << k;
    EXPECT_EQ(polls.back(), "in 0x22E 0xFF");
    lines.erase(lines.begin() + 6, lines.begin() + 6 + static_cast<std::ptrdiff_t>(polls.size()));
    EXPECT_EQ(withoutReadValues(lines), (Lines{
        "out 0x226 0x01",
        "in 0x226", "in 0x226", "in 0x226", "in 0x226",
        "out 0x226 0x00",
        "in 0x22A",
        "out 0x224 0x22",
        "out 0x225 0xFF",
        "in 0x22C",
        "out 0x22C 0xD1",
    }));
    EXPECT_EQ(lines[6], "in 0x22A 0xAA");
    EXPECT_EQ(warnings, "");
    EXPECT_EQ(soundEnabled, 1);
    EXPECT_EQ(pc.pc().card.speaker, true);
}

TEST(ConfigureSoundCard, UsesThePortAndChannelThatBlasterGives) {
    testpc::TestPc pc(configWith("A240 I7 D3", 0x240, 3));
    pc.run([] { configureSoundCard(); });
    EXPECT_EQ(soundCardConfig.basePort, 0x240);
    EXPECT_EQ(soundCardConfig.dmaChannel, 3);
    Lines writes = writesOnly(pc.traceLines());
    EXPECT_EQ(writes, (Lines{"out 0x246 0x01", "out 0x246 0x00", "out 0x244 0x22", "out 0x245 0xFF",
                             "out 0x24C 0xD1"}));
    EXPECT_TRUE(pc.pc().card.speaker);
}

TEST(SetMasterVolume, PacksLeftHighAndRightLow) {
    testpc::TestPc pc(configWith(""));
    std::size_t first = 0;
    pc.run([&] {
        soundCardConfig = {0x220, 1};
        setMasterVolume(3, 12);
        first = pc.trace.size();
        setMasterVolume(17, 1);  // only the low eight bits reach the mixer
    });
    EXPECT_EQ(pc.traceLines()[0], "out 0x224 0x22");
    EXPECT_EQ(pc.traceLines()[1], "out 0x225 0x3C");
    EXPECT_EQ(linesFrom(pc, first), (Lines{"out 0x224 0x22", "out 0x225 0x11"}));
}

// With no card at the port, the reset is not answered: one warning, and
// from then on no DSP byte is sent and no wave reaches the DMA controller.
TEST(ConfigureSoundCard, NoCardAtTheBlasterPortTurnsSoundOffWithOneWarning) {
    testpc::TestPc pc(configWith("A280 D1", 0x220, 1));
    pc.writeFile("data/kick01.wav", std::string(900, '\x40'));
    std::string warnings;
    std::size_t afterConfigure = 0;
    pc.run([&] {
        makeWaveBuffer();
        testing::internal::CaptureStderr();
        configureSoundCard();
        afterConfigure = pc.trace.size();
        playWave("data/kick01.wav", 22050);
        warnings = testing::internal::GetCapturedStderr();
    });
    EXPECT_EQ(soundEnabled, 0);
    EXPECT_NE(warnings.find("Warning"), std::string::npos);
    EXPECT_EQ(warnings.find('\n'), warnings.size() - 1) << warnings;
    Lines writes = writesOnly(pc.traceLines());
    EXPECT_EQ(writes, (Lines{"out 0x286 0x01", "out 0x286 0x00", "out 0x284 0x22", "out 0x285 0xFF"}));
    EXPECT_EQ(pc.trace.size(), afterConfigure);
}

// A DSP slower than most still answers within the wait; one that never
// answers its reset is a card that cannot be used.
TEST(ConfigureSoundCard, WaitsForASlowDspAndGivesUpOnOneThatNeverAnswers) {
    struct Case {
        std::int64_t resetNs;
        std::int16_t enabled;
    };
    for (Case c : {Case{0, 1}, Case{100'000, 1}, Case{20'000'000, 1}, Case{-1, 0}}) {
        pc::MachineConfig config = configWith("");
        config.dspResetNs = c.resetNs;
        testpc::TestPc pc(config);
        pc.writeFile("data/kick01.wav", std::string(900, '\x40'));
        std::string warnings;
        pc.run([&] {
            makeWaveBuffer();
            testing::internal::CaptureStderr();
            configureSoundCard();
            playWave("data/kick01.wav", 22050);
            warnings = testing::internal::GetCapturedStderr();
        });
        EXPECT_EQ(soundEnabled, c.enabled) << c.resetNs;
        EXPECT_EQ(pc.pc().card.speaker, c.enabled == 1) << c.resetNs;
        pc.pc().advanceTo(pc.pc().now() + 50'000'000);
        std::vector<std::uint8_t> audio = pc.audio();
        bool heard = std::count(audio.begin(), audio.end(), std::uint8_t{0x40}) == 501;
        EXPECT_EQ(heard, c.enabled == 1) << c.resetNs;
        if (c.enabled) {
            EXPECT_EQ(warnings, "") << c.resetNs;
        } else {
            EXPECT_EQ(warnings, "Warning: BLASTER is not set, and no sound card answers at port 220, where a card then "
                                "sits; no sound will be played.\n");
            EXPECT_LE(pc.trace.size(), 65536u + 10) << "the wait is bounded";
        }
    }
}

// BLASTER values that point at other devices' ports (the DMA controller,
// the VGA DAC and status): no card answers there, which the program says
// once, and it plays nothing; the other devices keep their ports.
TEST(ConfigureSoundCard, ABlasterThatPointsAtAnotherDeviceFindsNoCard) {
    // A base with a D in it comes after D1, or its D would be the channel.
    struct Case {
        const char* blaster;
        const char* port;  // as the warning names it
    };
    for (auto [blaster, port] : {Case{"I5 D1", "0"}, Case{"A3C0 D1", "3C0"}, Case{"D1 A3CC", "3CC"}, Case{"D1 A3CE", "3CE"},
                                 Case{"D1 A3D0", "3D0"}, Case{"D1 A3D4", "3D4"}, Case{"D1 A3D5", "3D5"},
                                 Case{"D1 A3D6", "3D6"}}) {
        testpc::TestPc pc(configWith(blaster));
        pc.writeFile("data/kick01.wav", std::string(900, '\x40'));
        std::string warnings;
        pc.run([&] {
            makeWaveBuffer();
            testing::internal::CaptureStderr();
            configureSoundCard();
            playWave("data/kick01.wav", 22050);
            warnings = testing::internal::GetCapturedStderr();
        });
        EXPECT_EQ(soundEnabled, 0) << blaster;
        EXPECT_EQ(warnings, std::string("Warning: no sound card answers at port ") + port +
                                ", where BLASTER says; no sound will be played.\n")
            << blaster;
        EXPECT_FALSE(pc.pc().card.speaker) << blaster;
        pc.pc().advanceTo(pc.pc().now() + 50'000'000);
        for (std::uint8_t sample : pc.audio()) ASSERT_EQ(sample, 128) << blaster;
    }
}

TEST(ConfigureSoundCard, DmaChannelOutsideTheTablePlaysNothingWithOneWarning) {
    for (const char* blaster : {"A220 D5", "A220 DF"}) {
        testpc::TestPc pc(configWith(blaster));
        pc.writeFile("data/kick01.wav", std::string(900, '\x40'));
        std::string warnings;
        std::size_t afterConfigure = 0;
        pc.run([&] {
            makeWaveBuffer();
            testing::internal::CaptureStderr();
            configureSoundCard();
            afterConfigure = pc.trace.size();
            playWave("data/kick01.wav", 22050);
            playWave("data/kick01.wav", 22050);
            warnings = testing::internal::GetCapturedStderr();
        });
        EXPECT_EQ(soundEnabled, 0) << blaster;
        EXPECT_NE(warnings.find("Warning"), std::string::npos) << blaster;
        EXPECT_EQ(warnings.find('\n'), warnings.size() - 1) << warnings;
        EXPECT_EQ(pc.trace.size(), afterConfigure) << blaster;
        pc.pc().advanceTo(pc.pc().now() + 100'000'000);
        for (std::uint8_t sample : pc.audio()) ASSERT_EQ(sample, 128) << blaster;
    }
}

// A DSP whose write status never clears: the wait gives up, warns once and
// sends nothing more for the rest of the run.
TEST(DspWrite, GivesUpOnADspThatNeverGetsReady) {
    testpc::TestPc pc(configWith("", 0x220, 1));
    std::string warnings;
    std::size_t afterFirst = 0;
    pc.run([&] {
        soundCardConfig = {0x300, 1};  // nothing answers there: status reads 0xFF
        soundEnabled = 1;
        testing::internal::CaptureStderr();
        dspWrite(0xD1);
        afterFirst = pc.trace.size();
        dspWrite(0x40);
        speakerOn();
        warnings = testing::internal::GetCapturedStderr();
    });
    EXPECT_EQ(soundEnabled, 0);
    EXPECT_EQ(afterFirst, 65536u);
    for (const auto& line : pc.traceLines()) ASSERT_EQ(line, "in 0x30C 0xFF");
    EXPECT_EQ(pc.trace.size(), afterFirst);
    EXPECT_NE(warnings.find("Warning"), std::string::npos);
    EXPECT_EQ(warnings.find('\n'), warnings.size() - 1) << warnings;
}

TEST(DspWrite, SendsOnlyTheLowByte) {
    testpc::TestPc pc(configWith(""));
    pc.run([] {
        soundCardConfig = {0x220, 1};
        soundEnabled = 1;
        dspWrite(0x1D1);
    });
    EXPECT_EQ(withoutReadValues(pc.traceLines()), (Lines{"in 0x22C", "out 0x22C 0xD1"}));
}

}  // namespace
