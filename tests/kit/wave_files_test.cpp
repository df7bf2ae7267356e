// The 24 drum sounds: the WAV header, the lengths the player can take, the
// silence where it skips, levels, and what makes each drum that drum.
// Variant 1 of a drum is a soft stroke, 2 a medium one, 3 a hard one.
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
        // No step at either end of what is played: it rises from silence,
        // and it is faded only once it has died away, so the last 50 ms
        // before the silence hold no more than the dither's hiss.
        Bytes played = playedBytes(b);
        for (std::size_t i = 0; i < 3; ++i) EXPECT_LE(std::abs(played[i] - 128), 40) << "played byte " << i;
        std::size_t end = played.size();
        while (end > 0 && played[end - 1] == 128) --end;
        ASSERT_GT(end, 1103u);
        for (std::size_t i = end - 1103; i < end; ++i) EXPECT_LE(std::abs(played[i] - 128), 3) << "played byte " << i;
    }
}

// RMS in steps over a stretch of played bytes.
static double rmsOf(const Bytes& played, std::size_t from, std::size_t count) {
    double sum = 0;
    for (std::size_t i = from; i < from + count; ++i) sum += (played.at(i) - 128.0) * (played.at(i) - 128.0);
    return std::sqrt(sum / static_cast<double>(count));
}

static double dB(double ratio) { return 20 * std::log10(ratio); }

// The files of one drum by the program's variant number: soft, medium, hard.
static std::vector<Bytes> strokes(const std::string& drum) {
    std::vector<std::string> files = {drum + "01.wav", drum + "02.wav", drum + "03.wav"};
    if (drum == "snare") std::swap(files[1], files[2]);  // variant 2 is "snare03.wav"
    std::vector<Bytes> out;
    for (const std::string& f : files) out.push_back(playedBytes(readBytes(madeKit().data(f))));
    return out;
}

// The period of the strongest note from 30 to 230 ms, by autocorrelation, in Hz.
static double noteOf(const Bytes& played) {
    const std::size_t from = 661, count = 4410;
    double best = 0;
    std::size_t bestLag = 0;
    for (std::size_t lag = 22; lag <= 735; ++lag) {
        double sum = 0;
        for (std::size_t i = from; i < from + count; ++i) sum += (played.at(i) - 128.0) * (played.at(i + lag) - 128.0);
        if (sum > best) best = sum, bestLag = lag;
    }
    return bestLag ? 22050.0 / bestLag : 0;
}

static const char* const allDrums[] = {"kick", "snare", "hihat", "ohat", "crash", "hitom", "medtom", "lotom"};

TEST(KitWaves, HardStrokesPeakNearFullScaleWithoutClipping) {
    for (const WaveName& w : waveNames()) {
        Bytes played = playedBytes(readBytes(madeKit().data(w.name)));
        auto [low, high] = std::minmax_element(played.begin(), played.end());
        EXPECT_GE(*low, 3) << w.name;
        EXPECT_LE(*high, 253) << w.name;
        // Clipped sound sits on its peak for a run of samples.
        int atPeak = static_cast<int>(std::count(played.begin(), played.end(), *high)) +
                     static_cast<int>(std::count(played.begin(), played.end(), *low));
        EXPECT_LE(atPeak, 40) << w.name;
    }
    for (const char* drum : {"kick", "snare", "hitom", "medtom", "lotom"}) {
        Bytes hard = strokes(drum)[2];
        auto [low, high] = std::minmax_element(hard.begin(), hard.end());
        EXPECT_GE(std::max(128 - *low, *high - 128), 110) << drum;
    }
}

TEST(KitWaves, ThreeVariantsAreSoftMediumAndHardStrokesOfOneDrum) {
    for (const char* drum : allDrums) {
        SCOPED_TRACE(drum);
        std::vector<Bytes> v = strokes(drum);
        const bool tonal = std::string(drum) == "kick" || std::string(drum).find("tom") != std::string::npos;
        double level[3], pitch[3], fall[3] = {0, 0, 0};
        for (int k = 0; k < 3; ++k) {
            const Bytes& b = v[static_cast<std::size_t>(k)];
            level[k] = rmsOf(b, 0, 1103);
            pitch[k] = tonal ? noteOf(b) : crossingRate(b, 0, 2205);
            // The last 20 ms window still within 20 dB of the loudest.
            std::vector<double> rms;
            for (std::size_t i = 0; i + 441 <= b.size(); i += 110) rms.push_back(rmsOf(b, i, 441));
            const double top = *std::max_element(rms.begin(), rms.end());
            for (std::size_t i = rms.size(); i-- > 0;)
                if (rms[i] >= top / 10) {
                    fall[k] = (i * 110 + 441) / 22050.0;
                    break;
                }
        }
        // Louder with each stroke, by at most 6 dB in all.
        EXPECT_GT(dB(level[1] / level[0]), 0.8);
        EXPECT_GT(dB(level[2] / level[1]), 0.8);
        EXPECT_LE(dB(level[2] / level[0]), 6.0);
        for (int k = 1; k < 3; ++k) {
            // The same decay within 10 %, the same note within a semitone
            // (for the noisy drums: the same band, by zero crossings).
            EXPECT_LE(std::abs(fall[k] - fall[0]) / fall[0], 0.10) << "variant " << k + 1;
            EXPECT_LE(std::abs(std::log2(pitch[k] / pitch[0])) * 12, tonal ? 1.0 : 2.5) << "variant " << k + 1;
        }
    }
}

