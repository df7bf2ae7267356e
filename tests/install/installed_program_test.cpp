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

#include "host/run/kit_upgrade.h"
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

// Stands for a default.txt the user has changed. Tests write it into the user's folder and hand
// the same text to referenceDump, so both runs play the same arrangement.
const char* const editedDefault = "5\r\n6\r\n7\r\n8\r\n";

// Every file below `root`, by its path relative to it, with its bytes.
std::map<std::string, std::string> filesBelow(const fs::path& root) {
    // A map sorts by path, so two trees compare with == whatever order the directories are read
    // in. Folders get no entry, and an empty one goes unnoticed. A link to a file counts as a file
    // and appears with its target's bytes.
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (entry.is_regular_file()) files[entry.path().lexically_relative(root).string()] = readAll(entry.path());
    return files;
}

// Installs once for the whole suite and gives every test its own user folders in temp. A test runs
// the installed program through runScript, which leaves the screen in dumped, and compares that
// with referenceDump, the same script run by the build tree's program. Both runs write the same
// dump file, so the first result must be held in memory before the second starts. The shared
// prefix must stay unchanged, because later tests compare it or copy from it.
class Installed : public testing::Test {
protected:
    static void SetUpTestSuite() {
        // Held by a static pointer because the prefix has to outlive the single tests, each of
        // which gets a new fixture object.
        prefixDir = std::make_unique<testpc::TempDir>();
        const Ran run = runIn(KETOBA_BUILD_DIR, "cmake", {"--install", KETOBA_BUILD_DIR, "--prefix",
                                                          prefixDir->path.string()}, environmentWith({}));
        // The failure is kept as text and asserted in SetUp, so each test fails with cmake's own
        // output instead of running against half an install.
        installProblem = run.status == 0 ? "" : "cmake --install failed: " + run.out + run.err;
        // Installed as root would install it: the user may read it, not write.
        fs::permissions(prefixDir->path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                             fs::perms::others_read | fs::perms::others_exec);
    }
    static void TearDownTestSuite() { prefixDir.reset(); }

    void SetUp() override {
        ASSERT_EQ(installProblem, "");
        // Only these three are made. userData and userKit are left out, since the tests of a first
        // start check that the program makes them itself.
        for (const fs::path& dir : {start, home, dataHome}) fs::create_directories(dir);
        // Three moves at tick 30, a space at 45, the dump at 70 and esc at 75 to end the program.
        // The dump's path is absolute because a relative name inside a script would go to the
        // kit's folder.
        writeAll(script, "30 key right\n30 key down\n30 key down\n45 key space\n70 dump " + dump.string() +
                             "\n75 key esc\n");
    }

    static fs::path prefix() { return prefixDir->path; }

    // A run as the user: the test's folders are the user's, the install is not.
    Ran userRun(const fs::path& dir, const std::string& program, const std::vector<std::string>& arguments,
                const installtest::Env& environment) {
        // Repeated before every run, because a test may have added files since the last one.
        installtest::giveToUser(temp.path);
        return runIn(dir, program, arguments, environment, true);
    }
    // The kit played when none is named: gm where the build made it.
    static std::string defaultKit() {
        // Looks for a file the gm kit must have, so the tests also hold for a build that made only
        // the ketoba kit. Expected paths and messages go through this name instead of spelling out
        // either kit.
        return fs::exists(prefix() / "share/ketoba/kits/gm/data/ketoba.bmp") ? "gm" : "ketoba";
    }
    static fs::path installedKit() { return prefix() / "share/ketoba/kits" / defaultKit(); }
    static std::string ketoba() { return (prefix() / "bin" / "ketoba").string(); }
    installtest::Env userEnvironment() const {
        return environmentWith({{"HOME", home.string()}, {"XDG_DATA_HOME", dataHome.string()}});
    }

