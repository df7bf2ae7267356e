// The DSP and mixer as the program drives them, and what the card plays.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

#include "pc/machine.h"
#include "tests/support/card_rig.h"

namespace {

using pc::Machine;
using pc::MachineConfig;
using testpc::Card;


// The answer comes 100 us after the reset line drops, as on a real DSP;
// until then the DSP is busy and takes no command.
TEST_F(Card, ResetIsAnswered100MicrosecondsAfterTheLineDrops) {
    // Bit 7 of base + 0xE says that a byte waits at base + 0xA; bit 7 of base + 0xC says that the
    // DSP is busy.
    EXPECT_EQ(in(base + 0xE) & 0x80, 0) << "nothing to read before a reset";
    startReset();
    std::int64_t dropped = pc->now();
    EXPECT_EQ(in(base + 0xE) & 0x80, 0) << "not at once";
    EXPECT_EQ(in(base + 0xC) & 0x80, 0x80) << "busy while it resets";
    // A port access takes time and sees the state at its end. This read ends 1 ns short of the 100
    // us, and the next one, a whole access later, ends past them.
    pc->advanceTo(dropped + 100'000 - pc::portAccessNs - 1);
    EXPECT_EQ(in(base + 0xE) & 0x80, 0) << "not before 100 us";
    EXPECT_EQ(in(base + 0xE) & 0x80, 0x80) << "at 100 us";
    EXPECT_EQ(in(base + 0xA), 0xAA);
    EXPECT_EQ(in(base + 0xE) & 0x80, 0) << "the byte is gone once read";
    EXPECT_EQ(in(base + 0xC) & 0x80, 0) << "ready for a command";
}

TEST_F(Card, CommandsSentBeforeTheResetIsAnsweredAreLost) {
    startReset();
    // 0xD1 switches the speaker on, but it arrives while the DSP is still busy, so the flag must
    // stay false.
    out(base + 0xC, 0xD1);
    resetDsp();
    EXPECT_FALSE(pc->card.speaker);
}

TEST_F(Card, ASlowDspAnswersLaterAndOneThatNeverAnswersStaysBusy) {
    config.dspResetNs = 900'000;
    // GoogleTest has already called SetUp once before the body, so a configuration changed here
    // needs another call to reach the machine.
    SetUp();
    startReset();
    // With a reset of 900 us, the read after 890 us is still too early; the 10 us added below
    // carry the next one past the limit.
    pc->advanceTo(pc->now() + 890'000);
    EXPECT_EQ(in(base + 0xE) & 0x80, 0);
    pc->advanceTo(pc->now() + 10'000);
    EXPECT_EQ(in(base + 0xE) & 0x80, 0x80);
    EXPECT_EQ(in(base + 0xA), 0xAA);

    config.dspResetNs = -1;
    SetUp();
    startReset();
    pc->advanceTo(pc->now() + 10'000'000'000);
    EXPECT_EQ(in(base + 0xE) & 0x80, 0);
    EXPECT_EQ(in(base + 0xC) & 0x80, 0x80);
    EXPECT_NE(in(base + 0xA), 0xAA);
}

TEST_F(Card, ZeroWithoutAOneBeforeItIsNoReset) {
    // A reset is a 1 followed by a 0 at base + 6. The wait of 1 ms is ten times the usual answer
    // time, so a late answer would show.
    out(base + 6, 0);
    pc->advanceTo(pc->now() + 1'000'000);
    EXPECT_EQ(in(base + 0xE) & 0x80, 0);
    EXPECT_NE(in(base + 0xA), 0xAA);
}

TEST_F(Card, AnswersAtTheConfiguredBaseAndNowhereElse) {
    config.cardBasePort = 0x240;
    config.cardDmaChannel = 3;
    SetUp();
    // The port number used by the test has to move together with the configured one.
    base = 0x240;
    startReset();
    pc->advanceTo(pc->now() + 100'000);
    EXPECT_EQ(in(0x24A), 0xAA);
    EXPECT_EQ(in(0x22A), 0xFF);
    EXPECT_EQ(in(0x22E), 0xFF);
}

TEST_F(Card, ChannelOutsideZeroToThreeMeansNoCardAnswers) {
    config.cardDmaChannel = -1;
    SetUp();
    startReset();
    // 0xFF is what a port without an owner reads, so the status bits look set but the 0xAA of a
    // reset never comes.
    for (std::uint16_t offset : {0x4, 0x5, 0x6, 0xA, 0xC, 0xE}) EXPECT_EQ(in(base + offset), 0xFF) << offset;
}

TEST_F(Card, MixerMasterVolumeReadsBack) {
    out(base + 4, 0x22);
    out(base + 5, 0xFF);
    out(base + 4, 0x22);
    EXPECT_EQ(in(base + 5), 0xFF);
}

TEST_F(Card, SilentUntilSpeakerOn) {
    startTransfer({.buffer = 0x21C84, .count = 99, .speaker = false});
    auto played = playFor(10'000'000);
    EXPECT_TRUE(std::all_of(played.begin(), played.end(), [](auto s) { return s == 128; }));
}

TEST_F(Card, TransferPlaysExactlyTheBytesAtItsAddressFromItsStartSample) {
    // Page 2, then bytes 0x1C and 0x84: the first byte played is at 0x21C84.
    const std::uint32_t buffer = 0x21C84;
    // Counts are one less than the number of bytes, as in the DMA controller: 500 plays 501. The
    // other 99 of the 600 filled bytes must not be heard.
    startTransfer({.buffer = buffer, .count = 500, .first = 7, .filled = 600});
    std::size_t first = sampleNow();
    auto all = playFor(100'000'000);

    ASSERT_GT(all.size(), first + 502);
    for (std::size_t i = 0; i < first; ++i) ASSERT_EQ(all[i], 128) << "sample " << i;
    for (std::size_t i = 0; i < 501; ++i) ASSERT_EQ(all[first + i], *pc->memory.at(buffer + i)) << "byte " << i;
    for (std::size_t i = first + 501; i < all.size(); ++i) ASSERT_EQ(all[i], 128) << "after the end, sample " << i;
    EXPECT_TRUE(pc->dma.channels[1].masked) << "terminal count masks a single-cycle channel";
}

TEST_F(Card, ATransferStartedOnASampleBoundaryPlaysFromThatSample) {
    // A held transfer lacks its last command byte, the high byte of the length. The test sends it
    // below, at a moment of its own choosing.
    startTransfer({.count = 1, .first = 50, .held = true});
    // The last command byte lands exactly at the start of sample 1000.
    pc->advanceTo(1000 * pc::outputSampleNs - pc::portAccessNs);
    playFor(0);
    out(base + 0xC, 0);
    auto all = playFor(1'000'000);
    EXPECT_EQ(all[999], 128);
    EXPECT_EQ(all[1000], 50);
    EXPECT_EQ(all[1001], 51);
    EXPECT_EQ(all[1002], 128);
}

TEST_F(Card, BytesAreReadFromMemoryWhenTheyArePlayed) {
    const std::uint32_t buffer = 0x30000;
    startTransfer({.buffer = buffer, .count = 999, .first = 0});
    std::size_t first = sampleNow();
    // After 100 samples of 45 us the card is near byte 100, well short of byte 200, where the
    // rewrite starts.
    playFor(45'000 * 100);
    // Bytes not yet played are changed: the card must play the new ones.
    for (std::uint32_t i = 200; i < 1000; ++i) *pc->memory.at(buffer + i) = 0xEE;
    auto all = playFor(100'000'000);
    EXPECT_EQ(all[first + 199], 199);
    EXPECT_EQ(all[first + 200], 0xEE);
    EXPECT_EQ(all[first + 999], 0xEE);
    EXPECT_EQ(all[first + 1000], 128);
}

TEST_F(Card, ANewOutputCommandCutsTheRunningSound) {
    const std::uint32_t buffer = 0x30000;
    startTransfer({.buffer = buffer, .count = 1999, .first = 0});
    playFor(45'000 * 50);
    // Both transfers read this buffer, so the new one is known by its length: ten bytes of 0x55
    // and then 128, where the old one would have run on.
    for (std::uint32_t i = 0; i < 2000; ++i) *pc->memory.at(buffer + i) = 0x55;
    // Right after a sample starts, so that the old transfer takes no byte
    // between the unmask and the new command.
    pc->advanceTo((static_cast<std::int64_t>(sampleNow()) + 1) * pc::outputSampleNs);
    programChannel1(buffer, 9);
    // 256 - 211 = 45 us a byte, exactly one output sample. The length's high byte follows on its
    // own, so that sampleNow is read straight after the command is complete.
    dsp({0x40, 211, 0x14, 9});
    out(base + 0xC, 0);
    std::size_t first = sampleNow();
    auto all = playFor(10'000'000);
    for (std::size_t i = 0; i < 10; ++i) EXPECT_EQ(all[first + i], 0x55);
    for (std::size_t i = first + 10; i < all.size(); ++i) ASSERT_EQ(all[i], 128) << i;
}

TEST_F(Card, OtherTimeConstantsAreResampledByTheirOwnClock) {
    // 256 - 166 = 90 us a byte: every byte fills two output samples.
    startTransfer({.count = 9, .timeConstant = 166});
    std::size_t first = sampleNow();
    auto all = playFor(10'000'000);
    // A count of 9 is ten bytes, so twenty samples; the 21st shows the silence after them.
    std::vector<std::uint8_t> got(all.begin() + static_cast<std::ptrdiff_t>(first),
                                  all.begin() + static_cast<std::ptrdiff_t>(first + 21));
    std::vector<std::uint8_t> want = {1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 128};
    EXPECT_EQ(got, want);
}

TEST_F(Card, MasterVolumeScalesAroundTheMidpoint) {
    struct Case {
        std::uint8_t volume;
        std::uint8_t in, out;
    };
    // The two halves of the volume are averaged: a byte's distance from 128 is scaled by their sum
    // over 30. 0xF0 sums to 15, so 0 becomes 128 - 128 * 15 / 30 = 64; 0x77 sums to 14, so 228
    // becomes 128 + 46 = 174.
    for (Case c : {Case{0xFF, 0, 0}, Case{0xFF, 255, 255}, Case{0x00, 0, 128}, Case{0x00, 255, 128},
                   Case{0xF0, 0, 64}, Case{0x77, 228, 128 + 100 * 14 / 30}, Case{0x88, 128, 128}}) {
        SetUp();
        // The samples heard add up over the playFor calls. Without this, all[first] would index
        // into those of the previous case.
        heard.clear();
        std::uint32_t buffer = 0x30000;
        *pc->memory.at(buffer) = c.in;
        resetDsp();
        out(base + 4, 0x22);
        out(base + 5, c.volume);
        dsp({0xD1});
        programChannel1(buffer, 0);
        dsp({0x40, 211, 0x14, 0, 0});
        std::size_t first = sampleNow();
        auto all = playFor(1'000'000);
        EXPECT_EQ(all[first], c.out) << "volume " << int{c.volume} << " byte " << int{c.in};
    }
}

TEST_F(Card, SpeakerOffMutesButTheTransferRunsOn) {
    startTransfer({.count = 99});
    dsp({0xD3});
    // 10 ms are about 222 samples, more than the 100 bytes need, so the transfer must have reached
    // its end.
    auto played = playFor(10'000'000);
    EXPECT_TRUE(std::all_of(played.begin(), played.end(), [](auto s) { return s == 128; }));
    EXPECT_TRUE(pc->dma.channels[1].masked) << "all 100 bytes went through";
}

TEST_F(Card, AMaskedChannelHoldsTheCardBack) {
    startTransfer({.count = 2, .first = 10, .masked = true});
    auto all = playFor(1'000'000);
    EXPECT_TRUE(std::all_of(all.begin(), all.end(), [](auto s) { return s == 128; }));
    // The low two bits choose channel 1, and bit 2, left clear, unmasks it.
    out(0x0A, 0x01);
    std::size_t unmasked = sampleNow();
    all = playFor(1'000'000);
    EXPECT_EQ(all[unmasked], 10) << "the DSP still wants its three bytes";
    EXPECT_EQ(all[unmasked + 2], 12);
    EXPECT_EQ(all[unmasked + 3], 128);
}

TEST_F(Card, AResetStopsTheSoundAndTheStreamKeepsTime) {
    startTransfer({.count = 999});
    std::size_t first = sampleNow();
    playFor(45'000 * 10);
    // The reset comes about ten bytes into a thousand, so most of the sound is still to come when
    // it is cut.
    resetDsp();
    std::size_t cut = sampleNow();
    auto all = playFor(1'000'000'000);
    EXPECT_EQ(all.size(), static_cast<std::size_t>(pc->now() / pc::outputSampleNs)) << "one sample every 45 us";
    // The bytes count up from 1, so the tenth one played is 10.
    EXPECT_EQ(all[first + 9], 10);
    for (std::size_t i = cut; i < all.size(); ++i) ASSERT_EQ(all[i], 128) << i;
}

TEST_F(Card, UnknownCommandsAreIgnored) {
    std::uint32_t buffer = 0x30000;
    fill(buffer, 1, 200);
    resetDsp();
    // An unknown command must not take the next byte as its argument: 0xE1 would then swallow the
    // speaker command and 0x99 the time constant command that follows, instead of leaving both to
    // work.
    dsp({0xE1, 0xD1, 0x99});
    programChannel1(buffer, 0);
    dsp({0x40, 211, 0x14, 0, 0});
    std::size_t first = sampleNow();
    auto all = playFor(1'000'000);
    EXPECT_EQ(all[first], 200);
}

TEST_F(Card, MakesOneSampleEvery45MicrosecondsFromTimeZero) {
    // Sample n is complete at n * 45,000 ns, so 1 ns before the thousandth there are 999.
    pc->advanceTo(45'000 * 1000 - 1);
    EXPECT_EQ(pc->drainAudio().size(), 999u);
    pc->advanceTo(45'000 * 1000);
    EXPECT_EQ(pc->drainAudio().size(), 1u);
    EXPECT_TRUE(pc->drainAudio().empty()) << "a drain hands each sample once";
}

}  // namespace
