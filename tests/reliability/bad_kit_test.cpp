// Every file of a kit missing, empty, cut to half its length, or grown to
// 10 MiB, with the real program run headless over a script that draws every
// sprite, plays every wave and reads the song through. Each case ends as
// the program's rules say, never with a sanitizer report or a hang, and
// leaves the kit as it found it but for the empty file that opening a
// missing asset makes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <ostream>
#include <string>
#include <vector>

#include "tests/reliability/kit_state.h"

using namespace reliability;

namespace {

enum class Damage { intact, missing, empty, truncated, grown };
enum class Kind { none, sprite, palette, picture, wave, arrangement, song };

constexpr std::size_t grownBytes = 10 * 1024 * 1024;

struct Case {
    std::string file;  // relative to the kit
    Kind kind;
    Damage damage;
};

const char* const spriteFiles[] = {
    "meter01.awd", "meter02.awd", "meter03.awd", "meter04.awd", "pow.awd", "powmask.awd", "demo.awd",
    "demomask.awd", "play.awd", "stop.awd", "pause.awd", "0.awd", "1.awd", "2.awd", "3.awd", "4.awd",
    "5.awd", "6.awd", "7.awd", "8.awd", "9.awd", "#.awd", "ss01.awd", "ss02.awd", "ss03.awd", "ss04.awd",
    "sel.awd", "sel01.awd", "sel02.awd", "sel03.awd", "sel04.awd", "selhit.awd"};

const char* const drums[] = {"kick", "snare", "hihat", "ohat", "crash", "hitom", "medtom", "lotom"};

std::vector<Case> allCases() {
    std::vector<Case> files;
    for (const char* name : spriteFiles) files.push_back({std::string("data/") + name, Kind::sprite, Damage::intact});
    files.push_back({"data/ketoba.pal", Kind::palette, Damage::intact});
    files.push_back({"data/ketoba.bmp", Kind::picture, Damage::intact});
    for (const char* drum : drums) {
        for (int variant = 1; variant <= 3; ++variant)
            files.push_back({std::string("data/") + drum + "0" + std::to_string(variant) + ".wav", Kind::wave, Damage::intact});
    }
    files.push_back({"default.txt", Kind::arrangement, Damage::intact});
    files.push_back({"demo.txt", Kind::song, Damage::intact});

    std::vector<Case> cases = {{"", Kind::none, Damage::intact}};
    for (const Case& f : files) {
        for (Damage d : {Damage::missing, Damage::empty, Damage::truncated, Damage::grown}) cases.push_back({f.file, f.kind, d});
    }
    return cases;
}

std::string caseName(const testing::TestParamInfo<Case>& info) {
    static const char* const damages[] = {"intact", "missing", "empty", "truncated", "grown"};
    std::string name;
    for (char c : info.param.file.substr(info.param.file.rfind('/') + 1)) {
        if (c == '#') name += "hash";
        else if (std::isalnum(static_cast<unsigned char>(c))) name += c;
        else name += '_';
    }
    if (name.empty()) name = "kit";
    return name + "_" + damages[static_cast<int>(info.param.damage)];
}

// Draws every sprite (tempo 90 to 100 shows every digit, the column
// indicator goes right and back, F2 runs through the variants, Space,
// Enter and F1 show every badge), strikes every drum in every variant,
// steps through the slots and reads the whole song at one step a tick.
std::string everythingScript(const fs::path& out) {
    std::string s;
    auto keys = [&](int tick, const std::vector<std::string>& names) {
        for (const auto& name : names) s += std::to_string(tick) + " key " + name + "\n";
    };
    keys(20, {"-", "-", "-", "-", "-"});
    keys(25, {"+", "+", "+", "+", "+", "+", "+", "+", "+", "+"});
    keys(30, {"right", "right", "right", "left"});
    keys(35, {"down", "up"});
    s += "44 dump " + (out / "screen.dump").string() + "\n";
    const std::vector<std::string> hits = {"1", "2", "3", "4", "5", "6", "7", "8"};
    for (int variant = 1; variant <= 3; ++variant) {
        keys(40 + 10 * variant, {"f2"});
        keys(45 + 10 * variant, hits);
    }
    keys(80, {"f2", "9"});
    keys(85, {"space"});
    keys(100, {"space"});
    keys(105, {"space"});
    keys(110, {"enter"});
    keys(115, {"f1"});
    keys(200, {"f1"});
    keys(210, {"esc"});
    return s;
}

// The file, then noise up to `size` bytes: a block of it repeated.
Bytes grownTo(Bytes bytes, std::size_t size) {
    Bytes noise(4096);
    std::uint32_t state = 12345;
    for (std::uint8_t& b : noise) {
        state = state * 1103515245u + 12345u;
        b = static_cast<std::uint8_t>(state >> 24);
    }
    bytes.reserve(size);
    while (bytes.size() < size) bytes.insert(bytes.end(), noise.begin(), noise.begin() + static_cast<long>(std::min(noise.size(), size - bytes.size())));
    return bytes;
}

// The DMA counts of the transfers started, in order, from a port trace.
std::vector<int> transferCounts(const std::vector<std::string>& trace) {
    std::vector<int> counts;
    std::vector<int> bytes;
    for (const std::string& line : trace) {
        if (line == "out 0x0B 0x49") bytes.clear();
        if (line.rfind("out 0x03 ", 0) == 0) {
            bytes.push_back(std::stoi(line.substr(9), nullptr, 16));
            if (bytes.size() == 2) counts.push_back(bytes[0] | (bytes[1] << 8));
        }
    }
    return counts;
}

struct Expected {
    int status = 0;
    std::string message;                 // the start of the report
    std::vector<std::string> changes;    // what the run may change in the kit
};

Expected expectedFor(const Case& c) {
    const std::string name = c.file;
    switch (c.damage) {
    case Damage::intact:
        return {};
    case Damage::missing:
    case Damage::empty: {
        const std::string leftBehind = name + " appeared with 0 bytes";
        switch (c.kind) {
        case Kind::sprite:
            return {1, "Illegal function call", c.damage == Damage::missing ? std::vector{leftBehind} : std::vector<std::string>{}};
        case Kind::palette:
        case Kind::wave:
            return {0, "", c.damage == Damage::missing ? std::vector{leftBehind} : std::vector<std::string>{}};
        case Kind::picture:
            // The open's empty file is removed again; an empty one that was there stays.
            return {1, "Error: File not found.", {}};
        case Kind::arrangement:
        case Kind::song:
            return {1, c.damage == Damage::missing ? "File not found" : "Input past end of file", {}};
        case Kind::none:
            break;
        }
        break;
    }
    case Damage::truncated:
        // Half of "default.txt" holds two items; half of the song has no end marker.
        if (c.kind == Kind::arrangement || c.kind == Kind::song) return {1, "Input past end of file", {}};
        return {};
    case Damage::grown:
        return {};
    }
    return {};
}

void PrintTo(const Case& c, std::ostream* os) {
    static const char* const damages[] = {"intact", "missing", "empty", "truncated", "grown"};
    *os << (c.file.empty() ? "the kit" : c.file) << " " << damages[static_cast<int>(c.damage)];
}

class BadKit : public testing::TestWithParam<Case> {};

const KitRun& intactRun() {
    static testpc::TempDir place;
    static const KitRun run = [] {
        const fs::path kit = place.path / "kit";
        fs::copy(madeKit(), kit, fs::copy_options::recursive);
        fs::create_directories(place.path / "out");
        return runKetoba(kit, place.path / "out", everythingScript(place.path / "out"), 2000);
    }();
    return run;
}

TEST_P(BadKit, EndsAsTheRulesSayAndLeavesTheKitAlone) {
    const Case& c = GetParam();
    ASSERT_FALSE(madeKit().empty()) << "kitgen failed";
    testpc::TempDir place;
    const fs::path kit = place.path / "kit";
    const fs::path out = place.path / "out";
    fs::copy(madeKit(), kit, fs::copy_options::recursive);
    fs::create_directories(out);

    Bytes original;
    if (!c.file.empty()) {
        const fs::path file = kit / c.file;
        original = readBytes(file);
        switch (c.damage) {
        case Damage::intact: break;
        case Damage::missing: fs::remove(file); break;
        case Damage::empty: writeBytes(file, {}); break;
        case Damage::truncated: writeBytes(file, Bytes(original.begin(), original.begin() + static_cast<long>(original.size() / 2))); break;
        case Damage::grown: writeBytes(file, grownTo(original, grownBytes)); break;
        }
    }
    const KitFiles before = filesBelow(kit);

    // The port trace is long (every fade step); only the wave cases read it.
    const bool traced = c.kind == Kind::wave || c.kind == Kind::none;
    const KitRun run = runKetoba(kit, out, everythingScript(out), 2000, {}, traced);
    const Expected want = expectedFor(c);
    const std::string& errors = run.program.err;

    EXPECT_FALSE(sanitizerSpoke(errors)) << errors;
    ASSERT_EQ(run.program.status, want.status) << errors;
    if (!want.message.empty()) EXPECT_EQ(errors.rfind(want.message, 0), 0u) << errors;
    else EXPECT_EQ(errors, "");
    EXPECT_EQ(differences(before, filesBelow(kit)), want.changes);
    if (want.status != 0) return;

    // The screen 44 ticks in: picture, palette and indicators, no burst yet.
    ASSERT_EQ(run.dump.size(), 64000u + 768u);
    if (c.kind == Kind::palette) {
        for (std::size_t k = 0; k < 768; ++k) {
            const int fileByte = k < original.size() && c.damage != Damage::missing && c.damage != Damage::empty &&
                                         (c.damage != Damage::truncated || k < original.size() / 2)
                                     ? original[k] & 63
                                     : 0;
            ASSERT_EQ(run.dump[64000 + k], fileByte) << "DAC byte " << k;
        }
    }
    if (c.kind == Kind::picture) {
        // Left of the indicators, the upper rows come from the end of the
        // file: zero when it was cut in half.
        const std::size_t kept = c.damage == Damage::truncated ? original.size() / 2 : original.size();
        for (int y = 0; y < 100; ++y) {
            for (int x = 0; x < 200; ++x) {
                const std::size_t at = 1078 + static_cast<std::size_t>(199 - y) * 320 + static_cast<std::size_t>(x);
                ASSERT_EQ(run.dump[static_cast<std::size_t>(y * 320 + x)], at < kept ? original[at] : 0) << x << ", " << y;
            }
        }
    }

    if (!traced) return;
    const std::vector<int> counts = transferCounts(run.trace);
    if (c.kind == Kind::none) {
        // At least every drum in each of its three variants.
        EXPECT_GE(counts.size(), 24u);
    } else {
        const std::vector<int> intact = transferCounts(intactRun().trace);
        if (c.damage == Damage::missing || c.damage == Damage::empty) {
            // Its hits start no transfer at all.
            EXPECT_LT(counts.size(), intact.size());
        } else {
            // Cut in half it plays its half; grown, what waveBuffer holds.
            const int want = c.damage == Damage::truncated ? static_cast<int>(original.size() / 2) - 400 : 33098 - 400;
            EXPECT_EQ(counts.size(), intact.size());
            EXPECT_NE(std::find(counts.begin(), counts.end(), want), counts.end());
        }
        for (int count : counts) EXPECT_LE(count, 33098 - 400);
    }
}

INSTANTIATE_TEST_SUITE_P(EveryKitFile, BadKit, testing::ValuesIn(allCases()), caseName);

}  // namespace
