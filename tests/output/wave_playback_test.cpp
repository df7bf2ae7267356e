// Wave files played through the 8237 and the DSP: which bytes, which
// register writes, and what the card is heard to play.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "program/sound/sound_card.h"
#include "program/sound/wave_playback.h"
#include "tests/output/output_support.h"

namespace {

using outputtest::configWith;
using outputtest::linesFrom;
using outputtest::writesOnly;
using Lines = std::vector<std::string>;

// Bytes that tell their offset apart and are never the card's silence, 128;
// each salt steps at its own pace, so one file never shows up inside another.
std::uint8_t waveByte(std::int32_t offset, std::uint8_t salt = 0) {
    std::uint8_t value = static_cast<std::uint8_t>((offset * (7 + 2 * salt) + salt) % 251);
    return value == 128 ? 129 : value;
}

std::vector<std::uint8_t> waveFile(std::int32_t length, std::uint8_t salt = 0) {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(length));
    for (std::int32_t i = 0; i < length; ++i) bytes[static_cast<std::size_t>(i)] = waveByte(i, salt);
    return bytes;
}

std::string hex(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", value);
    return text;
}

std::uint32_t physicalOf(FarPointer where) { return std::uint32_t{where.segment} * 16 + where.offset; }

// Lets the card play for `samples` output samples and returns everything
// it has played since the run began.
std::vector<std::uint8_t> playFor(testpc::TestPc& pc, std::int64_t samples) {
    pc.pc().advanceTo(pc.pc().now() + samples * pc::outputSampleNs);
    return pc.audio();
}

// What was heard from the first sample that is not silence on.
std::vector<std::uint8_t> fromFirstSound(const std::vector<std::uint8_t>& audio) {
    std::size_t start = 0;
    while (start < audio.size() && audio[start] == 128) ++start;
    return std::vector<std::uint8_t>(audio.begin() + static_cast<std::ptrdiff_t>(start), audio.end());
}

TEST(WaveBuffer, LiesInConventionalMemoryWithinOne64KiBBlock) {
    testpc::TestPc pc(configWith(""));
    pc.run([] { makeWaveBuffer(); });
    std::uint32_t first = physicalOf(waveBuffer);
    EXPECT_LT(first + waveBufferBytes, 0x100000u);
    EXPECT_EQ(first >> 16, (first + waveBufferBytes - 1) >> 16);
}

TEST(PlayWave, A900ByteFileProgramsTheControllerAndDspAndPlaysOffsets111To611) {
    testpc::TestPc pc(configWith(""));
    pc.writeFile("data/kick01.wav", waveFile(900));
    std::size_t first = 0;
    pc.run([&] {
        makeWaveBuffer();
        configureSoundCard();
        first = pc.trace.size();
        playWave("data/kick01.wav", 22050);
    });
    std::uint32_t played = physicalOf(waveBuffer) + 68;
    EXPECT_EQ(writesOnly(linesFrom(pc, first)), (Lines{
        "out 0x0A 0x05",
        "out 0x0C 0x00",
        "out 0x0B 0x49",
        "out 0x02 " + hex(played & 0xFF),
        "out 0x02 " + hex((played >> 8) & 0xFF),
        "out 0x83 " + hex(played >> 16),
        "out 0x03 0xF4",
        "out 0x03 0x01",
        "out 0x0A 0x01",
        "out 0x22C 0x40",
        "out 0x22C 0xD3",
        "out 0x22C 0x14",
        "out 0x22C 0xF4",
        "out 0x22C 0x01",
    }));

    std::vector<std::uint8_t> heard = fromFirstSound(playFor(pc, 800));
    ASSERT_GE(heard.size(), 600u);
    std::vector<std::uint8_t> expected = waveFile(900);
    for (std::size_t k = 0; k < 501; ++k) ASSERT_EQ(heard[k], expected[111 + k]) << "sample " << k;
    for (std::size_t k = 501; k < heard.size(); ++k) ASSERT_EQ(heard[k], 128) << "sample " << k;
}

