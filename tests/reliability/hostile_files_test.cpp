// A kit laid out as a hostile user might: files past the 32-bit length
// (sparse, so they cost nothing), links that lead out of the kit or dangle,
// songs that reopen at every pass. The real program runs headless on a
// copy; each case ends as it should, reads through links wherever they
// lead, makes nothing outside the kit, and leaves the kit as it found it but
// for the empty files that opening a missing asset makes.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/reliability/kit_state.h"

using namespace reliability;

namespace {

constexpr std::uint64_t GiB = 1ull << 30;

// Every entry below `root`: links by their target, files by their size and,
// when small, their bytes. Huge sparse files are never read.
std::map<std::string, std::string> shapeBelow(const fs::path& root) {
    std::map<std::string, std::string> shape;
    if (!fs::exists(root)) return shape;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const fs::path& path = it->path();
        const std::string name = fs::relative(path, root).generic_string();
        const auto status = fs::symlink_status(path);
        if (fs::is_symlink(status)) {
            shape[name] = "link to " + fs::read_symlink(path).string();
        } else if (fs::is_directory(status)) {
            shape[name] = "folder";
        } else {
            const std::uintmax_t size = fs::file_size(path);
            std::string text = "file of " + std::to_string(size) + " bytes";
            if (size < 1024 * 1024) {
                const Bytes bytes = readBytes(path);
                text += ": " + std::string(bytes.begin(), bytes.end());
            }
            shape[name] = text;
        }
    }
    return shape;
}

void sparse(const fs::path& file, const std::string& start, std::uint64_t size) {
    writeText(file, start);
    fs::resize_file(file, size);
}

std::size_t transfersIn(const std::vector<std::string>& trace) {
    return static_cast<std::size_t>(std::count(trace.begin(), trace.end(), "out 0x0B 0x49"));
}

struct Case {
    const char* name;
    // Lays out the kit; `outside` is a folder beyond it.
    std::function<void(const fs::path& kit, const fs::path& outside)> layout;
    int status;
    const char* message;  // the start of the report; "" for none
    std::vector<std::string> madeInKit;  // entries the run may add to the kit
    bool transfer = true;                // the live kick starts a DMA transfer
};

std::string caseName(const testing::TestParamInfo<Case>& info) { return info.param.name; }

class HostileKit : public testing::TestWithParam<Case> {};

// Once started, variant 1, a live kick (kick01.wav), Esc.
TEST_P(HostileKit, EndsAsItShouldAndTouchesNothingOutside) {
    const Case& c = GetParam();
    ASSERT_FALSE(madeKit().empty()) << "kitgen failed";
    testpc::TempDir place;
    const fs::path kit = place.path / "kit";
    const fs::path outside = place.path / "outside";
    const fs::path out = place.path / "out";
    fs::copy(madeKit(), kit, fs::copy_options::recursive);
    fs::create_directories(outside);
    fs::create_directories(out);
    c.layout(kit, outside);
    const auto kitBefore = shapeBelow(kit);
    const auto outsideBefore = shapeBelow(outside);

    const KitRun run = runKetoba(kit, out, "20 key f2\n25 key 1\n40 key esc\n", 400);
    EXPECT_FALSE(sanitizerSpoke(run.program.err)) << run.program.err;
    EXPECT_EQ(run.program.status, c.status) << run.program.err;
    if (*c.message) {
        EXPECT_EQ(run.program.err.rfind(c.message, 0), 0u) << run.program.err;
    } else {
        EXPECT_EQ(run.program.err, "");
    }
    if (c.status == 0) {
        EXPECT_EQ(transfersIn(run.trace), c.transfer ? 1u : 0u);
    }

    EXPECT_EQ(shapeBelow(outside), outsideBefore);
    auto kitAfter = shapeBelow(kit);
    for (const std::string& made : c.madeInKit) {
        EXPECT_EQ(kitAfter[made], "file of 0 bytes: ") << made;
        kitAfter.erase(made);
    }
    EXPECT_EQ(kitAfter, kitBefore);
}

