// The report's figures for the shape of a stroke, read off signals whose
// answers are known: a sine with an offset, a square wave, a sine in the
// high band, a loud part followed by a quiet one.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>

#include "tests/kit/kit_files.h"

using namespace kit;

namespace {

constexpr double rate = 22050.0;
constexpr double pi = 3.14159265358979323846;

// A wave file as the player reads it: 111 bytes before the first played
// one, 289 silent bytes after the last.
void writeWave(const std::filesystem::path& path, const std::function<double(int)>& steps, int count) {
    Bytes data(67, 128);
    for (int i = 0; i < count; ++i) data.push_back(static_cast<std::uint8_t>(std::lround(128 + steps(i))));
    data.insert(data.end(), 289, 128);
    Bytes b = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0, 1, 0,
               0x22, 0x56, 0, 0, 0x22, 0x56, 0, 0, 1, 0, 8, 0, 'd', 'a', 't', 'a', 0, 0, 0, 0};
    const std::uint32_t size = static_cast<std::uint32_t>(data.size());
    for (int k = 0; k < 4; ++k) b[40 + k] = static_cast<std::uint8_t>(size >> (8 * k));
    for (int k = 0; k < 4; ++k) b[4 + k] = static_cast<std::uint8_t>((size + 36) >> (8 * k));
    b.insert(b.end(), data.begin(), data.end());
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

struct Shape {
    double crest, flat, jump, fall40, mid, high, mean;
};

// The second table of the report, by wave name.
std::map<std::string, Shape> shapesOf(const std::string& report) {
    std::map<std::string, Shape> shapes;
    std::istringstream in(report.substr(report.find("crest")));
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string name;
        Shape s{};
        if (words >> name >> s.crest >> s.flat >> s.jump >> s.fall40 >> s.mid >> s.high >> s.mean) shapes[name] = s;
    }
    return shapes;
}

struct Signal {
    const char* wave;
    std::function<double(int)> steps;
    int count;
    Shape low, high;  // each figure's bounds
};

}  // namespace

TEST(KitReport, ShapesOfKnownSignals) {
    // Square: 35 samples up, 35 down (315 Hz). Its odd harmonics k carry
    // power as 1 / sin^2(pi k / 70): 9.1 dB of it from 0.5 to 2 kHz (k = 3, 5),
    // 11.7 dB above (k >= 7).
    const std::vector<Signal> signals = {
        // 1 kHz, 64 steps, 8 steps up: crest 72 / sqrt(64^2/2 + 8^2) = 3.9 dB,
        // the top 3 steps held for 9.8 % of the time, on one side only;
        // steps of 2 * 64 * sin(pi * 1000 / 22050) = 18.2.
        {"kick01.wav", [](int i) { return 8 + 64 * std::sin(2 * pi * 1000 * i / rate); }, 11025,
         {3.7, 7.5, 17, 0.48, -0.3, -200, 7.95}, {4.1, 12.5, 20, 0.52, 0.1, -25, 8.05}},
        {"kick02.wav", [](int i) { return (i / 35) % 2 ? -60.0 : 60.0; }, 11025,
         {-0.1, 99.9, 120, 0.48, -10.1, -12.7, -0.6}, {0.1, 100.1, 120, 0.52, -8.1, -10.7, 0.6}},
        {"kick03.wav", [](int i) { return 90 * std::sin(2 * pi * 5000 * i / rate); }, 11025,
         {2.9, 0, 0, 0.48, -200, -0.1, -0.05}, {3.2, 100, 200, 0.52, -25, 0.1, 0.05}},
        // 0.2 s at 100 steps, then 0.3 s 30 dB under it: 20 dB down at 0.2 s, 40 at 0.5.
        {"snare01.wav", [](int i) { return (i < 4410 ? 100 : 3.2) * std::sin(2 * pi * 441 * i / rate); }, 11025,
         {2.9, 0, 0, 0.48, -100, -200, -0.05}, {3.2, 100, 200, 0.52, 0, 0, 0.05}},
    };
    testpc::TempDir dir;
    std::filesystem::create_directories(dir.path / "data");
    for (const WaveName& w : waveNames()) writeWave(dir.path / "data" / w.name, [](int) { return 0.0; }, 4410);
    for (const Signal& s : signals) writeWave(dir.path / "data" / s.wave, s.steps, s.count);
    auto run = testpc::runProgram(KETOBA_KITGEN, {"--report", dir.path.string()});
    ASSERT_EQ(run.status, 0) << run.err;
    const auto shapes = shapesOf(run.out);
    for (const Signal& s : signals) {
        SCOPED_TRACE(s.wave);
        ASSERT_TRUE(shapes.count(s.wave)) << run.out;
        const Shape& got = shapes.at(s.wave);
        const double Shape::*figures[] = {&Shape::crest, &Shape::flat, &Shape::jump, &Shape::fall40,
                                          &Shape::mid, &Shape::high, &Shape::mean};
        const char* names[] = {"crest", "flat", "jump", "fall40", "0.5-2kHz", ">2kHz", "mean"};
        for (std::size_t k = 0; k < 7; ++k) {
            EXPECT_GE(got.*figures[k], s.low.*figures[k]) << names[k];
            EXPECT_LE(got.*figures[k], s.high.*figures[k]) << names[k];
        }
    }
    // The quiet part keeps the level within 40 dB, not within 20: in the
    // first table its fall20 is the end of the loud part.
    std::istringstream line(run.out.substr(run.out.find("snare01.wav")));
    std::string word;
    for (int k = 0; k <= 10; ++k) line >> word;
    EXPECT_NEAR(std::stod(word), 0.215, 0.015);
}
