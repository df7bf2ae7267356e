// A long run of the real program under random keys: every key of the key
// table, the digits, F1 and F2 with and without modifiers, keys that do
// nothing, at tempos that change from phase to phase, in song mode and
// arrangement mode, for 200,000 ticks (about three hours of the PC's
// clock). It must end by its own shutdown and leave the kit untouched.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "tests/reliability/kit_state.h"

using namespace reliability;

namespace {

constexpr std::int64_t soakTicks = 200000;
constexpr std::int64_t phaseTicks = 8000;

struct Soak {
    std::string script;
    int keys = 0;
    int tempoPhases = 0;
    int songModeChanges = 0;
};

// One key a tick at most, so that the 15-key buffer never overflows and the
// tempo can be followed here as the program changes it.
Soak soakScript(unsigned seed) {
    std::mt19937 random(seed);
    auto below = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    const std::vector<std::string> table = {"up", "down", "left", "right", "+", "-", "enter", "space"};
    const std::vector<std::string> trapped = {"f1", "shift+f1", "ctrl+f1", "alt+f1", "f2", "shift+f2", "ctrl+f2", "alt+f2"};
    // Alt+F4, Alt+F6 and Alt+F9 upper-case to Left, Right and Down; the
    // rest are in no table.
    const std::vector<std::string> others = {"alt+f4", "alt+f6", "alt+f9", "a", "Z", "tab", "home", "f3", "shift+f5",
                                             "backspace", "del", "pgup", "*", "/"};
    Soak soak;
    int stepTicks = 6;
    int songMode = 1;  // started with a song file on the command line
    int playing = 1;
    std::int64_t tick = 10;
    auto press = [&](const std::string& name) {
        soak.script += std::to_string(tick) + " key " + name + "\n";
        ++soak.keys;
        if (name == "+") stepTicks = std::max(stepTicks - 1, 1);
        if (name == "-") stepTicks = std::min(stepTicks + 1, 100);
        if (name == "enter") playing = 0;
        if (name == "space") playing = !playing;
        if (name.size() >= 2 && name.compare(name.size() - 2, 2, "f1") == 0) {
            songMode = !songMode;
            playing = songMode;
            ++soak.songModeChanges;
        }
        tick += 1 + below(3);
    };
    while (tick < soakTicks - 200) {
        // A new tempo for the phase, reached one key at a time.
        const int target = 1 + below(below(4) == 0 ? 100 : 12);
        ++soak.tempoPhases;
        while (stepTicks != target && tick < soakTicks - 200) press(stepTicks > target ? "+" : "-");
        const std::int64_t phaseEnd = std::min(tick + phaseTicks, soakTicks - 200);
        while (tick < phaseEnd) {
            const int roll = below(1000);
            if (roll < 450) press(table[static_cast<std::size_t>(below(static_cast<int>(table.size())))]);
            else if (roll < 800) press(std::string(1, static_cast<char>('0' + below(10))));
            else if (roll < 830) press(trapped[static_cast<std::size_t>(below(static_cast<int>(trapped.size())))]);
            else if (roll < 900) press(others[static_cast<std::size_t>(below(static_cast<int>(others.size())))]);
            else tick += 1 + below(40);  // a quiet while: steps only
            // Stopped or paused for long would make few steps.
            if (!playing && below(4) == 0) press("space");
        }
    }
    soak.script += std::to_string(soakTicks) + " key esc\n";
    ++soak.keys;
    return soak;
}

TEST(Soak, TwoHundredThousandTicksOfRandomKeysEndByShutdownWithTheKitUntouched) {
    ASSERT_FALSE(madeKit().empty()) << "kitgen failed";
    testpc::TempDir place;
    const fs::path kit = place.path / "kit";
    const fs::path out = place.path / "out";
    fs::copy(madeKit(), kit, fs::copy_options::recursive);
    fs::create_directories(out);
    const KitFiles before = filesBelow(kit);

    const Soak soak = soakScript(20261222);
    ASSERT_GT(soak.songModeChanges, 20);
    ASSERT_GT(soak.tempoPhases, 10);

    const KitRun run = runKetoba(kit, out, soak.script, soakTicks + 1000, {"rock.txt"});
    const std::string& errors = run.program.err;
    EXPECT_FALSE(sanitizerSpoke(errors)) << errors.substr(0, 4000);
    ASSERT_EQ(run.program.status, 0) << errors.substr(0, 4000);
    EXPECT_EQ(errors, "");
    EXPECT_EQ(differences(before, filesBelow(kit)), std::vector<std::string>{});

    const long hits = std::count(run.trace.begin(), run.trace.end(), "out 0x0B 0x49");
    EXPECT_GT(hits, soakTicks / 100);
    rusage children{};
    getrusage(RUSAGE_CHILDREN, &children);
    std::printf("soak: %lld ticks, %d keys, %d tempo phases, %d song-mode changes, %ld hits, peak %ld KiB\n",
                static_cast<long long>(soakTicks), soak.keys, soak.tempoPhases, soak.songModeChanges, hits,
                children.ru_maxrss);
    RecordProperty("keys", soak.keys);
    RecordProperty("hits", static_cast<int>(hits));
    RecordProperty("peakKiB", static_cast<int>(children.ru_maxrss));
}

}  // namespace