INSTANTIATE_TEST_SUITE_P(Files, HostileKit, testing::Values(
    // Lengths past the 32-bit range: the picture shows (its rows are the
    // sparse zeros) and the wave plays what the buffer holds.
    Case{"picture_of_8_GiB", [](const fs::path& kit, const fs::path&) { sparse(kit / "data/ketoba.bmp", "BM", 8 * GiB); }, 0, "", {}},
    Case{"picture_of_4_GiB_and_1", [](const fs::path& kit, const fs::path&) { sparse(kit / "data/ketoba.bmp", "BM", 4 * GiB + 1); }, 0, "", {}},
    Case{"picture_of_3_GiB", [](const fs::path& kit, const fs::path&) { sparse(kit / "data/ketoba.bmp", "BM", 3 * GiB); }, 0, "", {}},
    Case{"wave_of_8_GiB", [](const fs::path& kit, const fs::path&) { sparse(kit / "data/kick01.wav", "RIFF", 8 * GiB); }, 0, "", {}},
    Case{"wave_of_4_GiB_and_100", [](const fs::path& kit, const fs::path&) { sparse(kit / "data/kick01.wav", "RIFF", 4 * GiB + 100); }, 0, "", {}},

    // Links out of the kit: read where they lead; nothing is made there
    // and no link removed, and one that dangles makes nothing.
    Case{"wave_link_dangling_outside",
         [](const fs::path& kit, const fs::path& outside) {
             fs::remove(kit / "data/kick01.wav");
             fs::create_symlink(outside / "out.wav", kit / "data/kick01.wav");
         },
         0, "", {}, false},
    Case{"wave_link_dangling_outside_by_dots",
         [](const fs::path& kit, const fs::path&) {
             fs::remove(kit / "data/kick01.wav");
             fs::create_symlink("../../outside/out.wav", kit / "data/kick01.wav");
         },
         0, "", {}, false},
    Case{"wave_link_to_a_wave_outside",
         [](const fs::path& kit, const fs::path& outside) {
             fs::rename(kit / "data/kick01.wav", outside / "kick01.wav");
             fs::create_symlink(outside / "kick01.wav", kit / "data/kick01.wav");
         },
         0, "", {}, true},
    Case{"picture_link_dangling_outside",
         [](const fs::path& kit, const fs::path& outside) {
             fs::remove(kit / "data/ketoba.bmp");
             fs::create_symlink(outside / "pic.bmp", kit / "data/ketoba.bmp");
         },
         1, "Error: File not found.", {}},
    Case{"picture_link_to_a_picture_outside",
         [](const fs::path& kit, const fs::path& outside) {
             fs::rename(kit / "data/ketoba.bmp", outside / "ketoba.bmp");
             fs::create_symlink(outside / "ketoba.bmp", kit / "data/ketoba.bmp");
         },
         0, "", {}},
    Case{"arrangement_link_to_a_file_outside",
         [](const fs::path& kit, const fs::path& outside) {
             fs::rename(kit / "default.txt", outside / "default.txt");
             fs::create_symlink(outside / "default.txt", kit / "default.txt");
         },
         0, "", {}},
    Case{"data_link_to_a_folder_outside",
         [](const fs::path& kit, const fs::path& outside) {
             fs::rename(kit / "data", outside / "data");
             fs::create_symlink(outside / "data", kit / "data");
         },
         0, "", {}},

    // Links that stay inside are followed; one that dangles makes nothing.
    Case{"data_link_to_a_folder_inside",
         [](const fs::path& kit, const fs::path&) {
             fs::rename(kit / "data", kit / "assets");
             fs::create_symlink("assets", kit / "data");
         },
         0, "", {}, true},
    Case{"wave_link_to_a_wave_inside",
         [](const fs::path& kit, const fs::path&) {
             fs::rename(kit / "data/kick01.wav", kit / "kick.wav");
             fs::create_symlink("../kick.wav", kit / "data/kick01.wav");
         },
         0, "", {}, true},
    Case{"wave_link_dangling_inside",
         [](const fs::path& kit, const fs::path&) {
             fs::remove(kit / "data/kick01.wav");
             fs::create_symlink("gone.wav", kit / "data/kick01.wav");
         },
         0, "", {}, false},
    Case{"wave_missing",
         [](const fs::path& kit, const fs::path&) { fs::remove(kit / "data/kick01.wav"); }, 0, "", {"data/kick01.wav"}, false}),
    caseName);

// A song whose first item is the end marker is reopened at every pass: the
// rest of the file, however long, is never read and changes nothing.
struct SongCase {
    const char* name;
    std::vector<std::string> words;  // the program's command line
    const char* arrangement;         // default.txt
    const char* songFile;            // the long one, in the kit
    std::uint64_t size;              // its length: sparse zeros after the start
    bool pressSpace;                 // to start the transport
};

class EndMarkerSong : public testing::TestWithParam<SongCase> {};

TEST_P(EndMarkerSong, ReadsTheSameWhateverTheFilesLength) {
    const SongCase& c = GetParam();
    ASSERT_FALSE(madeKit().empty()) << "kitgen failed";
    std::vector<KitRun> runs;
    for (bool longFile : {false, true}) {
        testpc::TempDir place;
        const fs::path kit = place.path / "kit";
        fs::copy(madeKit(), kit, fs::copy_options::recursive);
        fs::create_directories(place.path / "out");
        writeText(kit / "default.txt", c.arrangement);
        writeText(kit / c.songFile, "-1\r\n");
        if (longFile) fs::resize_file(kit / c.songFile, c.size);
        // The screen at tick 60; a kick at 70.
        const std::string script = std::string(c.pressSpace ? "5 key space\n" : "") + "60 dump " +
                                   (place.path / "out/screen.dump").string() + "\n70 key 1\n";
        runs.push_back(runKetoba(kit, place.path / "out", script, 100, c.words));
        EXPECT_EQ(runs.back().program.status, 3) << runs.back().program.err;
        EXPECT_EQ(fs::file_size(kit / c.songFile), longFile ? c.size : 4u);
    }
    EXPECT_FALSE(runs[1].dump.empty());
    EXPECT_EQ(runs[1].dump, runs[0].dump);
    EXPECT_EQ(runs[1].audio, runs[0].audio);
    EXPECT_EQ(runs[1].trace, runs[0].trace);
}

INSTANTIATE_TEST_SUITE_P(Files, EndMarkerSong, testing::Values(
    SongCase{"song_of_1_GiB_on_the_command_line", {"long.txt"}, "1\r\n2\r\n3\r\n4\r\n", "long.txt", GiB, false},
    SongCase{"demo_of_1_MiB_and_an_end_marker_slot", {}, "-1\r\n-1\r\n-1\r\n-1\r\n", "demo.txt", 1u << 20, true}),
    [](const testing::TestParamInfo<SongCase>& info) { return std::string(info.param.name); });

}  // namespace
