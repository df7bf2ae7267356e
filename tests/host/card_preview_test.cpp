// What the card goes on to play if the program leaves it alone, written
// ahead for the sound device.
#include <gtest/gtest.h>

#include <algorithm>

#include "host/realtime/card_preview.h"
#include "tests/support/card_rig.h"

namespace {

using testpc::Card;

// What the card would go on to play, asked for at any moment, is what it
// then plays when left alone, and asking changes neither it nor the DMA
// controller.
TEST_F(Card, APreviewIsWhatTheCardGoesOnToPlayAndTouchesNothing) {
    struct Case {
        const char* what;
        std::uint8_t timeConstant;
        std::uint16_t count;
        bool masked;              // the channel masked all along
        std::int64_t askAfterNs;  // after the command
        std::int64_t aheadNs;
        bool idleAfter;
    };
    for (const Case c : {Case{"before the sound ends", 211, 999, false, 3'000'000, 10'000'000, false},
                         Case{"the end within the preview", 211, 99, false, 1'000'000, 10'000'000, true},
                         Case{"another byte clock", 166, 299, false, 2'000'000, 20'000'000, false},
                         Case{"a channel held masked", 211, 99, true, 1'000'000, 10'000'000, false},
                         Case{"an idle card", 211, 0, false, 5'000'000, 10'000'000, true}}) {
        SetUp();
        heard.clear();
        startTransfer({.buffer = 0x40000,
                       .count = c.count,
                       .first = 3,
                       .filled = 1000,
                       .timeConstant = c.timeConstant,
                       .masked = c.masked});
        playFor(c.askAfterNs);
        const pc::DmaChannel channelBefore = pc->dma.channels[1];
        const pc::DspTransfer transferBefore = pc->card.transfer;

        bool idle = false;
        const std::vector<std::uint8_t> ahead = host::previewCard(*pc, pc->now() + c.aheadNs, idle);
        EXPECT_EQ(idle, c.idleAfter) << c.what;
        EXPECT_EQ(pc->dma.channels[1].currentCount, channelBefore.currentCount) << c.what;
        EXPECT_EQ(pc->dma.channels[1].currentAddress, channelBefore.currentAddress) << c.what;
        EXPECT_EQ(pc->card.transfer.fetched, transferBefore.fetched) << c.what;
        EXPECT_EQ(pc->card.transfer.firstSample, transferBefore.firstSample) << c.what;

        const std::size_t from = heard.size();
        playFor(c.aheadNs);
        ASSERT_GE(heard.size(), from + ahead.size()) << c.what;
        EXPECT_EQ(ahead.size(), static_cast<std::size_t>((pc->now()) / pc::outputSampleNs) - from) << c.what;
        const std::vector<std::uint8_t> played(heard.begin() + static_cast<std::ptrdiff_t>(from),
                                               heard.begin() + static_cast<std::ptrdiff_t>(from + ahead.size()));
        EXPECT_EQ(ahead, played) << c.what;
        if (c.count > 0) {
            EXPECT_TRUE(std::any_of(ahead.begin(), ahead.end(), [](auto s) { return s != 128; }) != c.masked) << c.what;
        }
    }
}

// A preview reads the bytes as memory holds them when it is asked for; the
// card itself reads them when it plays them.
TEST_F(Card, APreviewIsOvertakenByWhatTheProgramWritesLater) {
    const std::uint32_t buffer = 0x40000;
    startTransfer({.buffer = buffer, .count = 499});
    const std::size_t first = sampleNow();
    playFor(0);
    ASSERT_EQ(heard.size(), first);
    bool idle = true;
    const std::vector<std::uint8_t> ahead = host::previewCard(*pc, pc->now() + 10'000'000, idle);
    *pc->memory.at(buffer + 100) = 250;
    const auto& all = playFor(10'000'000);
    ASSERT_GT(ahead.size(), 100u);
    EXPECT_EQ(ahead[100], 101);
    EXPECT_EQ(all[first + 100], 250);
}

// The sound device may rest while the card's transfer waits on a masked
// channel: nothing comes until the program acts again.
TEST_F(Card, TheCardSoundsOnlyWhileItsChannelGivesBytes) {
    struct Case {
        const char* what;
        std::uint16_t count;
        bool masked;
        std::uint8_t dspLengthHigh;  // above the channel's count: the DSP waits for more
        std::int64_t askAfterNs;
        bool sounds;
    };
    for (const Case c : {Case{"playing", 999, false, 999 >> 8, 3'000'000, true},
                         Case{"a channel held masked", 999, true, 999 >> 8, 3'000'000, false},
                         Case{"played out", 99, false, 0, 10'000'000, false},
                         Case{"the channel ended before the DSP", 99, false, 1, 1'000'000, true},
                         Case{"the DSP waiting on the ended channel", 99, false, 1, 10'000'000, false}}) {
        SetUp();
        startTransfer({.buffer = 0x40000, .count = c.count, .masked = c.masked, .held = true});
        dsp({c.dspLengthHigh});
        playFor(c.askAfterNs);
        EXPECT_EQ(host::cardSounds(*pc), c.sounds) << c.what;
    }
    // The fault this guards against: the DSP still wants bytes, so its
    // transfer stays active, and a host that went by that alone kept the
    // sound device running for ever.
    EXPECT_TRUE(pc->card.transfer.active);
}

}  // namespace
