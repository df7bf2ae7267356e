// kitgen itself: the same bytes on every run, and a clear failure when it
// cannot do its work.
#include <gtest/gtest.h>

#include "tests/kit/kit_files.h"

using namespace kit;

// The generator is run as a program, and its exit status and the files it leaves on disk are
// checked. The kit from madeKit() is the reference: its names and file counts are tested first,
// then its bytes are compared with those of fresh kits generated in temporary directories. The
// last test gives arguments that cannot work and tells the failures apart by status.
TEST(Kitgen, WritesEveryFileOfTheKit) {
    ASSERT_EQ(madeKit().status, 0);
    std::vector<std::string> names = {"ketoba.pal", "ketoba.bmp"};
    for (const Placement& p : placements()) names.push_back(p.name);
    for (const WaveName& w : waveNames()) names.push_back(w.name);
    for (const std::string& n : names) EXPECT_TRUE(std::filesystem::is_regular_file(madeKit().data(n))) << n;
    int inData = 0;
    for (const auto& e : std::filesystem::directory_iterator(madeKit().dir.path / "data")) {
        (void)e;
        ++inData;
    }
    EXPECT_EQ(inData, 58) << "32 sprites, the palette, the picture, 24 sounds and nothing else";
    EXPECT_TRUE(std::filesystem::is_regular_file(madeKit().dir.path / "default.txt"));
    EXPECT_TRUE(std::filesystem::is_regular_file(madeKit().dir.path / "demo.txt"));
}

TEST(Kitgen, MakesTheSameBytesEveryRun) {
    testpc::TempDir again;
    ASSERT_EQ(runKitgen({again.path.string()}), 0);
    int compared = 0;
    for (const auto& e : std::filesystem::recursive_directory_iterator(madeKit().dir.path)) {
        if (!e.is_regular_file()) continue;
        auto relative = std::filesystem::relative(e.path(), madeKit().dir.path);
        EXPECT_EQ(readBytes(e.path()), readBytes(again.path / relative)) << relative;
        ++compared;
    }
    // The 58 files in data plus default.txt and demo.txt make 60. Without this floor the loop
    // would pass on an empty directory.
    EXPECT_GE(compared, 60);
}

TEST(Kitgen, OverwritesAnOldKit) {
    testpc::TempDir dir;
    ASSERT_EQ(runKitgen({dir.path.string()}), 0);
    { std::ofstream(dir.path / "data" / "kick01.wav", std::ios::binary) << "spoilt"; }
    // The block above has closed its stream, so the spoilt bytes are on disk before this run has
    // to replace them.
    ASSERT_EQ(runKitgen({dir.path.string()}), 0);
    EXPECT_EQ(readBytes(dir.path / "data" / "kick01.wav"), readBytes(madeKit().data("kick01.wav")));
}

TEST(Kitgen, FailsWithoutADirectoryOrWhereItCannotWrite) {
    // Status 2 means a wrong number of arguments, here none and then two.
    EXPECT_EQ(runKitgen({}), 2);
    EXPECT_EQ(runKitgen({"a", "b"}), 2);
    testpc::TempDir dir;
    { std::ofstream(dir.path / "file") << "x"; }
    // "file" is a regular file, so no directory can be made beneath it; that gives status 1.
    EXPECT_EQ(runKitgen({(dir.path / "file" / "kit").string()}), 1);
}
