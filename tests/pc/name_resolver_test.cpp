// How often resolving a name lists a folder, and that a kept listing never
// hides a change.
#include <gtest/gtest.h>

#include <functional>

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "pc/name_resolver.h"
#include "tests/support/test_pc.h"

namespace {

namespace fs = std::filesystem;

struct Names : ::testing::Test {
    testpc::TempDir dir;
    pc::NameResolver names{dir.path.string()};
    void write(const std::string& name) {
        fs::create_directories((dir.path / name).parent_path());
        std::ofstream(dir.path / name) << "x";
    }
    // Sets the folder's modification time, as a file system with coarse
    // timestamps, or one long untouched, would show it.
    void setModified(const std::string& folder, std::time_t seconds) {
        timespec times[2] = {{seconds, 0}, {seconds, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, (dir.path / folder).c_str(), times, 0), 0);
    }
    std::string found(const std::string& name) {
        auto resolved = names.resolve(name, pc::Walk::read);
        return resolved && resolved->exists ? fs::path(resolved->hostPath).lexically_relative(dir.path).string() : "";
    }
};

TEST_F(Names, AnExactSpellingListsNoFolder) {
    write("data/kick01.wav");
    write("default.txt");
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(found("data/kick01.wav"), "data/kick01.wav");
        EXPECT_EQ(found("default.txt"), "default.txt");
    }
    EXPECT_EQ(names.listingsRead, 0u);
}

TEST_F(Names, AnUnchangedFolderIsListedOnce) {
    write("demo.txt");
    write("Data/Kick01.WAV");
    setModified(".", 1000000000);
    setModified("Data", 1000000000);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(found("DEMO.TXT"), "demo.txt");
        EXPECT_EQ(found("data/kick01.wav"), "Data/Kick01.WAV");
        EXPECT_EQ(found("missing.txt"), "");
    }
    EXPECT_EQ(names.listingsRead, 2u);
}

TEST_F(Names, AChangedFolderIsListedAgain) {
    write("song.txt");
    setModified(".", 1000000000);
    EXPECT_EQ(found("SONG.TXT"), "song.txt");
    EXPECT_EQ(found("NEW.TXT"), "");
    write("new.txt");
    write("Song.txt");  // before "song.txt" in name order
    setModified(".", 1000000100);
    EXPECT_EQ(found("NEW.TXT"), "new.txt");
    EXPECT_EQ(found("SONG.TXT"), "Song.txt");
    EXPECT_EQ(found("song.txt"), "song.txt") << "the exact spelling still wins";
    fs::remove(dir.path / "new.txt");
    setModified(".", 1000000200);
    EXPECT_EQ(found("NEW.TXT"), "");
}

// A file made in the same timestamp as the folder's last change leaves the
// time as it was: a listing read so soon is not kept.
TEST_F(Names, AListingReadJustAfterAChangeIsNotKept) {
    write("a.txt");
    struct stat before {};
    ASSERT_EQ(stat(dir.path.c_str(), &before), 0);
    EXPECT_EQ(found("A.TXT"), "a.txt");
    write("b.txt");
    setModified(".", before.st_mtim.tv_sec);
    EXPECT_EQ(found("B.TXT"), "b.txt");
}

TEST_F(Names, TheListingOfAFolderReachedThroughALinkIsTheFolders) {
    write("data/Pow.AWD");
    fs::create_symlink("data", dir.path / "sprites");
    setModified("data", 1000000000);
    EXPECT_EQ(found("sprites/POW.AWD"), "sprites/Pow.AWD") << "named as walked";
    EXPECT_EQ(found("DATA/POW.AWD"), "data/Pow.AWD");
    EXPECT_EQ(names.listingsRead, 2u) << "the top folder for DATA, data for POW.AWD";
}

// A folder that has just changed, or keeps changing, is listed once for
// each change, not once for each look-up.
TEST_F(Names, AChangeCostsOneNewListingWhateverTheLookUps) {
    write("Data/Kick01.WAV");
    write("Demo.TXT");
    struct Step {
        const char* what;
        std::function<void()> change;
        // At most this many new listings for the look-ups after it (a change
        // within the clock's last tick may share the folder's time with
        // the one before, and so its listing).
        std::uint64_t listings;
    };
    int made = 0;
    const Step steps[] = {
        {"just made", [] {}, 2},
        {"a file added to data", [&] { write("Data/new" + std::to_string(made++) + ".wav"); }, 1},
        {"another, at once", [&] { write("Data/new" + std::to_string(made++) + ".wav"); }, 1},
        {"one added to the top", [&] { write("song" + std::to_string(made++) + ".txt"); }, 1},
        {"nothing", [] {}, 0},
    };
    for (const Step& step : steps) {
        step.change();
        const std::uint64_t before = names.listingsRead;
        for (int i = 0; i < 200; ++i) {
            ASSERT_EQ(found("DATA/KICK01.WAV"), "Data/Kick01.WAV") << step.what;
            ASSERT_EQ(found("demo.txt"), "Demo.TXT") << step.what;
        }
        EXPECT_LE(names.listingsRead - before, step.listings) << step.what;
    }
    write("Data/Late.wav");
    EXPECT_EQ(found("data/late.WAV"), "Data/Late.wav") << "a change is seen at the next look-up";
}

}  // namespace
