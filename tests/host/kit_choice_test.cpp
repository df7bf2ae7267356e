// Where a run's kit and song come from: installed kit folders, the DOS
// names given to songs by path, and the song looked up where the user
// started and in the kit.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "host/run/kit_folder.h"
#include "host/run/machine_setup.h"
#include "tests/support/test_pc.h"

namespace {

namespace fs = std::filesystem;

// Makes the parent folders too, so a test can lay out a tree by naming just its files.
void put(const fs::path& file, const std::string& bytes) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
}

TEST(KitChoice, ASongByPathGetsAnEightThreeNameNoKitFileHas) {
    // The folder is dropped and the name upper-cased; blanks, inner dots and non-ASCII characters
    // go. What is left is cut to six characters before ~1, and the extension to three: "A Song
    // With A Long Name.Text" becomes ASONGW~1.TEX. Short names get ~1 as well, and SONG stands in
    // when no character survives.
    struct Case {
        const char* path;
        const char* dosName;
    } cases[] = {
        {"my.txt", "MY~1.TXT"},
        {"../songs/A Song With A Long Name.Text", "ASONGW~1.TEX"},
        {"/abs/rock.txt", "ROCK~1.TXT"},
        {"songs/no-extension", "NO-EXT~1"},
        {"songs/.txt", "TXT~1"},
        {"songs/---.txt", "---~1.TXT"},
        {"songs/%%.txt", "SONG~1.TXT"},
        {"songs/ünïcode.txt", "NCODE~1.TXT"},
        {"songs/x.y.z", "XY~1.Z"},
    };
    for (const Case& c : cases) EXPECT_EQ(host::dosNameForSong(c.path), c.dosName) << c.path;
}

TEST(KitChoice, InstalledKitFoldersFollowXdgDataDirsAbsoluteOnesOnce) {
    const char* before = std::getenv("XDG_DATA_DIRS");
    // Copied because setenv may invalidate the pointer that getenv returned.
    const std::string saved = before ? before : "";
    // Besides two good folders the list holds a relative one, an empty one and /one again with a
    // trailing slash; these three must drop out.
    setenv("XDG_DATA_DIRS", "/one:relative/two::/one/:/three", 1);
    const auto folders = host::installedKitFolders();
    ASSERT_EQ(folders.size(), 3u);  // beside the program, /one, /three
    EXPECT_EQ(folders[1], fs::path("/one/ketoba/kits"));
    EXPECT_EQ(folders[2], fs::path("/three/ketoba/kits"));
    unsetenv("XDG_DATA_DIRS");
    const auto defaults = host::installedKitFolders();
    ASSERT_EQ(defaults.size(), 3u);
    EXPECT_EQ(defaults[1], fs::path("/usr/local/share/ketoba/kits"));
    EXPECT_EQ(defaults[2], fs::path("/usr/share/ketoba/kits"));
    // If the variable was not set before, the unsetenv above has already restored that state.
    if (before) setenv("XDG_DATA_DIRS", saved.c_str(), 1);
}

TEST(KitChoice, ASongIsTheStartingFoldersOrTheKitsAndOtherwiseNamesWhereItLooked) {
    testpc::TempDir temp;
    // Three places a song may be: where the user started, the run's own kit folder and a read-only
    // installed kit.
    const fs::path start = temp.path / "start", own = temp.path / "own", installed = temp.path / "installed";
    put(start / "here.txt", "1");
    put(own / "mine.txt", "1");
    // The case differs from the word rock.txt below, so finding it shows that kit names are
    // matched without regard to case, as on DOS.
    put(installed / "Rock.TXT", "1");
    put(temp.path / "songs/Long Name.txt", "1");
    // A folder with a song's name must not pass for a song.
    fs::create_directories(start / "folder.txt");
    struct Case {
        const char* word;
        int status;
        const char* programWord;  // what the program is given
        fs::path named;           // the file its DOS name stands for; empty for none
    } cases[] = {
        {"here.txt", 0, "HERE~1.TXT", start / "here.txt"},
        {"../songs/Long Name.txt", 0, "LONGNA~1.TXT", temp.path / "songs/Long Name.txt"},
        {"mine.txt", 0, "mine.txt", {}},
        {"rock.txt", 0, "rock.txt", {}},
        {"folder.txt", 1, "folder.txt", {}},
        {"nosuch.txt", 1, "nosuch.txt", {}},
        {"../songs/none.txt", 1, "../songs/none.txt", {}},
    };
    for (const Case& c : cases) {
        host::HostOptions options;
        options.dir = own.string();
        options.readOnlyDirs = {installed.string()};
        options.programWords = {c.word};
        testing::internal::CaptureStderr();
        EXPECT_EQ(host::placeSong(options, start.string()), c.status) << c.word;
        const std::string err = testing::internal::GetCapturedStderr();
        // A song from the starting folder or by path is replaced by its DOS name; one found in a
        // kit, or nowhere, stays as typed.
        EXPECT_EQ(options.programWords, std::vector<std::string>{c.programWord}) << c.word;
        // The user's own spelling is kept for display just where the program was given a different
        // name.
        EXPECT_EQ(options.songShown, c.named.empty() ? "" : c.word) << c.word;
        if (c.named.empty()) {
            EXPECT_TRUE(options.namedFiles.empty()) << c.word;
        } else {
            // The stored path is normalized: start/../songs/Long Name.txt must come out as
            // songs/Long Name.txt under the temporary folder.
            EXPECT_EQ(options.namedFiles[c.programWord], c.named.lexically_normal().string()) << c.word;
        }
        // A message must appear exactly when the song is not found.
        EXPECT_EQ(err.empty(), c.status == 0) << c.word << ": " << err;
        if (c.status != 0) {
            EXPECT_NE(err.find("ketoba: looked for " + std::string(c.word) + " in "), std::string::npos) << err;
        }
    }
}

// In a kit folder of its own, a bare name is the kit's, as on DOS.
TEST(KitChoice, WhereTheKitIsTheStartingFolderABareNameIsTheKits) {
    // The same folder is both start and kit. Here the kit wins, so the word is not turned into
    // SONG~1.TXT as here.txt was turned into HERE~1.TXT above.
    testpc::TempDir kit;
    put(kit.path / "Song.TXT", "1");
    host::HostOptions options;
    options.dir = kit.path.string();
    options.programWords = {"song.txt"};
    EXPECT_EQ(host::placeSong(options, kit.path.string()), 0);
    EXPECT_EQ(options.programWords, std::vector<std::string>{"song.txt"});
    EXPECT_TRUE(options.namedFiles.empty());
}

}  // namespace
