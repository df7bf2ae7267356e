// A kit made by the real kitgen into a temporary directory, and readers for
// its files, shared by the kit tests.
#pragma once

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/run_binary.h"
#include "tests/support/test_pc.h"

namespace kit {

using Bytes = std::vector<std::uint8_t>;

inline Bytes readBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline int le16(const Bytes& b, std::size_t at) {
    return static_cast<std::int16_t>(b.at(at) | (b.at(at + 1) << 8));
}

inline std::uint32_t le32(const Bytes& b, std::size_t at) {
    return static_cast<std::uint32_t>(b.at(at)) | (static_cast<std::uint32_t>(b.at(at + 1)) << 8) |
           (static_cast<std::uint32_t>(b.at(at + 2)) << 16) | (static_cast<std::uint32_t>(b.at(at + 3)) << 24);
}

inline std::string text(const Bytes& b, std::size_t at, std::size_t n) {
    return std::string(b.begin() + static_cast<long>(at), b.begin() + static_cast<long>(at + n));
}

inline int runKitgen(const std::vector<std::string>& arguments) {
    return testpc::runProgram(KETOBA_KITGEN, arguments).status;
}

// One kit for a whole test program: made once, removed at the end.
struct MadeKit {
    testpc::TempDir dir;
    int status;
    MadeKit() : status(runKitgen({dir.path.string()})) {}
    std::filesystem::path data(const std::string& name) const { return dir.path / "data" / name; }
};

inline const MadeKit& madeKit() {
    static const MadeKit made;
    return made;
}

// A sprite file as the program reads it.
struct SpriteFile {
    int first = 0, second = 0;  // the file header's two dimensions
    int widthBits = 0, height = 0;
    Bytes pixels;
    std::size_t fileBytes = 0;
    int width() const { return widthBits / 8; }
    std::uint8_t at(int x, int y) const { return pixels.at(static_cast<std::size_t>(y * width() + x)); }
};

inline SpriteFile readSprite(const std::filesystem::path& path) {
    Bytes b = readBytes(path);
    SpriteFile s;
    s.fileBytes = b.size();
    if (b.size() < 8) return s;
    s.first = le16(b, 0);
    s.second = le16(b, 2);
    s.widthBits = le16(b, 4);
    s.height = le16(b, 6);
    s.pixels.assign(b.begin() + 8, b.end());
    return s;
}

// Where and how the program draws each sprite file. Marker and highlight:
// the grid's top-left and bottom-right cells, the extremes of where they go.
struct Placement {
    std::string name;
    std::vector<std::pair<int, int>> at;
};

inline const std::vector<Placement>& placements() {
    static const std::vector<Placement> table = [] {
        std::vector<Placement> t;
        for (int n = 1; n <= 4; ++n) t.push_back({"meter0" + std::to_string(n) + ".awd", {{240, 125}}});
        const std::vector<std::pair<int, int>> flashes = {{102, 125}, {130, 70}, {168, 30}, {25, 15},
                                                          {122, 48},  {80, 48},  {58, 70}};
        t.push_back({"pow.awd", flashes});
        t.push_back({"powmask.awd", flashes});
        t.push_back({"demo.awd", {{273, 12}}});
        t.push_back({"demomask.awd", {{273, 12}}});
        for (const char* n : {"play.awd", "stop.awd", "pause.awd"}) t.push_back({n, {{218, 128}}});
        for (const char* n : {"0.awd", "1.awd", "2.awd", "3.awd", "4.awd", "5.awd", "6.awd", "7.awd", "8.awd", "9.awd", "#.awd"})
            t.push_back({n, {{233, 147}, {238, 147}, {243, 147}}});
        for (int n = 1; n <= 4; ++n) t.push_back({"ss0" + std::to_string(n) + ".awd", {{261, 146}}});
        t.push_back({"sel.awd", {{240, 23}, {279, 113}}});
        for (int n = 1; n <= 4; ++n) t.push_back({"sel0" + std::to_string(n) + ".awd", {{239, 19}}});
        t.push_back({"selhit.awd", {{240, 23}, {279, 113}}});
        return t;
    }();
    return table;
}

struct WaveName {
    std::string name;
    int instrument;
};

inline std::vector<WaveName> waveNames() {
    std::vector<WaveName> names;
    const char* stems[] = {"kick", "snare", "hihat", "ohat", "crash", "hitom", "medtom", "lotom"};
    for (int i = 0; i < 8; ++i)
        for (int v = 1; v <= 3; ++v) names.push_back({std::string(stems[i]) + "0" + std::to_string(v) + ".wav", i + 1});
    return names;
}

// The bytes that the player sends to the card: file offsets 111 to L - 289.
inline Bytes playedBytes(const Bytes& wave) {
    if (wave.size() < 400) return {};
    return Bytes(wave.begin() + 111, wave.end() - 288);
}

// Zero crossings a second over a stretch of samples. A crossing counts once
// the signal has gone more than 2 steps to the other side, so that the
// dither's hiss round silence is not counted as pitch.
inline double crossingRate(const Bytes& samples, std::size_t from, std::size_t count) {
    int crossings = 0, side = 0;
    for (std::size_t i = from; i < from + count && i < samples.size(); ++i) {
        int now = samples[i] > 130 ? 1 : samples[i] < 126 ? -1 : 0;
        if (now != 0 && now != side) {
            if (side != 0) ++crossings;
            side = now;
        }
    }
    return crossings * 22050.0 / static_cast<double>(count);
}

// The palette's brightness of an entry, 0..63.
inline double brightness(const Bytes& palette, int index) {
    const std::size_t i = static_cast<std::size_t>(index) * 3;
    return 0.3 * palette.at(i) + 0.59 * palette.at(i + 1) + 0.11 * palette.at(i + 2);
}

// How far apart two entries' colours are: the sum of the component differences.
inline double colourDistance(const Bytes& palette, int a, int b) {
    double sum = 0;
    for (std::size_t k = 0; k < 3; ++k)
        sum += std::abs(palette.at(static_cast<std::size_t>(a) * 3 + k) - palette.at(static_cast<std::size_t>(b) * 3 + k));
    return sum;
}

}  // namespace kit