    // The installed program's run of the script from `dir`; its dump in `dumped`.
    Ran runScript(const fs::path& dir, const installtest::Env& environment, std::vector<std::string> more = {}) {
        // Without this a run that never reaches its dump would leave the previous one to be read.
        // Tests of failed starts rely on dumped being empty afterwards.
        fs::remove(dump);
        std::vector<std::string> arguments = {"--headless", "--max-ticks", "3000", "--script", script.string()};
        // The extra words come last, after the options, so they may be a song name or further
        // options such as --kit.
        arguments.insert(arguments.end(), more.begin(), more.end());
        Ran run = userRun(dir, ketoba(), arguments, environment);
        dumped = readAll(dump);
        return run;
    }

    // The dump of the same script from the build tree's program on a copy
    // of the installed default kit (or, `fromKitgen`, on a kit fresh from
    // kitgen), with `defaultText` as its default.txt when given, the files
    // of `overlay` put over it, and `song` (its bytes) played from the
    // command line.
    std::string referenceDump(const std::string& defaultText = "", const std::string& song = "",
                              const std::map<std::string, std::string>& overlay = {}, bool fromKitgen = false) {
        // The counter gives each call a folder of its own, reference0, reference1 and so on, since
        // one test may ask for several references and changes to one kit must not reach the next.
        const fs::path parent = temp.path / ("reference" + std::to_string(references++));
        fs::path kit = parent / "kit";
        if (fromKitgen) {
            kit = testpc::makeKit(parent.string());
            if (kit.empty()) return "kitgen failed";
        } else {
            fs::create_directories(parent);
            // Works on a copy, so the overlay, default.txt and song written below never touch the
            // shared install.
            fs::copy(installedKit(), kit, fs::copy_options::recursive);
        }
        // The order matters: defaultText is written after the overlay and wins if both hold a
        // default.txt.
        for (const auto& [path, bytes] : overlay) writeAll(kit / path, bytes);
        if (!defaultText.empty()) writeAll(kit / "default.txt", defaultText);
        std::vector<std::string> arguments = {"--headless", "--dir", kit.string(), "--max-ticks", "3000",
                                              "--script", script.string()};
        if (!song.empty()) {
            // The song always goes into the kit under one fixed name. Where the installed program
            // found it must make no difference to the screen.
            writeAll(kit / "refsong.txt", song);
            arguments.push_back("refsong.txt");
        }
        fs::remove(dump);
        // With --dir the kit is named outright, so the reference does not depend on the search for
        // kits that the tests are about.
        const testpc::ProgramRun run = testpc::runProgram(KETOBA_BINARY, arguments, kit.string());
        // Not fatal: a failed reference run is reported here with its error output, and the
        // caller's comparison still takes place.
        EXPECT_EQ(run.status, 0) << run.err;
        return readAll(dump);
    }

    static inline std::unique_ptr<testpc::TempDir> prefixDir;
    static inline std::string installProblem;
    // Members are initialised in the order they are declared, so temp must stay ahead of the paths
    // built from it, dataHome ahead of userData, and userData ahead of userKit.
    testpc::TempDir temp;
    fs::path start = temp.path / "start";  // an empty folder to start in
    fs::path home = temp.path / "home";
    fs::path dataHome = temp.path / "data-home";
    fs::path userData = dataHome / "ketoba";
    // defaultKit looks into the installed prefix, so this relies on SetUpTestSuite having run,
    // which GoogleTest does before it makes the first fixture.
    fs::path userKit = userData / "kits" / defaultKit();  // the user's files for the default kit
    fs::path script = temp.path / "script.txt";
    fs::path dump = temp.path / "screen.dump";
    std::string dumped;
    int references = 0;
};

TEST_F(Installed, TheInstallHoldsTheProgramsAndTheKitAsKitgenMadeIt) {
    for (const char* file : {"bin/ketoba", "bin/kitgen", "share/ketoba/kits/ketoba/data/ketoba.bmp",
                             "share/ketoba/kits/ketoba/data/ketoba.pal", "share/ketoba/kits/ketoba/data/kick01.wav",
                             "share/ketoba/kits/ketoba/data/meter01.awd", "share/ketoba/kits/ketoba/default.txt",
                             "share/ketoba/kits/ketoba/demo.txt", "share/ketoba/kits/ketoba/rock.txt",
                             "share/applications/ketoba.desktop"}) {
        EXPECT_TRUE(fs::is_regular_file(prefix() / file)) << file;
    }
    // The installed kit is exactly what kitgen makes: nothing a run left behind.
    const std::string fresh = testpc::makeKit(temp.path.string());
    // An empty path is how makeKit reports failure.
    ASSERT_FALSE(fresh.empty());
    // Comparing inside EXPECT_TRUE keeps the bytes of two whole kits out of a failure's message.
    EXPECT_TRUE(filesBelow(prefix() / "share/ketoba/kits/ketoba") == filesBelow(fresh));
}

