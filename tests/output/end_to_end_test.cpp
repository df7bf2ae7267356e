// The real program, headless on a kit: a missing picture, a "BLASTER" whose
// DMA channel has no table entry, a card at another port and channel, a
// "BLASTER" that points where no card is, and a hit whose wave is missing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "tests/support/recording.h"
#include "tests/support/run_binary.h"
#include "tests/support/test_pc.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes readBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The samples of a recording, as the card played them.
Bytes recordedSamples(const std::filesystem::path& path) { return testpc::readRecording(path).samples; }

// "BLASTER" for the child processes of one test; unset again afterwards.
struct BlasterValue {
    explicit BlasterValue(const char* value) {
        if (value) setenv("BLASTER", value, 1);
        else unsetenv("BLASTER");
    }
    ~BlasterValue() { unsetenv("BLASTER"); }
};

struct Kit {
    testpc::TempDir parent;
    std::string dir = testpc::makeKit(parent.path.string());
    std::filesystem::path at(const std::string& name) const { return std::filesystem::path(dir) / name; }

    testpc::ProgramRun run(const std::string& script, std::vector<std::string> more = {}) const {
        { std::ofstream(at("run-script.txt")) << script; }
        std::vector<std::string> arguments{"--headless", "--dir", dir, "--max-ticks", "2000", "--script", "run-script.txt"};
        arguments.insert(arguments.end(), more.begin(), more.end());
        return testpc::runProgram(KETOBA_BINARY, arguments, dir);
    }
};

int linesContaining(const std::string& text, const std::string& word) {
    int count = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        if (text.substr(start, end - start).find(word) != std::string::npos) ++count;
        start = end + 1;
    }
    return count;
}

TEST(EndToEnd, AMissingPictureEndsWithStatusOneAndLeavesNoFileBehind) {
    BlasterValue blaster(nullptr);
    Kit kit;
    ASSERT_FALSE(kit.dir.empty()) << "kitgen failed";
    std::filesystem::remove(kit.at("data/ketoba.bmp"));
    testpc::ProgramRun run = kit.run("100 key esc\n");
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(run.err.rfind("Error: File not found. (data/ketoba.bmp)", 0), 0u) << run.err;
    EXPECT_FALSE(std::filesystem::exists(kit.at("data/ketoba.bmp")));
}

