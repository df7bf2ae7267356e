// The installed program as a user meets it: `cmake --install` into a
// temporary prefix, started from folders of the test's choosing with a home
// and XDG_DATA_HOME of its own.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/install/run_elsewhere.h"
#include "tests/support/run_binary.h"
#include "tests/support/test_pc.h"

namespace {

namespace fs = std::filesystem;
using installtest::environmentWith;
using installtest::Ran;
using installtest::readAll;
using installtest::runIn;
using installtest::writeAll;

const char* const editedDefault = "5\r\n6\r\n7\r\n8\r\n";

// Every file below `root`, by its path relative to it, with its bytes.
std::map<std::string, std::string> filesBelow(const fs::path& root) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (entry.is_regular_file()) files[fs::relative(entry.path(), root).string()] = readAll(entry.path());
    return files;
}

class Installed : public testing::Test {
protected:
    static void SetUpTestSuite() {
        prefixDir = std::make_unique<testpc::TempDir>();
        const Ran run = runIn(KETOBA_BUILD_DIR, "cmake", {"--install", KETOBA_BUILD_DIR, "--prefix",
                                                          prefixDir->path.string()}, environmentWith({}));
        installProblem = run.status == 0 ? "" : "cmake --install failed: " + run.out + run.err;
    }
    static void TearDownTestSuite() { prefixDir.reset(); }

    void SetUp() override {
        ASSERT_EQ(installProblem, "");
        for (const fs::path& dir : {start, home, dataHome}) fs::create_directories(dir);
        writeAll(script, "30 key right\n30 key down\n30 key down\n45 key space\n70 dump " + dump.string() +
                             "\n75 key esc\n");
    }

    static fs::path prefix() { return prefixDir->path; }
    static std::string ketoba() { return (prefix() / "bin" / "ketoba").string(); }
    installtest::Env userEnvironment() const {
        return environmentWith({{"HOME", home.string()}, {"XDG_DATA_HOME", dataHome.string()}});
    }

    // The installed program's run of the script from `dir`; its dump in `dumped`.
    Ran runScript(const fs::path& dir, const installtest::Env& environment, std::vector<std::string> more = {}) {
        fs::remove(dump);
        std::vector<std::string> arguments = {"--headless", "--max-ticks", "3000", "--script", script.string()};
        arguments.insert(arguments.end(), more.begin(), more.end());
        Ran run = runIn(dir, ketoba(), arguments, environment);
        dumped = readAll(dump);
        return run;
    }

    // The dump of the same script from the build tree's program on a kit
    // fresh from kitgen, with `defaultText` as its default.txt when given.
    std::string referenceDump(const std::string& defaultText = "") {
        const fs::path kit = testpc::makeKit((temp.path / ("reference" + std::to_string(references++))).string());
        if (kit.empty()) return "kitgen failed";
        if (!defaultText.empty()) writeAll(kit / "default.txt", defaultText);
        fs::remove(dump);
        const testpc::ProgramRun run = testpc::runProgram(
            KETOBA_BINARY, {"--headless", "--dir", kit.string(), "--max-ticks", "3000", "--script", script.string()});
        EXPECT_EQ(run.status, 0) << run.err;
        return readAll(dump);
    }

    static inline std::unique_ptr<testpc::TempDir> prefixDir;
    static inline std::string installProblem;
    testpc::TempDir temp;
    fs::path start = temp.path / "start";  // an empty folder to start in
    fs::path home = temp.path / "home";
    fs::path dataHome = temp.path / "data-home";
    fs::path userKit = dataHome / "ketoba";
    fs::path script = temp.path / "script.txt";
    fs::path dump = temp.path / "screen.dump";
    std::string dumped;
    int references = 0;
};

TEST_F(Installed, TheInstallHoldsThePrograms_TheKit_ManualPages_MenuEntry_IconsAndDocuments) {
    for (const char* file :
         {"bin/ketoba", "bin/kitgen", "share/ketoba/kit/data/ketoba.bmp", "share/ketoba/kit/data/ketoba.pal",
          "share/ketoba/kit/data/kick01.wav", "share/ketoba/kit/data/meter01.awd", "share/ketoba/kit/default.txt",
          "share/ketoba/kit/demo.txt", "share/ketoba/kit/rock.txt", "share/man/man6/ketoba.6.gz",
          "share/man/man1/kitgen.1.gz", "share/applications/ketoba.desktop", "share/doc/ketoba/README.md",
          "share/doc/ketoba/copyright", "share/doc/ketoba/changelog.gz"}) {
        EXPECT_TRUE(fs::is_regular_file(prefix() / file)) << file;
    }
    // The installed kit is exactly what kitgen makes: nothing a run left behind.
    const std::string fresh = testpc::makeKit(temp.path.string());
    ASSERT_FALSE(fresh.empty());
    EXPECT_TRUE(filesBelow(prefix() / "share/ketoba/kit") == filesBelow(fresh));

    for (int size : {32, 64, 128, 256}) {
        const std::string px = std::to_string(size);
        const std::string png = readAll(prefix() / ("share/icons/hicolor/" + px + "x" + px + "/apps/ketoba.png"));
        ASSERT_GT(png.size(), 24u) << size;
        EXPECT_EQ(png.substr(1, 3), "PNG");
        auto be32 = [&](std::size_t at) {
            return (unsigned char)png[at] << 24 | (unsigned char)png[at + 1] << 16 | (unsigned char)png[at + 2] << 8 |
                   (unsigned char)png[at + 3];
        };
        EXPECT_EQ(be32(16), size);
        EXPECT_EQ(be32(20), size);
    }
}