TEST(PlayWave, LoadsTheBufferFromOffset43AndZeroesWhatTheFileLacks) {
    testpc::TestPc pc(configWith(""));
    pc.writeFile("data/kick01.wav", waveFile(900));
    pc.writeFile("data/long.wav", waveFile(40000, 3));
    std::vector<std::uint8_t> shortLoad, longLoad;
    pc.run([&] {
        makeWaveBuffer();
        configureSoundCard();
        std::memset(farBytes(waveBuffer), 0xEE, waveBufferBytes);
        playWave("data/kick01.wav", 22050);
        shortLoad.assign(farBytes(waveBuffer), farBytes(waveBuffer) + waveBufferBytes);
        playWave("data/long.wav", 22050);
        longLoad.assign(farBytes(waveBuffer), farBytes(waveBuffer) + waveBufferBytes);
    });
    for (std::int32_t i = 0; i < 900 - 43; ++i) ASSERT_EQ(shortLoad[static_cast<std::size_t>(i)], waveByte(43 + i)) << i;
    for (std::int32_t i = 900 - 43; i < waveBufferBytes; ++i) ASSERT_EQ(shortLoad[static_cast<std::size_t>(i)], 0) << i;
    for (std::int32_t i = 0; i < waveBufferBytes; ++i) ASSERT_EQ(longLoad[static_cast<std::size_t>(i)], waveByte(43 + i, 3)) << i;
}

struct LengthCase {
    std::int32_t fileLength;
    std::uint16_t count;           // what the controller and the DSP are given
    std::int32_t lastOffsetPlayed;
};

class PlayedRegion : public testing::TestWithParam<LengthCase> {};

// From the shortest file that plays (one byte) to the longest whose region
// waveBuffer holds, and past it, where the count stops at the buffer's end.
TEST_P(PlayedRegion, PlaysFromOffset111ToTheLastOffsetThatFits) {
    const LengthCase& c = GetParam();
    testpc::TestPc pc(configWith(""));
    pc.writeFile("data/tom01.wav", waveFile(c.fileLength));
    std::size_t first = 0;
    pc.run([&] {
        makeWaveBuffer();
        configureSoundCard();
        first = pc.trace.size();
        playWave("data/tom01.wav", 22050);
    });
    Lines writes = writesOnly(linesFrom(pc, first));
    ASSERT_EQ(writes.size(), 14u);
    EXPECT_EQ(writes[6], "out 0x03 " + hex(c.count & 0xFF));
    EXPECT_EQ(writes[7], "out 0x03 " + hex(c.count >> 8));
    EXPECT_EQ(writes[12], "out 0x22C " + hex(c.count & 0xFF));
    EXPECT_EQ(writes[13], "out 0x22C " + hex(c.count >> 8));

    std::int32_t bytesPlayed = c.lastOffsetPlayed - 111 + 1;
    ASSERT_EQ(bytesPlayed, c.count + 1);
    std::vector<std::uint8_t> heard = fromFirstSound(playFor(pc, bytesPlayed + 200));
    ASSERT_GE(heard.size(), static_cast<std::size_t>(bytesPlayed + 100));
    for (std::int32_t k = 0; k < bytesPlayed; ++k)
        ASSERT_EQ(heard[static_cast<std::size_t>(k)], waveByte(111 + k)) << "sample " << k;
    for (std::size_t k = static_cast<std::size_t>(bytesPlayed); k < heard.size(); ++k)
        ASSERT_EQ(heard[k], 128) << "sample " << k;
}

INSTANTIATE_TEST_SUITE_P(Lengths, PlayedRegion, testing::Values(
    LengthCase{400, 0, 111},
    LengthCase{401, 1, 112},
    LengthCase{900, 500, 611},
    LengthCase{33098, 32698, 32809},   // the played region ends on the buffer's last byte
    LengthCase{33099, 32698, 32809},
    LengthCase{65535 + 400, 32698, 32809}));