TEST_F(Installed, FirstStartReadsTheInstalledKitInPlaceAndCopiesNothing) {
    const auto installedBefore = filesBelow(installedKit());
    const Ran run = runScript(start, userEnvironment());
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
    // Checked before the comparison, because two runs that both left no dump would otherwise count
    // as showing the same screen.
    ASSERT_EQ(dumped.size(), 64000u + 768u);
    EXPECT_TRUE(dumped == referenceDump()) << "the installed program shows another screen";
    EXPECT_TRUE(fs::is_directory(userKit)) << "the user's folder for the kit is made, empty";
    EXPECT_TRUE(fs::is_empty(userKit));
    EXPECT_TRUE(fs::is_empty(start)) << "nothing is written where the user started";
    EXPECT_TRUE(filesBelow(installedKit()) == installedBefore);
}

// A newer package: a new song and a changed wave reach the user, whose own
// default.txt and song stay first.
TEST_F(Installed, TheUsersFilesComeFirstAndAnUpgradeReachesEverythingElse) {
    // The test adds a song to the installed kit, which in the shared prefix would break the tests
    // that compare it with kitgen's output.
    testpc::TempDir copy;  // a prefix of this test's own, to upgrade
    fs::copy(prefix(), copy.path, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    // Adds to the top folder's permissions what the user needs to enter the copy, and leaves the
    // rest as they are.
    fs::permissions(copy.path, fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
    const std::string program = (copy.path / "bin/ketoba").string();
    const fs::path kit = copy.path / "share/ketoba/kits" / defaultKit();
    fs::create_directories(userKit);
    writeAll(userKit / "default.txt", editedDefault);
    writeAll(userKit / "mine.txt", "5\r\n-1\r\n");
    // The same steps as runScript, which cannot be used here because it always starts the program
    // of the shared prefix.
    auto playScript = [&](std::vector<std::string> words) {
        fs::remove(dump);
        std::vector<std::string> arguments = {"--headless", "--max-ticks", "3000", "--script", script.string()};
        arguments.insert(arguments.end(), words.begin(), words.end());
        Ran run = userRun(start, program, arguments, userEnvironment());
        dumped = readAll(dump);
        return run;
    };
    Ran run = playScript({});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(dumped == referenceDump(editedDefault)) << "the user's default.txt plays";

    // Written only after a first run, when the user's folder is already in use. The song can play
    // only if the installed kit is read afresh at each start. referenceDump copies the shared kit,
    // which lacks this song, and so gets its bytes.
    writeAll(kit / "shuffle.txt", "3\r\n4\r\n-1\r\n");  // what the newer package brings
    run = playScript({"shuffle.txt"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(dumped == referenceDump(editedDefault, "3\r\n4\r\n-1\r\n")) << "the new song plays";
    // The capitals are deliberate: the file is mine.txt, and the name must be found whatever its
    // case.
    run = playScript({"MINE.TXT"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(dumped == referenceDump(editedDefault, "5\r\n-1\r\n")) << "the user's own song plays";
    // Taking the user's file away must bring the installed one back, which shows that it was
    // hidden and not replaced.
    fs::remove(userKit / "default.txt");
    run = playScript({});
    EXPECT_TRUE(dumped == referenceDump()) << "without the user's own, the installed default.txt";
    EXPECT_FALSE(fs::exists(kit / "mine.txt")) << "nothing written into the installed kit";
}

TEST_F(Installed, AFirstStartOverA010CopyKeepsOnlyTheUsersOwnFiles) {
    // A copy as 0.1.0's first start made it, of what kitgen makes now: the
    // files that are as 0.1.0 shipped them go, those that kitgen has changed
    // since count as the user's, as they would for a user who had edited
    // them; then the user's own edits.
    const fs::path fresh = testpc::makeKit(temp.path.string());
    ASSERT_FALSE(fresh.empty());
    std::size_t shipped = 0;
    // The names the program should list as the user's. The four here are known beforehand, and the
    // loop below adds each kit file that differs from the one 0.1.0 shipped.
    std::vector<std::string> kept = {"data/extra.wav", "data/shared.wav", "default.txt", "mine.txt"};
    // The old copy lay directly in userData, while the user's files now go below kits and the
    // kit's name. So default.txt moves to kits/gm/default.txt where gm is the default.
    const std::string own = "kits/" + defaultKit() + "/";
    std::map<std::string, std::string> expected = {{own + "data/extra.wav", "RIFF"},
                                                   {own + "default.txt", editedDefault},
                                                   {own + "mine.txt", "5\r\n-1\r\n"}};
    std::map<std::string, std::string> overlay;  // what the user keeps over the installed kit
    for (const auto& [path, bytes] : filesBelow(fresh)) {
        writeAll(userData / path, bytes);
        if (host::shippedByOldVersion(path, fresh / path)) {
            // Such a file is expected to vanish, so it is only counted and enters none of the
            // lists.
            ++shipped;
        } else if (path != "default.txt") {
            kept.push_back(path);
            expected[own + path] = bytes;
            overlay[path] = bytes;
        }
    }
    // If no file counted as shipped, the run would have nothing to remove and the test would prove
    // little.
    ASSERT_GT(shipped, 5u) << "the songs at least are as 0.1.0 shipped them";
    // The message names the files in sorted order, and the loop has appended its finds at the end.
    std::sort(kept.begin(), kept.end());
    // Must follow the loop, which has just written kitgen's default.txt to the same place.
    writeAll(userData / "default.txt", editedDefault);
    writeAll(userData / "mine.txt", "5\r\n-1\r\n");
    writeAll(userData / "data/extra.wav", "RIFF");
    // A link to a read-only file elsewhere: kept as a link, its target untouched.
    const fs::path shared = temp.path / "elsewhere/shared.wav";
    writeAll(shared, "RIFF shared");
    fs::permissions(shared, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    fs::create_symlink(shared, userData / "data/shared.wav");
    // filesBelow reads through links, so the entry holds the target's bytes under the link's own
    // path.
    expected[own + "data/shared.wav"] = "RIFF shared";
    std::string keptList;
    for (const std::string& path : kept) keptList += " " + path;

    Ran run = runScript(start, userEnvironment());
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "ketoba: your kit folder from 0.1.0, " + userData.string() +
                           ", held " + std::to_string(kept.size()) +
                           " file(s) of your own, kept as your files for the kit " + defaultKit() + " in " + userKit.string() + ":" +
                           keptList + "\n");
    EXPECT_EQ(run.err, "");
    const auto after = filesBelow(userData);
    EXPECT_TRUE(after == expected);
    // The comparison above only says that something differs. These two loops name the path that is
    // left over or missing.
    for (const auto& [path, bytes] : after) EXPECT_TRUE(expected.count(path)) << path << " is not the user's";
    for (const auto& [path, bytes] : expected) EXPECT_TRUE(after.count(path)) << path << " was not kept";
    // A plain copy of the target would have passed the comparison of bytes, so the link itself is
    // checked separately.
    EXPECT_TRUE(fs::is_symlink(userKit / "data/shared.wav"));
    EXPECT_EQ(fs::status(shared).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    // The overlay is needed because the kept kitgen files lie over the installed kit and may
    // change what is shown, above all where the default kit is gm.
    EXPECT_TRUE(dumped == referenceDump(editedDefault, "", overlay)) << "the user's arrangement on the installed kit";

    // The second start finds the old copy already sorted out and must not report it again.
    run = runScript(start, userEnvironment());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "") << "said once";
}

TEST_F(Installed, TheUsersFolderIsInXdgDataHomeElseInTheHomeFolder) {
    struct Case {
        const char* dataHome;  // nullptr: not set
        fs::path kit;
    };
    const Case cases[] = {
        {nullptr, home / ".local/share/ketoba/kits" / defaultKit()},
        {"relative/ignored", home / ".local/share/ketoba/kits" / defaultKit()},  // only an absolute path counts
        {dataHome.c_str(), userKit},
    };
    for (const Case& c : cases) {
        // Both possible places are cleared, so the folder found after the run was made by this
        // case and not by an earlier one.
        fs::remove_all(home / ".local");
        fs::remove_all(userData);
        // The second argument names variables to take out of the environment, since a variable
        // that is not set is a case of its own.
        const installtest::Env env =
            c.dataHome ? environmentWith({{"HOME", home.string()}, {"XDG_DATA_HOME", c.dataHome}})
                       : environmentWith({{"HOME", home.string()}}, {"XDG_DATA_HOME"});
        const Ran run = runScript(start, env);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_TRUE(fs::is_directory(c.kit)) << c.kit;
        const Ran listed = userRun(start, ketoba(), {"--kits"}, env);
        EXPECT_NE(listed.out.find(defaultKit() + " (the default): installed in " + installedKit().string() +
                                  "; your files for it are in " + c.kit.string() + "\n"),
                  std::string::npos)
            << listed.out;
        EXPECT_FALSE(fs::exists(start / "relative")) << "a relative XDG_DATA_HOME is not used";
    }
}

TEST_F(Installed, KitsByName_TheUsersOwn_AndThoseInXdgDataDirs) {
    const fs::path own = testpc::makeKit((temp.path / "own").string());
    ASSERT_FALSE(own.empty());
    writeAll(own / "default.txt", editedDefault);
    fs::create_directories(userData / "kits");
    // makeKit always calls its folder kit, and the move gives it the name by which --kit finds it.
    // Both paths lie below temp.
    fs::rename(own, userData / "kits/mine");
    const fs::path dirs = temp.path / "xdg-dirs";
    fs::create_directories(dirs / "ketoba/kits");
    fs::copy(installedKit(), dirs / "ketoba/kits/extra", fs::copy_options::recursive);
    // XDG_DATA_DIRS is a list parted by colons. Its second folder does not exist and must be
    // passed over without an error.
    const installtest::Env env = environmentWith(
        {{"HOME", home.string()}, {"XDG_DATA_HOME", dataHome.string()}, {"XDG_DATA_DIRS", dirs.string() + ":/nowhere"}});

    const Ran listed = userRun(start, ketoba(), {"--kits"}, env);
    EXPECT_EQ(listed.status, 0);
    // No run has used extra yet, so its line says the files "go to" a folder. Once that folder
    // exists the wording is "are in", as the test of XDG_DATA_HOME expects after a run.
    for (const std::string& line :
         {"extra: installed in " + (dirs / "ketoba/kits/extra").string() + "; your files for it go to " +
              (userData / "kits/extra").string() + "\n",
          "mine: your own, in " + (userData / "kits/mine").string() + "\n"}) {
        EXPECT_NE(listed.out.find(line), std::string::npos) << line << "in\n" << listed.out;
    }
    EXPECT_NE(listed.out.find(defaultKit() + " (the default): installed in " + installedKit().string()), std::string::npos)
        << listed.out;

    Ran run = runScript(start, env, {"--kit", "mine"});
    EXPECT_EQ(run.status, 0) << run.err;
    // This kit came from kitgen and not from the install, whose default may be gm, so the
    // reference must start from kitgen as well.
    EXPECT_TRUE(dumped == referenceDump(editedDefault, "", {}, true)) << "the user's own kit";
    run = runScript(start, env, {"--kit", "extra"});
    EXPECT_EQ(run.status, 0) << run.err;
    // extra is a copy of the installed default kit, so the plain reference fits.
    EXPECT_TRUE(dumped == referenceDump()) << "a kit from XDG_DATA_DIRS";
    EXPECT_TRUE(fs::is_directory(userData / "kits/extra"));

    run = runScript(start, env, {"--kit", "nosuch"});
    // An unknown kit name gives status 2, unlike a folder that cannot be made, which gives 1.
    EXPECT_EQ(run.status, 2);
    // Only the start of the message is fixed: the user's own folder is looked in first. The next
    // check finds the XDG_DATA_DIRS folder somewhere after it, so the places between may vary with
    // the prefix.
    EXPECT_EQ(run.err.rfind("ketoba: no kit named nosuch (looked in " + (userData / "kits/nosuch").string() + ", ", 0),
              0u)
        << run.err;
    EXPECT_NE(run.err.find((dirs / "ketoba/kits/nosuch").string()), std::string::npos) << run.err;
}

TEST_F(Installed, AKitFolderThatCannotBeMadeIsAClearErrorWithStatusOne) {
    const fs::path file = temp.path / "a-file";
    writeAll(file, "not a folder");
    const fs::path locked = temp.path / "locked";
    fs::create_directories(locked);
    // Readable and open to enter but not writable, so making a folder inside must fail.
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
    const fs::path kitIsFile = temp.path / "kit-is-file";
    fs::create_directories(kitIsFile / "ketoba/kits");
    writeAll(kitIsFile / "ketoba/kits" / defaultKit(), "a file where the kit folder goes");
    struct Case {
        installtest::Env environment;
        std::string message;
        bool root;  // whether it holds for root, who may write anywhere
    };
    // The first two cases must blame the file that stands in the way higher up, not the kit folder
    // itself. In the third the file stands at the kit folder's own place, which has a message of
    // its own.
    const Case cases[] = {
        {environmentWith({{"HOME", home.string()}, {"XDG_DATA_HOME", file.string()}}),
         "ketoba: cannot make your kit folder " + (file / "ketoba/kits" / defaultKit()).string() + " (" + file.string() +
             " is a file, not a folder)\n",
         true},
        {environmentWith({{"HOME", file.string()}}, {"XDG_DATA_HOME"}),
         "ketoba: cannot make your kit folder " + (file / ".local/share/ketoba/kits" / defaultKit()).string() + " (" +
             file.string() + " is a file, not a folder)\n",
         true},
        {environmentWith({{"HOME", home.string()}, {"XDG_DATA_HOME", kitIsFile.string()}}),
         "ketoba: your kit folder " + (kitIsFile / "ketoba/kits" / defaultKit()).string() +
             " is there but is not a folder; move it away or remove it\n",
         true},
        {environmentWith({}, {"HOME", "XDG_DATA_HOME"}),
         "ketoba: no folder for your kit: neither XDG_DATA_HOME nor HOME is set\n", true},
        {environmentWith({{"HOME", home.string()}, {"XDG_DATA_HOME", locked.string()}}),
         "ketoba: cannot make your kit folder " + (locked / "ketoba/kits" / defaultKit()).string() + " (Permission denied)\n",
         false},
    };
    for (const Case& c : cases) {
        // Missing write permission does not stop root, so the last case cannot fail as expected
        // there and is skipped.
        if (!c.root && installtest::userId() == 0) continue;
        const Ran run = runScript(start, c.environment);
        EXPECT_EQ(run.status, 1) << c.message;
        EXPECT_EQ(run.err, c.message);
        EXPECT_EQ(run.out, "");
        // runScript has removed any earlier dump, so an empty string here means that this run
        // wrote none.
        EXPECT_EQ(dumped, "") << "the program did not start";
    }
    EXPECT_TRUE(fs::is_empty(locked));
}

TEST_F(Installed, TheCurrentDirectorysKitWinsAsOnDos) {
    for (const char* dataName : {"data", "DATA"}) {
        const fs::path kit = testpc::makeKit((temp.path / dataName).string());
        ASSERT_FALSE(kit.empty());
        // For "data" this renames the folder to itself and changes nothing. For "DATA" it gives
        // the capitals a kit copied from DOS may have.
        fs::rename(fs::path(kit) / "data", fs::path(kit) / dataName);
        writeAll(fs::path(kit) / "default.txt", editedDefault);
        const Ran run = runScript(kit, userEnvironment());
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, "");
        // SetUp made dataHome empty, so anything in it now would come from this run.
        EXPECT_TRUE(fs::is_empty(dataHome)) << "no user's folder is made";
        EXPECT_TRUE(dumped == referenceDump(editedDefault, "", {}, true)) << dataName;
    }
}

// Script, recording, trace and song: from the folder the user started in,
// whichever kit plays; names inside the script stay the kit's.
TEST_F(Installed, RelativeNamesAreFromWhereTheUserStartedWithOrWithoutAKit) {
    const fs::path kitCopy = testpc::makeKit((temp.path / "plain").string());
    ASSERT_FALSE(kitCopy.empty());
    // The dump's name is relative on purpose: it must land in the kit's folder, while the names
    // given on the command line are taken from start.
    writeAll(start / "keys.txt", "30 key space\n60 dump inkit.dump\n75 key esc\n");
    fs::create_directories(temp.path / "songs");
    writeAll(temp.path / "songs/My Long Song Name.Text", "5\r\n-1\r\n");
    struct Case {
        std::vector<std::string> kitOptions;
        fs::path kitFolder;  // where the script's dump goes
    };
    // The last two rows name the same folder, once by its full path and once relative to start.
    // Without --dir the installed kit is not written to, and the dump goes to the user's folder
    // for it.
    const Case cases[] = {
        {{}, userKit},
        {{"--kit", defaultKit()}, userKit},
        {{"--dir", kitCopy.string()}, kitCopy},
        {{"--dir", "../plain/kit"}, kitCopy},
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments = c.kitOptions;
        arguments.insert(arguments.end(), {"--headless", "--max-ticks", "3000", "--script", "keys.txt",
                                           "--record-audio", "out.wav", "--trace-ports", "trace.txt",
                                           "../songs/My Long Song Name.Text"});
        const Ran run = userRun(start, ketoba(), arguments, userEnvironment());
        const std::string what = c.kitOptions.empty() ? "no kit option" : c.kitOptions[0] + " " + c.kitOptions[1];
        EXPECT_EQ(run.status, 0) << what << ": " << run.err;
        // A plain WAV header takes 44 bytes, so a larger file holds samples too.
        EXPECT_GT(fs::file_size(start / "out.wav"), 44u) << what;
        EXPECT_NE(readAll(start / "trace.txt").find("out 0x226 0x01"), std::string::npos) << what;
        EXPECT_EQ(readAll(c.kitFolder / "inkit.dump").size(), 64000u + 768u) << what;
        for (const char* name : {"out.wav", "trace.txt"}) {
            EXPECT_FALSE(fs::exists(c.kitFolder / name)) << what << " " << name;
            // Removed after each case, so the next one cannot pass on files left by this one.
            fs::remove(start / name);
        }
        fs::remove(c.kitFolder / "inkit.dump");
    }
}

TEST_F(Installed, ASongIsFoundByItsPathOrByItsBareNameWhereTheUserStartedOrInTheKit) {
    const std::string song = "5\r\n6\r\n-1\r\n";
    fs::create_directories(temp.path / "songs");
    writeAll(temp.path / "songs/A Song With A Long Name.TEXT", song);
    writeAll(start / "here.txt", song);
    // The kit has a rock.txt too. This one holds the reference song, so the screen matches only if
    // the file in the starting folder wins.
    writeAll(start / "rock.txt", song);  // the user's, not the kit's
    // One reference serves all four words, because each leads to a file with the same bytes.
    const std::string reference = referenceDump("", song);
    for (const std::string& word :
         {std::string("../songs/A Song With A Long Name.TEXT"), (temp.path / "songs/A Song With A Long Name.TEXT").string(),
          std::string("here.txt"), std::string("rock.txt")}) {
        const Ran run = runScript(start, userEnvironment(), {word});
        EXPECT_EQ(run.status, 0) << word << ": " << run.err;
        EXPECT_TRUE(dumped == reference) << word;
    }
    // No funk.txt lies in the starting folder, so the search must go on to the kit, again whatever
    // the case of the name.
    const Ran kits = runScript(start, userEnvironment(), {"FUNK.TXT"});
    EXPECT_EQ(kits.status, 0) << kits.err;
    EXPECT_TRUE(dumped == referenceDump("", readAll(installedKit() / "funk.txt"))) << "the kit's song by its bare name";

    struct Missing {
        std::string word;
        std::string err;
    };
    // A bare name is shown in capitals and looked for in the starting folder, then in the user's
    // files and then in the installed kit. A name with a folder in it is shown as typed and looked
    // for in that folder alone.
    const Missing missing[] = {
        {"nosuch.txt", "File not found (NOSUCH.TXT)\nketoba: looked for nosuch.txt in " + start.string() +
                           ", then in the kit: " + userKit.string() + ", " + installedKit().string() + "\n"},
        {"../songs/gone.txt", "File not found (../songs/gone.txt)\nketoba: looked for ../songs/gone.txt in " +
                                  (temp.path / "songs").string() + "\n"},
    };
    for (const Missing& m : missing) {
        const Ran run = runScript(start, userEnvironment(), {m.word});
        EXPECT_EQ(run.status, 1) << m.word;
        EXPECT_EQ(run.err, m.err);
        EXPECT_EQ(dumped, "") << "the program did not start";
    }
}

TEST_F(Installed, ALinkToTheProgramFindsTheKitsBesideTheProgramItself) {
    // Nothing is installed beside the link, so a program that searched from the link's folder
    // would not find the kit under the prefix.
    const fs::path link = home / "bin" / "ketoba";
    fs::create_directories(link.parent_path());
    fs::create_symlink(ketoba(), link);
    const Ran listed = userRun(start, link.string(), {"--kits"}, userEnvironment());
    EXPECT_NE(listed.out.find(defaultKit() + " (the default): installed in " + installedKit().string()), std::string::npos)
        << listed.out;
    // Started through userRun because runScript uses the program's real path and would bypass the
    // link.
    const Ran run = userRun(start, link.string(), {"--headless", "--max-ticks", "3000", "--script", script.string()},
                          userEnvironment());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(readAll(dump) == referenceDump());
}

// A prefix with a space and a per cent sign: the menu entry's Exec must still
// be the one program, quoted and escaped as the entry's rules ask.
TEST(InstalledMenuEntry, APrefixWithSpacesIsQuotedInExec) {
    // Not a test of the fixture, since it needs an install of its own under an awkward name.
    const testpc::TempDir temp;
    const fs::path prefix = temp.path / "my programs" / "100% ketoba";
    const Ran install = runIn(KETOBA_BUILD_DIR, "cmake", {"--install", KETOBA_BUILD_DIR, "--prefix", prefix.string()},
                              environmentWith({}));
    ASSERT_EQ(install.status, 0) << install.out << install.err;
    const fs::path desktop = prefix / "share/applications/ketoba.desktop";
    const std::string entry = readAll(desktop);
    const std::string program = (prefix / "bin/ketoba").string();
    std::string escaped = program;
    // Replaces the first per cent sign, the one in "100% ketoba", giving "100%% ketoba". In Exec a
    // single one would begin a field code.
    escaped.replace(escaped.find('%'), 1, "%%");
    // TryExec takes the bare path, without the quotes and the doubled sign that Exec needs.
    EXPECT_NE(entry.find("\nTryExec=" + program + "\n"), std::string::npos) << entry;
    EXPECT_NE(entry.find("\nExec=\"" + escaped + "\"\n"), std::string::npos) << entry;
    // The word sh after the command becomes $0 and the path $1, so its spaces survive the shell.
    // Status 77 is kept for a missing tool, apart from the validator's own failures.
    const Ran valid = runIn("/", "sh", {"-c", "command -v desktop-file-validate >/dev/null || exit 77; "
                                              "desktop-file-validate \"$1\"", "sh", desktop.string()}, environmentWith({}));
    // The skip comes after the checks of TryExec and Exec, so those are made even where the tool
    // is missing.
    if (valid.status == 77) GTEST_SKIP() << "desktop-file-validate is not installed";
    EXPECT_EQ(valid.status, 0) << valid.out << valid.err;
    // The validator may print warnings and still end with status 0, so its output must be empty as
    // well.
    EXPECT_EQ(valid.out + valid.err, "");
}

}  // namespace
