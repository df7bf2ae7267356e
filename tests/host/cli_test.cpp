// The real `ketoba` binary run headless: options, scripts, exit statuses
// and repeatable output.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "tests/support/run_binary.h"
#include "tests/support/test_pc.h"

namespace {

using testpc::runProgram;

// A file that cannot be opened gives an empty string, which the size check in the repeat test then
// reports.
std::string contentsOf(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(Cli, HelpListsTheOptions) {
    auto run = runProgram(KETOBA_BINARY, {"--help"});
    EXPECT_EQ(run.status, 0);
    for (const char* option : {"--dir", "--headless", "--script", "--start-time", "--max-ticks", "--record-audio",
                               "--trace-ports", "--scale", "--fullscreen", "--version"})
        EXPECT_NE(run.out.find(option), std::string::npos) << option;
    EXPECT_NE(run.out.find("4 an output"), std::string::npos) << "the failed-output status";
}

TEST(Cli, VersionPrintsTheVersion) {
    auto run = runProgram(KETOBA_BINARY, {"--version"});
    EXPECT_EQ(run.status, 0);
    // Searching backwards from position 0 can match just at the start, so this is a prefix test.
    EXPECT_EQ(run.out.rfind("ketoba ", 0), 0u) << run.out;
}

TEST(Cli, BadOptionsExitTwoWithAMessageAndNothingElse) {
    testpc::TempDir dir;
    struct Case {
        std::vector<std::string> arguments;
        std::string message;
    };
    // The last two cases leave out --headless, so they must be refused before a window would
    // matter. A song after -- does not lift the demand for a way to end the run.
    const Case cases[] = {
        {{"--headless", "--bogus", "--dir", dir.path.string()}, "unknown option --bogus"},
        {{"--headless", "--max-ticks", "9", "--dir", (dir.path / "missing").string()}, "no such directory"},
        {{"--headless", "--dir", dir.path.string(), "--start-time", "7:00"}, "--start-time"},
        {{"--headless", "--dir", dir.path.string(), "--script", "none.txt"}, "script none.txt: cannot be read"},
        {{"--headless", "--dir", dir.path.string()}, "--headless has no keyboard and no window to close: add "
                                                     "--script FILE (with a key esc) or --max-ticks N to end the run"},
        {{"--headless", "--dir", dir.path.string(), "--", "song.txt"}, "add --script FILE"},
        {{"--dir", dir.path.string(), "--kit", "ketoba"}, "--dir and --kit each name the kit: give one of them"},
        {{"--kit", "../elsewhere", "--max-ticks", "9"}, "--kit ../elsewhere: a kit is named by a folder name"},
    };
    for (const Case& c : cases) {
        // The temporary folder is also the working directory, so a file made under a relative name
        // would be caught by the emptiness check at the end.
        auto run = runProgram(KETOBA_BINARY, c.arguments, dir.path.string());
        EXPECT_EQ(run.status, 2) << c.message;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
    }
    EXPECT_TRUE(std::filesystem::is_empty(dir.path)) << "no file was made";
}

TEST(Cli, AMalformedScriptLineIsNamedByItsNumber) {
    testpc::TempDir dir;
    std::ofstream(dir.path / "s.txt") << "# keys\n10 key space\n\n12 key spacebar\n";
    auto run = runProgram(KETOBA_BINARY, {"--headless", "--dir", dir.path.string(), "--script", "s.txt"}, dir.path.string());
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "ketoba: script s.txt line 4: unknown key \"spacebar\"\n");
}

// GoogleTest builds a new fixture for each test, so a test may delete or add kit files without
// touching the next one. A skip in SetUp also keeps the test body from running.
struct KitRun : ::testing::Test {
    testpc::TempDir dir;
    std::string kit;
    void SetUp() override {
        kit = testpc::makeKit(dir.path.string());
        if (kit.empty()) GTEST_SKIP() << "kitgen is not built";
    }
};

TEST_F(KitRun, TheSameScriptGivesByteIdenticalFiles) {
    // The esc at tick 80 is what should end the run. The limit of 2000 ticks is a backstop:
    // reaching it would give status 3 and fail the check for 0.
    std::ofstream(kit + "/s.txt") << "10 shot start.png\n12 key space\n40 key f2\n60 shot playing.png\n"
                                     "61 dump playing.bin\n80 key esc\n";
    std::vector<std::string> firstRun;
    for (int run = 0; run < 2; ++run) {
        auto result = runProgram(KETOBA_BINARY, {"--headless", "--dir", kit, "--script", "s.txt", "--record-audio",
                                                 "r.wav", "--trace-ports", "t.txt", "--max-ticks", "2000"},
                                 kit);
        ASSERT_EQ(result.status, 0) << result.err;
        std::vector<std::string> files;
        // The order matters: the port trace is fifth, and the check after the loop reads it as
        // firstRun[4].
        for (const char* name : {"start.png", "playing.png", "playing.bin", "r.wav", "t.txt"}) {
            files.push_back(contentsOf(std::filesystem::path(kit) / name));
            EXPECT_GT(files.back().size(), 44u) << name;
            // Without this, a second run that wrote nothing would be compared with the first run's
            // leftovers and pass.
            std::filesystem::remove(std::filesystem::path(kit) / name);
        }
        if (run == 0) {
            firstRun = files;
        } else {
            // Comparing inside EXPECT_TRUE keeps a failure from printing the whole contents of the
            // files.
            EXPECT_TRUE(files == firstRun) << "run 2 differs";
        }
    }
    // The trace starts with the DSP reset at the default port.
    EXPECT_EQ(firstRun[4].rfind("out 0x226 0x01\n", 0), 0u);
}

TEST_F(KitRun, MaxTicksEndsARunThatGoesOnWithStatusThree) {
    auto run = runProgram(KETOBA_BINARY, {"--headless", "--dir", kit, "--max-ticks", "50"});
    EXPECT_EQ(run.status, 3);
    EXPECT_NE(run.err.find("--max-ticks 50"), std::string::npos) << run.err;
}

TEST_F(KitRun, AFatalErrorExitsOneWithTheMessageFirst) {
    // The kit is complete until this file goes. If the program did not stop over it, the tick
    // limit would end the run with status 3 instead of 1.
    std::filesystem::remove(std::filesystem::path(kit) / "default.txt");
    auto run = runProgram(KETOBA_BINARY, {"--headless", "--dir", kit, "--max-ticks", "500"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err.rfind("File not found", 0), 0u) << run.err;
}

}  // namespace
