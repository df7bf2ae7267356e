// The 24 drum sounds: the WAV header, the lengths the player can take, the
// silence where it skips, levels, and what makes each drum that drum.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "tests/kit/kit_files.h"

using namespace kit;

TEST(KitWaves, HaveTheStandardHeaderOfEightBitMonoAt22050) {
    ASSERT_EQ(madeKit().status, 0);
    for (const WaveName& w : waveNames()) {
        SCOPED_TRACE(w.name);
        Bytes b = readBytes(madeKit().data(w.name));
        ASSERT_GE(b.size(), 44u);
        EXPECT_EQ(text(b, 0, 4), "RIFF");
        EXPECT_EQ(le32(b, 4), b.size() - 8);
        EXPECT_EQ(text(b, 8, 4), "WAVE");
        EXPECT_EQ(text(b, 12, 4), "fmt ");
        EXPECT_EQ(le32(b, 16), 16u);
        EXPECT_EQ(le16(b, 20), 1);  // PCM
        EXPECT_EQ(le16(b, 22), 1);  // mono
        EXPECT_EQ(le32(b, 24), 22050u);
        EXPECT_EQ(le32(b, 28), 22050u);
        EXPECT_EQ(le16(b, 32), 1);
        EXPECT_EQ(le16(b, 34), 8);
        EXPECT_EQ(text(b, 36, 4), "data");
        EXPECT_EQ(le32(b, 40), b.size() - 44);
    }
}

TEST(KitWaves, LengthsFitWhatThePlayerReadsAndPlays) {
    for (const WaveName& w : waveNames()) {
        const std::size_t length = readBytes(madeKit().data(w.name)).size();
        // Below 400 the transfer count is negative; above 33098 the played
        // region runs past the end of the 32767-byte buffer filled from offset 43.
        EXPECT_GE(length, 400u) << w.name;
        EXPECT_LE(length, 33098u) << w.name;
    }
}

TEST(KitWaves, AreSilentWhereThePlayerSkipsAndStartAndEndQuietly) {
    for (const WaveName& w : waveNames()) {
        SCOPED_TRACE(w.name);
        Bytes b = readBytes(madeKit().data(w.name));
        ASSERT_GE(b.size(), 400u);
        for (std::size_t i = 44; i <= 111; ++i) ASSERT_EQ(b[i], 128) << "offset " << i;
        for (std::size_t i = b.size() - 289; i < b.size(); ++i) ASSERT_EQ(b[i], 128) << "offset " << i;
        // No step at either end of what is played: it rises from silence and
        // has died away well before the player stops.
        Bytes played = playedBytes(b);
        for (std::size_t i = 0; i < 3; ++i) EXPECT_LE(std::abs(played[i] - 128), 40) << "played byte " << i;
        for (std::size_t i = played.size() - 220; i < played.size(); ++i)
            EXPECT_LE(std::abs(played[i] - 128), 2) << "played byte " << i << " of " << played.size();
    }
}

TEST(KitWaves, PeakNearFullScaleWithoutClipping) {
    for (const WaveName& w : waveNames()) {
        Bytes played = playedBytes(readBytes(madeKit().data(w.name)));
        auto [low, high] = std::minmax_element(played.begin(), played.end());
        EXPECT_GE(std::max(128 - *low, *high - 128), 110) << w.name;
        EXPECT_GE(*low, 3) << w.name;
        EXPECT_LE(*high, 253) << w.name;
        // Clipped sound sits on its peak for a run of samples.
        int atPeak = static_cast<int>(std::count(played.begin(), played.end(), *high)) +
                     static_cast<int>(std::count(played.begin(), played.end(), *low));
        EXPECT_LE(atPeak, 40) << w.name;
    }
}

TEST(KitWaves, AllHaveOneLength) {
    // A hit reads its file over the buffer that the card still plays the last
    // sound from; beyond the end of a shorter file the buffer holds zero
    // bytes, which the card would play as a full-scale click.
    const std::size_t first = readBytes(madeKit().data(waveNames()[0].name)).size();
    for (const WaveName& w : waveNames()) EXPECT_EQ(readBytes(madeKit().data(w.name)).size(), first) << w.name;
}

