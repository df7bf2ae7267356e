// The build's second kit, "gm" (build/kit-gm): the drums of Debian's General
// MIDI SoundFont, in the same picture, sprites and songs as the built-in kit,
// and the program plays it.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "tests/kit/kit_files.h"
#include "tests/kit/sound_fixtures.h"
#include "tests/support/recording.h"

using namespace kit;

namespace {

const std::filesystem::path gmKit = std::filesystem::path(KETOBA_BUILD_DIR) / "kit-gm";

}  // namespace

TEST(GmKit, IsTheBuiltInKitWithRecordedDrumsInThreeStrokes) {
    // The build makes this kit only where it finds the SoundFont, so one of its samples tells
    // whether there is anything to test.
    if (!std::filesystem::exists(gmKit / "data" / "kick01.wav")) GTEST_SKIP() << "the build found no FluidR3_GM.sf2";
    for (const char* same : {"data/ketoba.bmp", "data/ketoba.pal", "data/sel.awd", "demo.txt", "default.txt"})
        EXPECT_EQ(readBytes(gmKit / same), readBytes(madeKit().dir.path / same)) << same;
    int loudest = 0;
    for (const WaveName& w : waveNames()) {
        const Bytes b = readBytes(gmKit / "data" / w.name);
        // Each sample is as long as its built-in counterpart yet has other bytes, so a copied drum
        // would be noticed.
        EXPECT_EQ(b.size(), readBytes(madeKit().data(w.name)).size()) << w.name;
        EXPECT_NE(b, readBytes(madeKit().data(w.name))) << w.name;
        loudest = std::max(loudest, peakSteps(gmKit / "data" / w.name));
    }
    // The peak is taken over all samples together, since a single gain keeps the drums' balance;
    // most may stay below 122.
    EXPECT_NEAR(loudest, 122, 1) << "one gain: the loudest at the kit's peak";
    for (const char* drum : {"kick", "hihat", "ohat", "crash", "hitom", "medtom", "lotom"}) {
        const std::string d = drum;
        const double soft = levelOf(gmKit / "data" / (d + "01.wav")), medium = levelOf(gmKit / "data" / (d + "02.wav")),
                     hard = levelOf(gmKit / "data" / (d + "03.wav"));
        // Each stroke must be louder than the one before by 1.5 to 3.5 in levelOf's unit.
        EXPECT_NEAR(medium - soft, 2.5, 1.0) << d;
        EXPECT_NEAR(hard - medium, 2.5, 1.0) << d;
    }
    // The snare's medium stroke is the file the program plays as variant 2.
    EXPECT_NEAR(levelOf(gmKit / "data" / "snare03.wav") - levelOf(gmKit / "data" / "snare01.wav"), 2.5, 1.0);
    EXPECT_NEAR(levelOf(gmKit / "data" / "snare02.wav") - levelOf(gmKit / "data" / "snare03.wav"), 2.5, 1.0);
}

TEST(GmKit, TheProgramPlaysIt) {
    if (!std::filesystem::exists(gmKit / "data" / "kick01.wav")) GTEST_SKIP() << "the build found no FluidR3_GM.sf2";
    testpc::TempDir dir;
    // Played from a copy, so that the run cannot change the build's own kit.
    std::filesystem::copy(gmKit, dir.path / "gm", std::filesystem::copy_options::recursive);
    { std::ofstream(dir.path / "script.txt") << "30 key space\n300 key esc\n"; }
    auto run = testpc::runProgram(KETOBA_BINARY, {"--dir", (dir.path / "gm").string(), "--headless", "--max-ticks", "2000",
                                                  "--script", (dir.path / "script.txt").string(), "--record-audio",
                                                  (dir.path / "gm.wav").string()});
    // Status 0 means the script's escape key ended the run; the tick limit would give 3.
    ASSERT_EQ(run.status, 0) << run.err;
    const testpc::Recording r = testpc::readRecording(dir.path / "gm.wav");
    ASSERT_EQ(r.problem, "");
    int top = 0;
    // Samples are unsigned bytes with silence at 128, so 188 and 68 both count as 60. Silence
    // throughout would leave top at 0.
    for (std::uint8_t s : r.samples) top = std::max(top, std::abs(s - 128));
    EXPECT_GE(top, 60) << "the default song on the gm kit's drums";
}
