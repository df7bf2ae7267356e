// Headless runs of small stand-in programs: the clock, the script, the
// files a run leaves and its exit status.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "host/headless/headless_host.h"
#include "host/run/machine_setup.h"
#include "platform/installed_machine.h"
#include "platform/platform.h"
#include "tests/support/recording.h"
#include "tests/support/test_pc.h"

namespace {

// A missing file reads as empty, so callers check the size or emptiness before trusting an index.
std::vector<std::uint8_t> bytesOf(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeText(const std::filesystem::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// Scripts and outputs given by bare name are then read from and left in this folder, where the
// tests look for them.
host::HostOptions optionsFor(const testpc::TempDir& dir) {
    host::HostOptions options;
    options.dir = dir.path.string();
    options.headless = true;
    return options;
}

// Plays `soundBytes` from conventional memory by DMA channel 1 at 22222 Hz,
// as the program does, and notes when the DSP took the last byte.
std::int64_t soundStartedAt = -1;
// Globals carry data in and out because the program is a plain function without parameters. A test
// fills this before the run and reads soundStartedAt afterwards. It must not be empty, since the
// length is sent as size minus one.
std::vector<std::uint8_t> soundBytes;

// The order is the hardware's: reset the DSP, program the DMA channel while it is masked, unmask
// it, then send the command that starts the transfer. Starting the DSP earlier would have it ask
// for bytes from a channel that is not set up.
void playSound() {
    FarPointer buffer = allocateConventional(static_cast<std::int32_t>(soundBytes.size()));
    std::copy(soundBytes.begin(), soundBytes.end(), farBytes(buffer));
    // Real-mode addressing: 1234:0010 (hex) is 0x12340 + 0x10 = 0x12350. The DMA controller takes
    // the low 16 bits and the page register at 0x83 the four above.
    std::uint32_t physical = buffer.segment * 16u + buffer.offset;
    // Both the DMA controller and the DSP take the length less one: 3000 bytes are sent as 2999,
    // low byte 0xB7 and high byte 0x0B.
    auto count = static_cast<std::uint16_t>(soundBytes.size() - 1);
    portOut(0x226, 1);
    portOut(0x226, 0);
    // Bit 7 of 0x22E says a byte is waiting after the reset; the read of 0x22A below takes it, so
    // it cannot be mistaken for a later answer.
    while (!(portIn(0x22E) & 0x80)) {
    }
    portIn(0x22A);
    for (std::uint8_t b : {std::uint8_t{0xD1}}) portOut(0x22C, b);
    // Masks channel 1 so that it cannot run with a half-written address.
    portOut(0x0A, 5);
    // Resets the controller's byte flip-flop, so the next write to an address or count port is
    // taken as the low byte.
    portOut(0x0C, 0);
    portOut(0x0B, 0x49);
    portOut(0x02, physical & 0xFF);
    portOut(0x02, (physical >> 8) & 0xFF);
    portOut(0x83, (physical >> 16) & 0x0F);
    portOut(0x03, count & 0xFF);
    portOut(0x03, count >> 8);
    portOut(0x0A, 1);
    // 211 sets the rate: 256 - 211 = 45 microseconds a sample, which is 22222 Hz. Bit 7 of 0x22C
    // is set while the DSP cannot take a byte, hence the wait before each one.
    for (std::uint8_t b : {std::uint8_t{0x40}, std::uint8_t{211}, std::uint8_t{0x14}, std::uint8_t(count & 0xFF)}) {
        while (portIn(0x22C) & 0x80) {
        }
        portOut(0x22C, b);
    }
    // The length's high byte completes the command and starts the transfer, so the clock is read
    // directly after it.
    portOut(0x22C, static_cast<std::uint8_t>(count >> 8));
    soundStartedAt = installedMachine().now();
}

// Counts changes of the clock, not elapsed time. The first change may come at once, so the wait
// lasts between ticks - 1 and ticks full ticks. Testing for a difference also works when the clock
// falls back to zero at midnight.
void waitTicks(int ticks) {
    float start = timeOfDay();
    int seen = 0;
    float last = start;
    while (seen < ticks) {
        float now = timeOfDay();
        if (now != last) {
            ++seen;
            last = now;
        }
    }
}

[[noreturn]] void soundProgram() {
    // Two ticks first leave silence ahead of the sound. The ten afterwards last about 0.55 s, well
    // beyond the 0.135 s that 3000 samples need.
    waitTicks(2);
    playSound();
    waitTicks(10);
    endProgram(0);
}

// Draws a frame on each key: the key's character fills the screen's first
// row; Esc ends the run.
[[noreturn]] void drawingProgram() {
    setVideoMode(0x13);
    // Selects DAC entry 1; the three writes that follow are its red, green and blue, which the
    // dump test looks up.
    portOut(0x3C8, 1);
    portOut(0x3C9, 63);
    portOut(0x3C9, 20);
    portOut(0x3C9, 5);
    for (;;) {
        checkPoint();
        std::string key = readKey();
        if (key == "\x1b") endProgram(0);
        // An empty string means no key was waiting, and key[0] is used just when there is one.
        if (!key.empty()) std::fill(videoMemory(), videoMemory() + 320, static_cast<std::uint8_t>(key[0]));
        // Bit 3 of 0x3DA is set during vertical retrace, so a pass of the loop ends there.
        while (!(portIn(0x3DA) & 8)) {
        }
    }
}

// Also handed to the tests where nothing may run: had it started, the status would be 1 and not 2.
[[noreturn]] void failingProgram() {
    printText("about to fail\n", 7);
    fatalError("File not found", "demo.txt");
}

// Never returns, so a run with it ends just when the host stops it.
[[noreturn]] void endlessProgram() {
    for (;;) timeOfDay();
}

TEST(HeadlessHost, ATransferAppearsInTheRecordingFromItsStartSample) {
    testpc::TempDir dir;
    soundBytes.clear();
    for (int i = 0; i < 3000; ++i) soundBytes.push_back(static_cast<std::uint8_t>(i * 7 + 1));
    host::HostOptions options = optionsFor(dir);
    options.recordAudio = "out.wav";
    ASSERT_EQ(host::runHeadless(options, soundProgram), 0);
    const std::vector<std::uint8_t> samples = testpc::readRecording(dir.path / "out.wav").samples;
    // Machine time is in nanoseconds and a sample lasts 45000 of them. A start at 100,000,000 ns
    // gives sample 2222, the slot that holds that moment.
    std::size_t first = static_cast<std::size_t>(soundStartedAt / 45000);
    ASSERT_GT(first, 0u);
    // Guards the indexing below and asks for at least one sample of silence after the sound.
    ASSERT_GE(samples.size(), first + soundBytes.size() + 1);
    for (std::size_t i = 0; i < first; ++i) ASSERT_EQ(samples[i], 128) << i;
    for (std::size_t i = 0; i < soundBytes.size(); ++i) ASSERT_EQ(samples[first + i], soundBytes[i]) << i;
    for (std::size_t i = first + soundBytes.size(); i < samples.size(); ++i) ASSERT_EQ(samples[i], 128) << i;
    // The recording runs to the program's end: 12 ticks and a little.
    EXPECT_NEAR(static_cast<double>(samples.size()) / (1e6 / 45), 12 * 65536.0 / 1193182, 0.06);
}

TEST(HeadlessHost, TheSameRunGivesTheSameFiles) {
    soundBytes.assign(500, 200);
    std::vector<std::vector<std::uint8_t>> runs[2];
    for (auto& files : runs) {
        // A new folder for each run, so the second cannot pick up files left by the first.
        testpc::TempDir dir;
        writeText(dir.path / "s.txt", "3 key a\n4 shot a.png\n6 key b\n6 dump b.bin\n9 key esc\n");
        host::HostOptions options = optionsFor(dir);
        options.script = "s.txt";
        options.recordAudio = "r.wav";
        options.tracePorts = "t.txt";
        ASSERT_EQ(host::runHeadless(options, drawingProgram), 0);
        for (const char* name : {"a.png", "b.bin", "r.wav", "t.txt"}) {
            files.push_back(bytesOf(dir.path / name));
            EXPECT_FALSE(files.back().empty()) << name;
        }
    }
    EXPECT_EQ(runs[0], runs[1]);
}

TEST(HeadlessHost, ScriptKeysArriveAtTheirTick) {
    testpc::TempDir dir;
    // The dump and the key share tick 3 on purpose: the first dump must show the screen before the
    // program has handled the key, the second a tick later must show it filled.
    writeText(dir.path / "s.txt", "3 dump before.bin\n3 key a\n4 dump after.bin\n5 key esc\n");
    host::HostOptions options = optionsFor(dir);
    options.script = "s.txt";
    ASSERT_EQ(host::runHeadless(options, drawingProgram), 0);
    auto before = bytesOf(dir.path / "before.bin");
    auto after = bytesOf(dir.path / "after.bin");
    // 320 x 200 pixels are 64000 bytes, and 256 DAC entries of three bytes add 768. Entry 1
    // therefore starts at 64000 + 3.
    ASSERT_EQ(before.size(), 64768u);
    EXPECT_EQ(before[0], 0) << "the dump comes before the key of the same tick is read";
    EXPECT_EQ(after[0], 'a');
    EXPECT_EQ(after[319], 'a');
    EXPECT_EQ(after[64000 + 3], 63) << "DAC entry 1, red";
    EXPECT_EQ(after[64000 + 4], 20);
}

TEST(HeadlessHost, MaxTicksStopsTheRunWithStatusThree) {
    testpc::TempDir dir;
    host::HostOptions options = optionsFor(dir);
    options.maxTicks = 30;
    // Capturing starts before the run and is ended before the checks, so their own messages are
    // not swallowed.
    testing::internal::CaptureStderr();
    int status = host::runHeadless(options, endlessProgram);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 3);
    EXPECT_NE(err.find("--max-ticks 30"), std::string::npos) << err;
}

TEST(HeadlessHost, AFatalErrorReportsAndExitsOne) {
    testpc::TempDir dir;
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    int status = host::runHeadless(optionsFor(dir), failingProgram);
    std::string out = testing::internal::GetCapturedStdout();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 1);
    EXPECT_EQ(err, "File not found (demo.txt)\n");
    EXPECT_EQ(out, "about to fail\n") << "printed text is echoed";
}

TEST(HeadlessHost, ABadScriptLineExitsTwoBeforeAnythingRuns) {
    testpc::TempDir dir;
    // The first line is valid, so the error shows that the whole script is read before the program
    // starts or the recording is created.
    writeText(dir.path / "s.txt", "1 key esc\n2 key nosuchkey\n");
    host::HostOptions options = optionsFor(dir);
    options.script = "s.txt";
    options.recordAudio = "r.wav";
    testing::internal::CaptureStderr();
    int status = host::runHeadless(options, failingProgram);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 2);
    EXPECT_EQ(err, "ketoba: script s.txt line 2: unknown key \"nosuchkey\"\n");
    EXPECT_FALSE(std::filesystem::exists(dir.path / "r.wav"));
}