TEST(KitWaves, AllHaveOneLength) {
    // A hit reads its file over the buffer that the card still plays the last
    // sound from; beyond the end of a shorter file the buffer holds zero
    // bytes, which the card would play as a full-scale click.
    const std::size_t first = readBytes(madeKit().data(waveNames()[0].name)).size();
    for (const WaveName& w : waveNames()) EXPECT_EQ(readBytes(madeKit().data(w.name)).size(), first) << w.name;
}

// Sounding length, pitch (zero crossings in the first 0.2 s) and how soon it
// falls 20 dB.
struct Character {
    double seconds, crossings, fall;
};

static Character character(const Bytes& played) {
    std::size_t last = played.size();
    while (last > 0 && std::abs(played[last - 1] - 128) <= 2) --last;
    Character c{last / 22050.0, crossingRate(played, 0, 4096), 0};
    std::vector<double> rms;
    for (std::size_t i = 0; i + 220 <= played.size(); i += 220) rms.push_back(rmsOf(played, i, 220));
    const double top = *std::max_element(rms.begin(), rms.end());
    for (std::size_t i = rms.size(); i-- > 0;)
        if (rms[i] >= top / 10) {
            c.fall = i * 220 / 22050.0;
            break;
        }
    return c;
}

static Character drum(const std::string& name) { return character(playedBytes(readBytes(madeKit().data(name)))); }

TEST(KitWaves, TomsAreTunedHighMiddleLowInEveryVariant) {
    for (int v = 1; v <= 3; ++v) {
        const std::string n = "0" + std::to_string(v) + ".wav";
        const double high = noteOf(strokes("hitom")[static_cast<std::size_t>(v - 1)]);
        const double middle = noteOf(strokes("medtom")[static_cast<std::size_t>(v - 1)]);
        const double low = noteOf(strokes("lotom")[static_cast<std::size_t>(v - 1)]);
        EXPECT_GT(high, middle * 1.15) << "variant " << v;
        EXPECT_GT(middle, low * 1.15) << "variant " << v;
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

TEST(KitWaves, HatsSitFourToSixDecibelsUnderTheSnare) {
    std::vector<Bytes> snare = strokes("snare"), hat = strokes("hihat");
    for (std::size_t k = 0; k < 3; ++k) {
        // The first 50 ms: how loud each strikes.
        double under = dB(rmsOf(snare[k], 0, 1103) / rmsOf(hat[k], 0, 1103));
        EXPECT_GE(under, 4.0) << "variant " << k + 1;
        EXPECT_LE(under, 6.0) << "variant " << k + 1;
    }
}

TEST(KitWaves, ShortDrumsHaveDiedAwayWhenTheNextStartUpStepCutsThem) {
    // At the start-up tempo a step lasts 6 ticks of 54.9 ms: 330 ms, 7263 samples.
    for (const char* drum : {"kick", "snare", "hihat", "hitom", "medtom", "lotom"})
        for (std::size_t k = 0; k < 3; ++k) {
            Bytes played = strokes(drum)[k];
            int most = 0;
            for (std::size_t i = 7263; i < played.size(); ++i) most = std::max(most, std::abs(played[i] - 128));
            EXPECT_LE(most, 6) << drum << " variant " << k + 1;
        }
}

TEST(KitWaves, QuietTailsAreDitheredNotRounded) {
    // Rounded, a tail under half a step reads as pure silence, and one of a
    // few steps as a staircase that follows the sine.
    for (const char* drum : {"kick", "lotom"}) {
        Bytes played = strokes(drum)[2];
        std::size_t end = played.size();
        while (end > 0 && played[end - 1] == 128) --end;
        int off = 0;
        for (std::size_t i = end - 2205; i < end; ++i) off += played[i] != 128;  // the last 100 ms
        EXPECT_GT(off, 2205 / 3) << drum;
    }
}