// Below 400 bytes the count would wrap; such files, and a missing one,
// make no port access at all and are not heard.
TEST(PlayWave, FilesTooShortToPlayMakeNoPortAccess) {
    for (std::int32_t length : {399, 1, 0, -1}) {
        testpc::TestPc pc(configWith(""));
        pc.writeFile("data/kick01.wav", waveFile(900));
        if (length >= 0) pc.writeFile("data/snare01.wav", waveFile(length));
        std::size_t first = 0;
        pc.run([&] {
            makeWaveBuffer();
            configureSoundCard();
            first = pc.trace.size();
            playWave("data/snare01.wav", 22050);
        });
        EXPECT_EQ(pc.trace.size(), first) << "length " << length;
        for (std::uint8_t sample : playFor(pc, 2000)) ASSERT_EQ(sample, 128) << "length " << length;
        // The open leaves an empty file where none was, as DOS did.
        EXPECT_TRUE(pc.exists("data/snare01.wav"));
        if (length < 0) {
            EXPECT_EQ(pc.readFile("data/snare01.wav"), "");
        }
    }
}

// A file that cannot play, struck while a longer sound plays, is not
// loaded: the running sound goes on to its end, neither its bytes nor its
// transfer touched. A wave asked for at no rate (whose time constant would
// divide by zero) is one too.
TEST(PlayWave, AWaveThatCannotPlayLeavesTheRunningSoundAlone) {
    struct Case {
        std::int32_t length;  // -1: missing
        std::int32_t rate;
    };
    for (Case c : {Case{399, 22050}, Case{1, 22050}, Case{0, 22050}, Case{-1, 22050}, Case{900, 0}}) {
        testpc::TestPc pc(configWith(""));
        pc.writeFile("data/crash01.wav", waveFile(2000, 2));
        if (c.length >= 0) pc.writeFile("data/kick01.wav", waveFile(c.length, 4));
        std::vector<std::uint8_t> loaded;
        pc.run([&] {
            makeWaveBuffer();
            configureSoundCard();
            playWave("data/crash01.wav", 22050);
            loaded.assign(farBytes(waveBuffer), farBytes(waveBuffer) + waveBufferBytes);
        });
        playFor(pc, 300);
        std::size_t before = pc.trace.size();
        pc.run([&] { playWave("data/kick01.wav", c.rate); });
        EXPECT_EQ(pc.trace.size(), before) << "length " << c.length << " rate " << c.rate;
        EXPECT_TRUE(std::equal(loaded.begin(), loaded.end(), farBytes(waveBuffer))) << "length " << c.length;

        std::vector<std::uint8_t> heard = fromFirstSound(playFor(pc, 3000));
        ASSERT_GE(heard.size(), 1601u + 100);
        for (std::int32_t k = 0; k < 1601; ++k)
            ASSERT_EQ(heard[static_cast<std::size_t>(k)], waveByte(111 + k, 2)) << "length " << c.length << " sample " << k;
        for (std::size_t k = 1601; k < heard.size(); ++k) ASSERT_EQ(heard[k], 128) << "length " << c.length << " sample " << k;
    }
}

TEST(StartDmaTransfer, NoRateNoTransfer) {
    for (std::int32_t rate : {0, -22050}) {
        testpc::TestPc pc(configWith(""));
        pc.run([rate] {
            soundCardConfig = {0x220, 1};
            soundEnabled = 1;
            startDmaTransfer(FarPointer{0x1000, 0}, 900, rate);
        });
        EXPECT_TRUE(pc.trace.empty()) << rate;
    }
}

struct ChannelCase {
    std::int16_t channel;
    const char* page;
    const char* address;
    const char* count;
    const char* mode;
};

class DmaChannels : public testing::TestWithParam<ChannelCase> {};

