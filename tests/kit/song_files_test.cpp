// The start-up arrangement, the demo song and the songs in songs/: items
// one a line, CR LF line ends (a bare LF would run two items together), and
// the end marker where the program needs it.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "tests/kit/kit_files.h"

using namespace kit;

// The lines of a file, failing on any line end other than CR LF.
static std::vector<std::string> crlfLines(const Bytes& b, const std::string& name) {
    std::vector<std::string> lines;
    std::string line;
    for (std::size_t i = 0; i < b.size(); ++i) {
        if (b[i] == '\r') {
            // The LF is only looked for here; the ++i below then steps over it, so the pair counts
            // as one line end.
            EXPECT_TRUE(i + 1 < b.size() && b[i + 1] == '\n') << name << ": CR without LF at " << i;
            lines.push_back(line);
            line.clear();
            ++i;
        } else {
            // A failed check doesn't stop the loop. A bare LF is reported and then kept as part of
            // the line, so the items on either side of it stay together in one string.
            EXPECT_NE(b[i], '\n') << name << ": LF without CR at " << i;
            EXPECT_NE(b[i], 26) << name;
            line.push_back(static_cast<char>(b[i]));
        }
    }
    // Text after the last CR LF is still in line here and isn't returned, so an unended last item
    // fails instead of quietly going missing.
    EXPECT_TRUE(line.empty()) << name << ": last line not ended";
    return lines;
}

static std::vector<int> items(const std::vector<std::string>& lines, const std::string& name) {
    std::vector<int> out;
    for (const std::string& l : lines) {
        // These checks report the line but carry on to std::stoi, which throws on an empty line or
        // a lone minus sign. The test then ends there with an exception, after the message that
        // explains it.
        EXPECT_FALSE(l.empty()) << name << ": an empty line is a rest, write 0";
        EXPECT_EQ(l.find_first_not_of("-0123456789"), std::string::npos) << name << ": " << l;
        out.push_back(std::stoi(l));
    }
    return out;
}

TEST(KitSongs, DefaultIsAFourSlotGroove) {
    ASSERT_EQ(madeKit().status, 0);
    const std::string name = "default.txt";
    std::vector<int> v = items(crlfLines(readBytes(madeKit().dir.path / name), name), name);
    ASSERT_GE(v.size(), 4u);
    // Only the first four items are judged; resize drops whatever follows them, and the check
    // above ensures that it never pads with zeros.
    v.resize(4);
    for (int i : v) {
        EXPECT_GE(i, 0);
        EXPECT_LE(i, 9);
    }
    EXPECT_TRUE(std::find(v.begin(), v.end(), 1) != v.end()) << "a groove has a kick";
}

// Returns void because ASSERT_TRUE needs it, and a failed ASSERT leaves only this helper, not the
// calling test. For the items 1, 0, -1 the marker is found at index 2, end + 1 is v.end(), and the
// song counts 2 steps.
static void expectSong(const std::vector<int>& v, const std::string& name, std::size_t minimumSteps) {
    auto end = std::find(v.begin(), v.end(), -1);
    ASSERT_TRUE(end != v.end()) << name << " has no end marker";
    EXPECT_EQ(end + 1, v.end()) << name << ": items after the end marker are never played";
    EXPECT_GE(static_cast<std::size_t>(end - v.begin()), minimumSteps) << name;
    for (auto it = v.begin(); it != end; ++it) {
        EXPECT_GE(*it, 0) << name;
        EXPECT_LE(*it, 9) << name;
    }
}

TEST(KitSongs, DemoShowsOffEveryDrumAndEnds) {
    const std::string name = "demo.txt";
    std::vector<int> v = items(crlfLines(readBytes(madeKit().dir.path / name), name), name);
    expectSong(v, name, 32);
    // The set also holds the end marker and any rests, which do no harm as only 1 to 8 are looked
    // up.
    std::set<int> drums(v.begin(), v.end());
    for (int d = 1; d <= 8; ++d) EXPECT_TRUE(drums.count(d)) << "drum " << d << " missing from the demo";
}

TEST(KitSongs, SongsFolderHoldsPlayableSongsThatComeWithTheKit) {
    const std::filesystem::path folder = std::filesystem::path(KETOBA_SOURCE_DIR) / "songs";
    ASSERT_TRUE(std::filesystem::is_directory(folder));
    int songs = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        SCOPED_TRACE(name);
        ++songs;
        Bytes b = readBytes(entry.path());
        expectSong(items(crlfLines(b, name), name), name, 8);
        // 8.3 names, so the program finds them by the upper-cased command line.
        EXPECT_LE(entry.path().stem().string().size(), 8u);
        EXPECT_EQ(entry.path().extension().string(), ".txt");
        // Compares bytes, not items, so a change of line ends in the copy fails too.
        EXPECT_EQ(readBytes(madeKit().dir.path / name), b) << "the kit's copy differs from songs/";
    }
    // With an empty folder the loop checks nothing, and this is what fails.
    EXPECT_GT(songs, 0);
}