TEST(HeadlessHost, AMissingDirectoryExitsTwo) {
    host::HostOptions options;
    options.dir = "/nonexistent/ketoba/kit";
    testing::internal::CaptureStderr();
    int status = host::runHeadless(options, failingProgram);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 2);
    EXPECT_NE(err.find("/nonexistent/ketoba/kit"), std::string::npos);
}

TEST(HeadlessHost, AShotThatCannotBeWrittenEndsTheRunWithStatusTwo) {
    testpc::TempDir dir;
    // The folder nodir does not exist, so the shot fails at tick 1. The program would go on for
    // ever, so the failed write is what ends the run.
    writeText(dir.path / "s.txt", "1 shot nodir/a.png\n");
    host::HostOptions options = optionsFor(dir);
    options.script = "s.txt";
    testing::internal::CaptureStderr();
    int status = host::runHeadless(options, endlessProgram);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 2);
    EXPECT_NE(err.find("line 1"), std::string::npos) << err;
}

// The card sits where BLASTER says when a card can be set there; a value
// that names no such place leaves it at A220 D1. BLASTER itself reaches
// the program as it is.
TEST(MachineSetup, TheCardSitsWhereBlasterSaysWhenACardCanSitThere) {
    struct Case {
        const char* blaster;  // nullptr: not set
        std::uint16_t base;
        int channel;
    };
    // The accepted settings show that the words may come in any order and that others, such as T6,
    // are passed over. The entries that fall back to 0x220 and channel 1 lack the A or D word or
    // name a port or channel the card cannot have, such as A228 or D2.
    for (Case c : {Case{nullptr, 0x220, 1}, Case{"A240 I7 D3", 0x240, 3}, Case{"T6 D0 I10 A280", 0x280, 0},
                   Case{"A220 I5", 0x220, 1}, Case{"", 0x220, 1}, Case{"I5 D1", 0x220, 1},
                   Case{"A3C0 D1", 0x220, 1}, Case{"D1 A3D4", 0x220, 1}, Case{"A220 D2", 0x220, 1},
                   Case{"A22 I5 D1", 0x220, 1}, Case{"A228 D1", 0x220, 1}, Case{"A210 D0", 0x210, 0}}) {
        if (c.blaster) {
            setenv("BLASTER", c.blaster, 1);
        } else {
            unsetenv("BLASTER");
        }
        host::HostOptions options;
        pc::MachineConfig config = host::machineConfigFor(options, "/tmp");
        EXPECT_EQ(config.cardBasePort, c.base) << (c.blaster ? c.blaster : "unset");
        EXPECT_EQ(config.cardDmaChannel, c.channel) << (c.blaster ? c.blaster : "unset");
        if (c.blaster) {
            // The program sees the text unchanged even where the card itself was placed at the
            // default.
            EXPECT_EQ(config.environment["BLASTER"], c.blaster);
        }
    }
    // The environment belongs to the whole process, so the last case must not leak into later
    // tests.
    unsetenv("BLASTER");
}

TEST(MachineSetup, StartTimeAndCommandTail) {
    host::HostOptions options;
    options.startSeconds = 23 * 3600 + 59 * 60 + 59;
    options.programWords = {"rock.txt"};
    pc::MachineConfig config = host::machineConfigFor(options, "/tmp");
    // 23:59:59 is 86399 seconds; at 1193182 / 65536 ticks a second that is 1573024.47, cut to
    // 1573024.
    EXPECT_EQ(config.startTick, 1573024);
    // The tail keeps the blank that DOS leaves between the program's name and its first word.
    EXPECT_EQ(config.commandTail, " rock.txt");
    EXPECT_EQ(config.workingDirectory, "/tmp");
}

}  // namespace