// The first byte at physical 0x234B7: page 2, address 0x34B7, low byte first.
TEST_P(DmaChannels, ProgramsTheChannelsOwnRegisters) {
    const ChannelCase& c = GetParam();
    testpc::TestPc pc(configWith("", 0x220, c.channel));
    pc.run([&] {
        soundCardConfig = {0x220, c.channel};
        soundEnabled = 1;
        startDmaTransfer(FarPointer{0x2345, 0x0067}, 900, 22050);
    });
    std::string n = std::to_string(c.channel);
    Lines writes = writesOnly(pc.traceLines());
    writes.resize(9);
    EXPECT_EQ(writes, (Lines{
        "out 0x0A 0x0" + std::to_string(c.channel + 4),
        "out 0x0C 0x00",
        std::string("out 0x0B ") + c.mode,
        std::string("out ") + c.address + " 0xB7",
        std::string("out ") + c.address + " 0x34",
        std::string("out ") + c.page + " 0x02",
        std::string("out ") + c.count + " 0xF4",
        std::string("out ") + c.count + " 0x01",
        "out 0x0A 0x0" + n,
    }));
}

INSTANTIATE_TEST_SUITE_P(Channels, DmaChannels, testing::Values(
    ChannelCase{0, "0x87", "0x00", "0x01", "0x48"},
    ChannelCase{1, "0x83", "0x02", "0x03", "0x49"},
    ChannelCase{2, "0x81", "0x04", "0x05", "0x4A"},
    ChannelCase{3, "0x82", "0x06", "0x07", "0x4B"}));

TEST(StartDmaTransfer, TimeConstantFollowsTheRate) {
    for (auto [rate, constant] : {std::pair{22050, "0xD3"}, std::pair{11025, "0xA6"}, std::pair{22999, "0xD5"}}) {
        testpc::TestPc pc(configWith(""));
        pc.run([rate = rate] {
            soundCardConfig = {0x220, 1};
            soundEnabled = 1;
            startDmaTransfer(FarPointer{0x1000, 0}, 900, rate);
        });
        Lines writes = writesOnly(pc.traceLines());
        ASSERT_EQ(writes.size(), 14u);
        EXPECT_EQ(writes[9], "out 0x22C 0x40");
        EXPECT_EQ(writes[10], std::string("out 0x22C ") + constant) << rate;
        EXPECT_EQ(writes[11], "out 0x22C 0x14");
    }
}

// A second hit while the first still plays: the kick is heard up to the
// snare's load, then only the snare, in full, then silence. While the
// snare is being loaded and programmed, the running transfer already reads
// the snare's bytes from the buffer, as on the PC.
TEST(PlayWave, TheNextHitCutsThePlayingOneOff) {
    testpc::TestPc pc(configWith(""));
    pc.writeFile("data/kick01.wav", waveFile(2000, 0));
    pc.writeFile("data/snare01.wav", waveFile(900, 5));
    pc.run([&] {
        makeWaveBuffer();
        configureSoundCard();
        playWave("data/kick01.wav", 22050);
    });
    playFor(pc, 300);
    pc.run([] { playWave("data/snare01.wav", 22050); });
    std::vector<std::uint8_t> heard = fromFirstSound(playFor(pc, 1000));

    std::size_t switched = 0;
    while (switched < heard.size() && heard[switched] == waveByte(111 + static_cast<std::int32_t>(switched), 0))
        ++switched;
    EXPECT_GE(switched, 250u);
    EXPECT_LE(switched, 350u);
    std::vector<std::uint8_t> snare(501);
    for (std::size_t k = 0; k < snare.size(); ++k) snare[k] = waveByte(111 + static_cast<std::int32_t>(k), 5);
    auto begins = std::search(heard.begin() + static_cast<std::ptrdiff_t>(switched), heard.end(), snare.begin(), snare.end());
    ASSERT_NE(begins, heard.end());
    // The load and the register writes take a few samples' time, no more.
    EXPECT_LE(begins - heard.begin(), static_cast<std::ptrdiff_t>(switched + 10));
    // Between the unmask and the DSP's new command the old transfer may take
    // the snare's first byte; the new one then waits for its last byte
    // forever and the card holds the level it reached. Nothing else is heard.
    for (auto it = begins + 501; it != heard.end(); ++it) ASSERT_TRUE(*it == 128 || *it == snare.back());
}

}  // namespace
