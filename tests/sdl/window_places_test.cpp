// Where the window puts its F12 pictures, and what its title says.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "host/sdl/screenshot_place.h"
#include "host/sdl/window_title.h"
#include "tests/support/test_pc.h"

namespace {

namespace fs = std::filesystem;

void writeAll(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// Sets or clears an environment variable for one test, and puts it back.
struct EnvironmentVariable {
    EnvironmentVariable(const char* name, const char* value) : name(name) {
        const char* old = std::getenv(name);
        if (old) before = old;
        had = old != nullptr;
        value ? setenv(name, value, 1) : unsetenv(name);
    }
    ~EnvironmentVariable() { had ? setenv(name, before.c_str(), 1) : unsetenv(name); }
    const char* name;
    std::string before;
    bool had = false;
};

TEST(ScreenshotPlace, TheStartingFolderWhenWritableElsePicturesElseHome) {
    testpc::TempDir temp;
    const fs::path home = temp.path / "home", pictures = temp.path / "pictures", config = temp.path / "config";
    const fs::path named = home / "Bilder";  // as user-dirs.dirs names it
    for (const fs::path& dir : {home, pictures, config, named}) fs::create_directories(dir);
    const fs::path file = temp.path / "not-a-folder";  // a folder nobody may write to, even root
    writeAll(file, "");
    writeAll(config / "user-dirs.dirs", "# written by xdg-user-dirs-update\nXDG_PICTURES_DIR=\"$HOME/Bilder\"\n");

    struct Case {
        bool dirGiven;
        fs::path workingDirectory;
        const char* picturesVariable;
        const char* configHome;
        fs::path expected;
    };
    const Case cases[] = {
        {true, temp.path, pictures.c_str(), config.c_str(), temp.path},  // the --dir folder, writable
        {true, file, pictures.c_str(), config.c_str(), pictures},
        {true, file, nullptr, config.c_str(), named},
        {true, file, nullptr, (temp.path / "no-config").c_str(), home},
        {true, file, (temp.path / "missing").c_str(), (temp.path / "no-config").c_str(), home},
        {false, file, pictures.c_str(), config.c_str(), fs::current_path()},  // without --dir: where it started
    };
    EnvironmentVariable homeVariable("HOME", home.c_str());
    for (const Case& c : cases) {
        EnvironmentVariable picturesVariable("XDG_PICTURES_DIR", c.picturesVariable);
        EnvironmentVariable configVariable("XDG_CONFIG_HOME", c.configHome);
        host::HostOptions options;
        options.dirGiven = c.dirGiven;
        EXPECT_EQ(host::screenshotFolder(options, c.workingDirectory.string()), c.expected.string())
            << c.workingDirectory << " " << (c.picturesVariable ? c.picturesVariable : "(unset)");
    }
}

TEST(ScreenshotPlace, TheNextFreeNameAsAFullPath) {
    testpc::TempDir temp;
    EXPECT_EQ(host::nextScreenshotPath(temp.path.string()), (temp.path / "ketoba-001.png").string());
    writeAll(temp.path / "ketoba-001.png", "");
    writeAll(temp.path / "ketoba-003.png", "");
    EXPECT_EQ(host::nextScreenshotPath(temp.path.string()), (temp.path / "ketoba-002.png").string());
}

// A name is taken by a link too, one that points at nothing included, so
// that a picture is never made through one; past 999 the names go on.
TEST(ScreenshotPlace, LinksAreTakenNamesAndNamesGoOnPast999) {
    testpc::TempDir temp;
    fs::create_symlink(temp.path / "elsewhere.png", temp.path / "ketoba-001.png");
    fs::create_symlink(temp.path / "ketoba-001.png", temp.path / "ketoba-002.png");
    EXPECT_EQ(host::nextScreenshotPath(temp.path.string()), (temp.path / "ketoba-003.png").string());
    char name[32];
    for (int n = 3; n <= 999; ++n) {
        std::snprintf(name, sizeof name, "ketoba-%03d.png", n);
        writeAll(temp.path / name, "");
    }
    EXPECT_EQ(host::nextScreenshotPath(temp.path.string()), (temp.path / "ketoba-1000.png").string());
    EXPECT_EQ(host::nextScreenshotPath(temp.path.string(), 999), "") << "none is free: none is overwritten";
    EXPECT_FALSE(fs::exists(temp.path / "elsewhere.png"));
}

TEST(WindowTitle, NamesTheSongFileWhenThereIsOne) {
    struct Case {
        std::vector<std::string> arguments;
        const char* title;
    };
    const Case cases[] = {
        {{"--headless"}, "KETOBA"},
        {{"--dir", "kit", "rock.txt"}, "KETOBA - rock.txt"},
        {{"--", "my", "song.txt"}, "KETOBA - my song.txt"},
    };
    for (const Case& c : cases) {
        const host::ParsedOptions parsed = host::parseHostOptions(c.arguments);
        ASSERT_EQ(parsed.error, "");
        EXPECT_EQ(host::windowTitle(parsed.options), c.title);
    }
    // A song by path, as the user named it rather than by its DOS name.
    host::HostOptions byPath;
    byPath.programWords = {"MYSONG~1.TXT"};
    byPath.songShown = "../songs/My Song.txt";
    EXPECT_EQ(host::windowTitle(byPath), "KETOBA - ../songs/My Song.txt");
}

}  // namespace