TEST_F(Installed, FirstStartMakesTheUsersKitAndPlaysAsTheBuildTreesKit) {
    const Ran run = runScript(start, userEnvironment());
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "ketoba: your kit is in " + userKit.string() + " (copied from " +
                           (prefix() / "share/ketoba/kit").string() + "); edit default.txt and the songs there\n");
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(filesBelow(userKit) == filesBelow(prefix() / "share/ketoba/kit"));
    ASSERT_EQ(dumped.size(), 64000u + 768u);
    EXPECT_TRUE(dumped == referenceDump()) << "the installed program on the user's kit shows another screen";
    EXPECT_TRUE(fs::is_empty(start)) << "nothing is written where the user started";
}

TEST_F(Installed, LaterStartsCopyNothingAndKeepTheUsersEdits) {
    ASSERT_EQ(runScript(start, userEnvironment()).status, 0);
    writeAll(userKit / "default.txt", editedDefault);
    fs::remove(userKit / "chaos.txt");  // the user's to delete

    const Ran again = runScript(start, userEnvironment());
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(again.out, "");
    EXPECT_EQ(readAll(userKit / "default.txt"), editedDefault);
    EXPECT_FALSE(fs::exists(userKit / "chaos.txt"));
    EXPECT_TRUE(dumped == referenceDump(editedDefault)) << "the edited arrangement is the one that plays";
}

TEST_F(Installed, TheUsersKitIsInXdgDataHomeElseInTheHomeFolder) {
    struct Case {
        const char* dataHome;  // nullptr: not set
        fs::path kit;
    };
    const Case cases[] = {
        {nullptr, home / ".local/share/ketoba"},
        {"relative/ignored", home / ".local/share/ketoba"},  // only an absolute path counts
        {dataHome.c_str(), userKit},
    };
    for (const Case& c : cases) {
        fs::remove_all(home / ".local");
        fs::remove_all(userKit);
        const installtest::Env env =
            c.dataHome ? environmentWith({{"HOME", home.string()}, {"XDG_DATA_HOME", c.dataHome}})
                       : environmentWith({{"HOME", home.string()}}, {"XDG_DATA_HOME"});
        const Ran run = runScript(start, env);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_NE(run.out.find("your kit is in " + c.kit.string() + " "), std::string::npos) << run.out;
        EXPECT_TRUE(fs::is_regular_file(c.kit / "data/ketoba.bmp")) << c.kit;
        EXPECT_FALSE(fs::exists(start / "relative")) << "a relative XDG_DATA_HOME is not used";
    }
}

TEST_F(Installed, AKitFolderThatCannotBeMadeIsAClearErrorWithStatusOne) {
    const fs::path file = temp.path / "a-file";
    writeAll(file, "not a folder");
    const fs::path locked = temp.path / "locked";
    fs::create_directories(locked);
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
    struct Case {
        installtest::Env environment;
        std::string message;
        bool root;  // whether it holds for root, who may write anywhere
    };
    const Case cases[] = {
        {environmentWith({{"HOME", home.string()}, {"XDG_DATA_HOME", file.string()}}),
         "ketoba: cannot make your kit folder: " + (file / "ketoba").string() + " (", true},
        {environmentWith({{"HOME", file.string()}}, {"XDG_DATA_HOME"}),
         "ketoba: cannot make your kit folder: " + (file / ".local/share/ketoba").string() + " (", true},
        {environmentWith({}, {"HOME", "XDG_DATA_HOME"}), "ketoba: no folder for your kit", true},
        {environmentWith({{"HOME", home.string()}, {"XDG_DATA_HOME", locked.string()}}),
         "ketoba: cannot make your kit folder: " + (locked / "ketoba").string() + " (", false},
    };
    for (const Case& c : cases) {
        if (!c.root && geteuid() == 0) continue;
        const Ran run = runScript(start, c.environment);
        EXPECT_EQ(run.status, 1) << c.message;
        EXPECT_EQ(run.err.rfind(c.message, 0), 0u) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(dumped, "") << "the program did not start";
    }
    EXPECT_TRUE(fs::is_empty(locked));
}

TEST_F(Installed, TheCurrentDirectorysKitWinsAsOnDos) {
    for (const char* dataName : {"data", "DATA"}) {
        const fs::path kit = testpc::makeKit((temp.path / dataName).string());
        ASSERT_FALSE(kit.empty());
        fs::rename(fs::path(kit) / "data", fs::path(kit) / dataName);
        writeAll(fs::path(kit) / "default.txt", editedDefault);
        const Ran run = runScript(kit, userEnvironment());
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_TRUE(fs::is_empty(dataHome)) << "no user's kit is made";
        EXPECT_TRUE(dumped == referenceDump(editedDefault)) << dataName;
    }
}

TEST_F(Installed, OnTheUsersKitFilesNamedByOptionsAreWhereTheUserStarted) {
    fs::copy_file(script, start / "keys.txt");
    fs::remove(script);
    const Ran run = runIn(start, ketoba(),
                          {"--headless", "--max-ticks", "3000", "--script", "keys.txt", "--record-audio", "out.wav"},
                          userEnvironment());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_GT(fs::file_size(start / "out.wav"), 44u);
    EXPECT_FALSE(fs::exists(userKit / "out.wav"));
}

TEST_F(Installed, ALinkToTheProgramFindsTheKitBesideTheProgramItself) {
    const fs::path link = home / "bin" / "ketoba";
    fs::create_directories(link.parent_path());
    fs::create_symlink(ketoba(), link);
    const Ran run = runIn(start, link.string(), {"--headless", "--max-ticks", "3000", "--script", script.string()},
                          userEnvironment());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("copied from " + (prefix() / "share/ketoba/kit").string()), std::string::npos) << run.out;
}

}  // namespace