// Sounding length, pitch (zero crossings in the first 0.2 s) and how soon it falls
// 20 dB: three variants of one drum must differ clearly in one of them.
struct Character {
    double seconds, crossings, fall;
};

static Character character(const Bytes& played) {
    std::size_t last = played.size();
    while (last > 0 && std::abs(played[last - 1] - 128) <= 2) --last;
    Character c{last / 22050.0, crossingRate(played, 0, 4096), 0};
    std::vector<double> rms;
    for (std::size_t i = 0; i + 220 <= played.size(); i += 220) {
        double sum = 0;
        for (std::size_t k = i; k < i + 220; ++k) sum += (played[k] - 128.0) * (played[k] - 128.0);
        rms.push_back(std::sqrt(sum / 220));
    }
    const double top = *std::max_element(rms.begin(), rms.end());
    for (std::size_t i = rms.size(); i-- > 0;)
        if (rms[i] >= top / 10) {
            c.fall = i * 220 / 22050.0;
            break;
        }
    return c;
}

TEST(KitWaves, ThreeVariantsOfEachDrumDifferClearly) {
    auto names = waveNames();
    for (std::size_t d = 0; d < names.size(); d += 3)
        for (std::size_t a = d; a < d + 3; ++a)
            for (std::size_t b = a + 1; b < d + 3; ++b) {
                Character x = character(playedBytes(readBytes(madeKit().data(names[a].name))));
                Character y = character(playedBytes(readBytes(madeKit().data(names[b].name))));
                auto apart = [](double p, double q) { return std::abs(p - q) / std::max(p, q); };
                double most = std::max({apart(x.seconds, y.seconds), apart(x.crossings, y.crossings), apart(x.fall, y.fall)});
                EXPECT_GE(most, 0.15) << names[a].name << " and " << names[b].name;
            }
}

static Character drum(const std::string& name) { return character(playedBytes(readBytes(madeKit().data(name)))); }

TEST(KitWaves, TomsAreTunedHighMiddleLowInEveryVariant) {
    for (int v = 1; v <= 3; ++v) {
        const std::string n = "0" + std::to_string(v) + ".wav";
        EXPECT_GT(drum("hitom" + n).crossings, drum("medtom" + n).crossings * 1.15) << "variant " << v;
        EXPECT_GT(drum("medtom" + n).crossings, drum("lotom" + n).crossings * 1.15) << "variant " << v;
    }
}

TEST(KitWaves, EachDrumHasItsOwnRangeAndLength) {
    for (int v = 1; v <= 3; ++v) {
        const std::string n = "0" + std::to_string(v) + ".wav";
        // Kicks and toms are low notes; snares, hats and crashes are noise high up.
        EXPECT_LT(drum("kick" + n).crossings, 400) << v;
        EXPECT_LT(drum("lotom" + n).crossings, 600) << v;
        for (const char* bright : {"hihat", "ohat", "crash"}) EXPECT_GT(drum(bright + n).crossings, 5000) << bright << v;
        EXPECT_GT(drum("snare" + n).crossings, 2000) << v;
        // The closed hat is short, the open one rings, the crash rings longest.
        EXPECT_LT(drum("hihat" + n).seconds, 0.25) << v;
        EXPECT_GT(drum("ohat" + n).fall, 2 * drum("hihat" + n).fall) << v;
        EXPECT_GT(drum("crash" + n).seconds, 1.0) << v;
        EXPECT_GT(drum("crash" + n).fall, 0.4) << v;
    }
}

TEST(KitWaves, KickPitchFallsAfterTheBeater) {
    for (int v = 1; v <= 3; ++v) {
        Bytes played = playedBytes(readBytes(madeKit().data("kick0" + std::to_string(v) + ".wav")));
        // The first 30 ms swing faster than the note that follows.
        EXPECT_GT(crossingRate(played, 0, 660), 1.4 * crossingRate(played, 2205, 2205)) << v;
    }
}
