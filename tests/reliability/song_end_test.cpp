// The end marker of a song: the pass after it starts the song again. A key
// read in that very pass that stops or pauses the transport, then a live
// hit, then play again must still start the song from its first item, not
// read past the marker and end the program.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "tests/reliability/kit_state.h"

using namespace reliability;

namespace {

// With a song of one drum and the marker at six ticks a step, one of six
// successive ticks is the tick of the marker's step.
class SongEnd : public testing::TestWithParam<std::tuple<std::string, int>> {};

TEST_P(SongEnd, StopOrPauseAtTheEndMarkerThenALiveHitStartsTheSongAgain) {
    const auto& [stopKey, tick] = GetParam();
    ASSERT_FALSE(madeKit().empty()) << "kitgen failed";
    testpc::TempDir place;
    const fs::path kit = place.path / "kit";
    fs::copy(madeKit(), kit, fs::copy_options::recursive);
    fs::create_directories(place.path / "out");
    writeText(kit / "short.txt", "1\r\n-1\r\n");

    const std::string script = std::to_string(tick) + " key " + stopKey + "\n" + std::to_string(tick + 1) +
                               " key 2\n" + std::to_string(tick + 2) + " key space\n" + "120 key esc\n";
    const KitRun run = runKetoba(kit, place.path / "out", script, 1000, {"short.txt"});
    EXPECT_EQ(run.program.status, 0) << run.program.err;
    EXPECT_EQ(run.program.err, "");
    // Kicks from the song went on after the live snare.
    EXPECT_GT(std::count(run.trace.begin(), run.trace.end(), "out 0x0B 0x49"), 4);
}

INSTANTIATE_TEST_SUITE_P(EveryTickOfAStep, SongEnd,
                         testing::Combine(testing::Values("space", "enter"), testing::Range(10, 16)),
                         [](const testing::TestParamInfo<std::tuple<std::string, int>>& info) {
                             return std::get<0>(info.param) + "_at_tick_" + std::to_string(std::get<1>(info.param));
                         });

}  // namespace
