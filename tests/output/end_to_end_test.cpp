// The real program, headless on a kit: a missing picture, a "BLASTER" whose
// DMA channel has no table entry, and a card at another port and channel.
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
        return testpc::runProgram(KETOBA_BINARY, arguments);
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
    BlasterValue blaster("A240 I7 D3");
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

}  // namespace
