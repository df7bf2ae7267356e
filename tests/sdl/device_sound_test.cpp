// What the sound device is handed is what the card played: the window host
// against SDL's disk driver, which writes the device's stream to a file,
// while the program plays live hits and its song. The card's own recording
// and the device's stream must have the same shape, a few milliseconds apart.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/sdl/xvfb_display.h"
#include "tests/support/run_binary.h"
#include "tests/support/test_pc.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::uint32_t le32(const std::string& bytes, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<std::uint8_t>(bytes[at + static_cast<std::size_t>(i)]);
    return v;
}

// The 8-bit samples of a WAV file's data chunk, centred on zero.
std::vector<double> wavSamples(const std::string& file) {
    std::vector<double> out;
    for (std::size_t at = 12; at + 8 <= file.size();) {
        const std::uint32_t size = le32(file, at + 4);
        if (file.compare(at, 4, "data") == 0) {
            for (std::size_t i = at + 8; i < std::min<std::size_t>(at + 8 + size, file.size()); ++i) {
                out.push_back(static_cast<std::uint8_t>(file[i]) - 128.0);
            }
            break;
        }
        at += 8 + size + (size & 1);
    }
    return out;
}

std::vector<double> s16Samples(const std::string& raw) {
    std::vector<double> out(raw.size() / 2);
    for (std::size_t i = 0; i < out.size(); ++i) {
        std::int16_t v = 0;
        std::memcpy(&v, raw.data() + 2 * i, 2);
        out[i] = v;
    }
    return out;
}

// Loudness in 5 ms bins.
std::vector<double> envelope(const std::vector<double>& samples, double rate) {
    const auto bins = static_cast<std::size_t>(samples.size() / rate * 200);
    std::vector<double> out(bins, 0.0);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const auto bin = static_cast<std::size_t>(i / rate * 200);
        if (bin < bins) out[bin] += std::abs(samples[i]);
    }
    return out;
}

// The best correlation of the two envelopes, `b` shifted by up to `range`
// bins either way, and the shift that gives it.
double bestCorrelation(const std::vector<double>& a, const std::vector<double>& b, int range, int& shift) {
    double best = -1;
    for (int s = -range; s <= range; ++s) {
        double ab = 0, aa = 0, bb = 0;
        for (std::size_t i = 0; i < a.size(); ++i) {
            const std::int64_t j = static_cast<std::int64_t>(i) + s;
            if (j < 0 || j >= static_cast<std::int64_t>(b.size())) continue;
            ab += a[i] * b[static_cast<std::size_t>(j)];
            aa += a[i] * a[i];
            bb += b[static_cast<std::size_t>(j)] * b[static_cast<std::size_t>(j)];
        }
        const double c = aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0;
        if (c > best) {
            best = c;
            shift = s;
        }
    }
    return best;
}

TEST(DeviceSound, TheDeviceIsHandedWhatTheCardPlayed) {
    sdltest::XvfbDisplay x;
    if (!x.start()) GTEST_SKIP() << x.problem;
    testpc::TempDir temp;
    const std::string kit = testpc::makeKit(temp.path.string());
    ASSERT_FALSE(kit.empty()) << "kitgen made no kit";
    // Live hits, then the song at the start-up tempo; Esc while it plays, and
    // a key that hurries the fade.
    std::ofstream(fs::path(kit) / "hits.txt") << "20 key 1\n26 key 2\n30 key 5\n34 key space\n90 key esc\n91 key enter\n";
    const fs::path device = temp.path / "device.raw";
    const fs::path card = temp.path / "card.wav";

    sdltest::Child ketoba;
    ASSERT_TRUE(ketoba.start(KETOBA_BINARY,
                             {"--dir", kit, "--script", kit + "/hits.txt", "--max-ticks", "2000", "--record-audio", card.string()},
                             sdltest::environmentWith({"DISPLAY=" + x.display, "SDL_AUDIODRIVER=disk",
                                                       "SDL_DISKAUDIOFILE=" + device.string()},
                                                      {"WAYLAND_DISPLAY"}),
                             true));
    const std::string output = ketoba.output();
    const std::optional<int> status = ketoba.wait(60s);
    ASSERT_TRUE(status.has_value());
    ASSERT_EQ(*status, 0) << output;
    ASSERT_EQ(output.find("no sound device"), std::string::npos) << output;

    const std::vector<double> played = wavSamples(sdltest::readAll(card));
    const std::vector<double> handed = s16Samples(sdltest::readAll(device));
    ASSERT_GT(played.size(), 40000u) << "the card's recording is too short";
    ASSERT_GT(handed.size(), 80000u) << "the device was handed too little";
    // SDL's disk driver takes 256 frames at 51200 Hz, as the dummy driver
    // does, but keeps its pace by sleeping whole milliseconds: the frames
    // of a second of wall time are some per cent fewer, and the host
    // follows that rate.
    const std::vector<double> a = envelope(played, 1e9 / 45000);
    double correlation = -1;
    double rate = 0;
    int shift = 0;
    for (double r = 51200 * 0.90; r <= 51200 * 1.05; r += 51200 * 0.0025) {
        int s = 0;
        const double c = bestCorrelation(a, envelope(handed, r), 80, s);
        if (c > correlation) {
            correlation = c;
            rate = r;
            shift = s;
        }
    }
    EXPECT_GT(correlation, 0.9) << "shift " << shift * 5 << " ms, at " << rate << " Hz";
    // The device's stream starts when it opened, a little after the
    // machine's time 0, and plays the card a few milliseconds behind.
    EXPECT_LT(std::abs(shift * 5), 300) << "correlation " << correlation;
}

}  // namespace