TEST(EndToEnd, ADmaChannelOutsideTheTableWarnsOnceAndPlaysNothing) {
    BlasterValue blaster("A220 I5 D5");
    Kit kit;
    ASSERT_FALSE(kit.dir.empty()) << "kitgen failed";
    testpc::ProgramRun run = kit.run("10 key 1\n12 key 2\n14 key space\n60 key esc\n",
                                     {"--record-audio", "audio.wav", "--trace-ports", "ports.txt"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(linesContaining(run.err, "Warning"), 1) << run.err;
    Bytes audio = recordedSamples(kit.at("audio.wav"));
    ASSERT_GT(audio.size(), 10000u);
    for (std::size_t k = 0; k < audio.size(); ++k) ASSERT_EQ(audio[k], 128) << "sample " << k;
    std::ifstream trace(kit.at("ports.txt"));
    for (std::string line; std::getline(trace, line);) {
        ASSERT_EQ(line.find("out 0x22C"), std::string::npos) << line;
        ASSERT_EQ(line.find("out 0x0B"), std::string::npos) << line;
    }
}

TEST(EndToEnd, TheCardIsDrivenWhereBlasterPutsIt) {
    BlasterValue blaster("A240 D3");
    Kit kit;
    ASSERT_FALSE(kit.dir.empty()) << "kitgen failed";
    testpc::ProgramRun run = kit.run("10 key 1\n40 key esc\n",
                                     {"--record-audio", "audio.wav", "--trace-ports", "ports.txt"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    std::string trace(std::istreambuf_iterator<char>(std::ifstream(kit.at("ports.txt")).rdbuf()), {});
    EXPECT_NE(trace.find("in 0x24A 0xAA"), std::string::npos);
    EXPECT_NE(trace.find("out 0x24C 0xD1"), std::string::npos);
    EXPECT_NE(trace.find("out 0x0B 0x4B"), std::string::npos);
    EXPECT_EQ(trace.find("0x22C"), std::string::npos);

    // The live kick is heard: one of its three variants, from offset 111.
    Bytes heard = recordedSamples(kit.at("audio.wav"));
    bool found = false;
    for (int variant = 1; variant <= 3 && !found; ++variant) {
        Bytes wave = readBytes(kit.at("data/kick0" + std::to_string(variant) + ".wav"));
        ASSERT_GE(wave.size(), 400u);
        Bytes played(wave.begin() + 111, wave.end() - 288);
        found = std::search(heard.begin(), heard.end(), played.begin(), played.end()) != heard.end();
    }
    EXPECT_TRUE(found);
}

std::string fileText(const std::filesystem::path& path) {
    return std::string(std::istreambuf_iterator<char>(std::ifstream(path).rdbuf()), {});
}

// The bytes of `drum`'s wave (any variant) that the card plays, when they
// are heard somewhere in `heard`; empty otherwise.
Bytes playedWaveIn(const Kit& kit, const std::string& drum, const Bytes& heard) {
    for (int variant = 1; variant <= 3; ++variant) {
        Bytes wave = readBytes(kit.at("data/" + drum + "0" + std::to_string(variant) + ".wav"));
        if (wave.size() < 400) continue;
        Bytes played(wave.begin() + 111, wave.end() - 288);
        if (std::search(heard.begin(), heard.end(), played.begin(), played.end()) != heard.end()) return played;
    }
    return {};
}

// A kick whose files are gone, struck while the crash plays: the crash is
// heard to its end and nothing else is.
TEST(EndToEnd, AMissingWaveStruckDuringAnotherSoundPlaysNothing) {
    BlasterValue blaster(nullptr);
    Kit kit;
    ASSERT_FALSE(kit.dir.empty()) << "kitgen failed";
    for (int variant = 1; variant <= 3; ++variant) std::filesystem::remove(kit.at("data/kick0" + std::to_string(variant) + ".wav"));
    testpc::ProgramRun run = kit.run("30 key 5\n33 key 1\n80 key esc\n", {"--record-audio", "audio.wav"});
    EXPECT_EQ(run.status, 0) << run.err;
    Bytes heard = recordedSamples(kit.at("audio.wav"));
    Bytes crash = playedWaveIn(kit, "crash", heard);
    ASSERT_GT(crash.size(), 20000u) << "the crash is heard in full";
    auto begins = std::search(heard.begin(), heard.end(), crash.begin(), crash.end());
    for (auto it = heard.begin(); it != begins; ++it) ASSERT_EQ(*it, 128) << "sample " << it - heard.begin();
    for (auto it = begins + static_cast<std::ptrdiff_t>(crash.size()); it != heard.end(); ++it)
        ASSERT_EQ(*it, 128) << "sample " << it - heard.begin();
}

// Where the card sits and where BLASTER points are two things, as on a PC:
// a BLASTER that points where no card is (another device's ports, or
// another place than the card's) finds nothing, says so once and plays
// nothing; the run ends as usual. Bases with a D in them stand after D1.
TEST(EndToEnd, ABlasterThatPointsWhereNoCardIsWarnsOnceAndStaysSilent) {
    struct Case {
        const char* blaster;
        std::vector<std::string> options;
    };
    const Case cases[] = {
        {"I5 D1", {}},
        {"A3C0 D1", {}},
        {"A240 D1", {"--sound-card", "A220 D1"}},
        {"D1 A3CC", {}},
        {"D1 A3CE", {}},
        {"D1 A3D0", {}},
        {"D1 A3D4", {}},
        {"D1 A3D5", {}},
        {"D1 A3D6", {}},
    };
    Kit kit;
    ASSERT_FALSE(kit.dir.empty()) << "kitgen failed";
    for (const Case& c : cases) {
        BlasterValue blaster(c.blaster);
        std::vector<std::string> options = c.options;
        options.insert(options.end(), {"--record-audio", "audio.wav"});
        testpc::ProgramRun run = kit.run("10 key 1\n14 key 5\n40 key esc\n", options);
        EXPECT_EQ(run.status, 0) << c.blaster << ": " << run.err;
        EXPECT_EQ(linesContaining(run.err, "Warning"), 1) << c.blaster << ": " << run.err;
        EXPECT_NE(run.err.find("no sound card answers"), std::string::npos) << c.blaster << ": " << run.err;
        Bytes audio = recordedSamples(kit.at("audio.wav"));
        ASSERT_GT(audio.size(), 10000u) << c.blaster;
        EXPECT_EQ(std::count(audio.begin(), audio.end(), std::uint8_t{128}), static_cast<std::ptrdiff_t>(audio.size()))
            << c.blaster;
    }
}

TEST(EndToEnd, TheCardPlaysWhereTheOptionPutsItWhenBlasterAgrees) {
    BlasterValue blaster("A260 I5 D0");
    Kit kit;
    ASSERT_FALSE(kit.dir.empty()) << "kitgen failed";
    testpc::ProgramRun run = kit.run("10 key 1\n40 key esc\n", {"--sound-card", "A260", "D0", "--record-audio",
                                                                 "audio.wav", "--trace-ports", "ports.txt"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    std::string trace = fileText(kit.at("ports.txt"));
    EXPECT_NE(trace.find("in 0x26A 0xAA"), std::string::npos);
    EXPECT_NE(trace.find("out 0x0B 0x48"), std::string::npos);
    EXPECT_FALSE(playedWaveIn(kit, "kick", recordedSamples(kit.at("audio.wav"))).empty());
}

TEST(EndToEnd, ASoundCardWhereNoCardCanBeSetIsABadOption) {
    testpc::TempDir dir;
    for (const char* place : {"A3C0 D1", "A220 D2"}) {
        testpc::ProgramRun run = testpc::runProgram(KETOBA_BINARY, {"--headless", "--dir", dir.path.string(), "--sound-card", place});
        EXPECT_EQ(run.status, 2) << place;
        EXPECT_NE(run.err.find("--sound-card"), std::string::npos) << run.err;
    }
}

}  // namespace
