// What an import keeps of a recording: the strokes' and the drums' levels
// under one gain, the attack from its first sample, no offset; and which
// file each stroke's name goes to.
#include <gtest/gtest.h>

#include <numeric>

#include "tests/kit/kit_files.h"
#include "tests/kit/sound_fixtures.h"

using namespace kit;

namespace {

struct Imported {
    testpc::TempDir dir;
    std::filesystem::path source = dir.path / "mine", out = dir.path / "kit";
    testpc::ProgramRun run;
    explicit Imported(const std::function<void(const std::filesystem::path&)>& make) {
        std::filesystem::create_directories(source);
        make(source);
        run = testpc::runProgram(KETOBA_KITGEN, {"--samples", source.string(), out.string()});
    }
    std::filesystem::path data(const std::string& name) const { return out / "data" / name; }
};

}  // namespace

TEST(RecordedImport, OneGainKeepsTheStrokesAndTheDrumsAsRecorded) {
    // A kick's three takes at -10.5, -9.2 and -8.0 dBFS, a snare at -6 and
    // a hat 10 dB under it.
    Imported kit([](const std::filesystem::path& s) {
        writeDrum(s / "kick01.wav", std::pow(10, -10.5 / 20));
        writeDrum(s / "kick-medium.wav", std::pow(10, -9.2 / 20));
        writeDrum(s / "KICK03.wav", std::pow(10, -8.0 / 20));
        writeDrum(s / "snare-hard.wav", std::pow(10, -6.0 / 20));
        writeDrum(s / "hihat03.wav", std::pow(10, -16.0 / 20));
    });
    ASSERT_EQ(kit.run.status, 0) << kit.run.err;
    const double snare = peakSteps(kit.data("snare02.wav"));
    EXPECT_NEAR(snare, 122, 2) << "the loudest at the kit's peak";
    const struct {
        const char* wave;
        double underSnare;
    } levels[] = {{"kick01.wav", 4.5}, {"kick02.wav", 3.2}, {"kick03.wav", 2.0}, {"hihat03.wav", 10.0}};
    for (const auto& l : levels) EXPECT_NEAR(dB(snare / peakSteps(kit.data(l.wave))), l.underSnare, 0.25) << l.wave;
}

TEST(RecordedImport, TheOffsetGoesAndTheAttackStaysWhole) {
    // A hard snare that starts at its peak, and a long crash 0.1 above zero.
    struct Case {
        int rate;
        int lowestFirst;  // steps the first played samples reach at least
    };
    for (const Case c : {Case{22050, 120}, Case{44100, 110}}) {
        SCOPED_TRACE(c.rate);
        Imported kit([&c](const std::filesystem::path& s) {
            writeSound(s / "snare03.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, c.rate, 1, c.rate / 4, [&c](long i, int) {
                return -0.9 * std::cos(2 * pi * 200 * i / c.rate) * std::exp(-i / (0.05 * c.rate));
            });
            std::uint32_t seed = 99;
            writeSound(s / "crash02.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, c.rate, 1, 3 * c.rate, [&seed, &c](long i, int) {
                seed = seed * 1664525u + 1013904223u;
                return 0.1 + 0.4 * ((seed >> 8) / 8388608.0 - 1.0) * std::exp(-i / (1.5 * c.rate));
            });
        });
        ASSERT_EQ(kit.run.status, 0) << kit.run.err;
        // Sample 0 was the peak: the wave's first sound is it, not a fade.
        const std::vector<int> snare = playedSteps(kit.data("snare02.wav"));
        const int first = *std::min_element(snare.begin() + 1, snare.begin() + 4);
        EXPECT_LE(first, -c.lowestFirst) << "played samples " << snare[1] << " " << snare[2] << " " << snare[3];
        EXPECT_EQ(snare[0], 0) << "the silent lead-in before it";
        // The offset is gone: the crash swings round silence, and its cut
        // ends there without a step.
        const std::vector<int> crash = playedSteps(kit.data("crash02.wav"));
        ASSERT_GT(crash.size(), 32000u);
        const double mean = std::accumulate(crash.begin(), crash.begin() + 22050, 0.0) / 22050;
        EXPECT_NEAR(mean, 0, 1.0);
        std::size_t end = crash.size();
        while (end > 0 && crash[end - 1] == 0) --end;
        EXPECT_GT(end, 32000u) << "cut, not faded out early";
        for (std::size_t i = end - 20; i < end; ++i) EXPECT_LE(std::abs(crash[i]), 2) << "sample " << i;
    }
}

TEST(RecordedImport, ASoundUnderAMillisecondIsRefusedWithItsName) {
    for (long frames : {1L, 10L, 21L}) {
        SCOPED_TRACE(frames);
        Imported kit([frames](const std::filesystem::path& s) {
            writeDrum(s / "kick01.wav", 0.5);
            writeSound(s / "ohat02.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 22050, 1, frames, [](long, int) { return 0.7; });
        });
        EXPECT_EQ(kit.run.status, 1);
        EXPECT_NE(kit.run.err.find((kit.source / "ohat02.wav").string() + ": its sound lasts " + std::to_string(frames) +
                                   (frames == 1 ? " sample" : " samples") + " at 22050 Hz, under a millisecond"),
                  std::string::npos)
            << kit.run.err;
        EXPECT_FALSE(std::filesystem::exists(kit.out));
    }
}

TEST(RecordedImport, EachStrokesNameGoesToTheFileThatPlaysIt) {
    // The program plays snare03.wav as the snare's variant 2 and snare02.wav
    // as its variant 3; every other drum's files go in order.
    const struct {
        const char* given;
        const char* wave;
    } names[] = {{"snare01", "snare01.wav"},      {"Snare-Soft", "snare01.wav"}, {"snare02", "snare03.wav"},
                 {"snare-medium", "snare03.wav"}, {"snare03", "snare02.wav"},    {"SNARE-HARD", "snare02.wav"},
                 {"kick-soft", "kick01.wav"},     {"kick-medium", "kick02.wav"}, {"kick-hard", "kick03.wav"},
                 {"lotom02", "lotom02.wav"},      {"ohat-hard", "ohat03.wav"}};
    for (const auto& n : names) {
        SCOPED_TRACE(n.given);
        Imported kit([&n](const std::filesystem::path& s) { writeDrum(s / (std::string(n.given) + ".flac"), 0.5); });
        ASSERT_EQ(kit.run.status, 0) << kit.run.err;
        EXPECT_NE(kit.run.out.find(std::string(n.wave) + " ("), std::string::npos) << kit.run.out;
        EXPECT_NEAR(peakSteps(kit.data(n.wave)), 122, 3);
        int imported = 0;
        for (const WaveName& w : waveNames()) imported += readBytes(kit.data(w.name)) != readBytes(madeKit().data(w.name));
        EXPECT_EQ(imported, 1);
    }
    // A kit's own data/ is taken file for file: there snare02.wav is the
    // hard stroke already.
    testpc::TempDir copy;
    const std::filesystem::path made = copy.path / "made", again = copy.path / "again";
    ASSERT_EQ(runKitgen({made.string()}), 0);
    ASSERT_EQ(runKitgen({"--samples", (made / "data").string(), again.string()}), 0);
    for (const WaveName& w : waveNames())
        EXPECT_NEAR(peakSteps(again / "data" / w.name), peakSteps(made / "data" / w.name), 1) << w.name;
    // Two names for one stroke are one too many.
    Imported both([](const std::filesystem::path& s) {
        writeDrum(s / "snare02.wav", 0.5);
        writeDrum(s / "snare-medium.wav", 0.5);
    });
    EXPECT_EQ(both.run.status, 1);
    EXPECT_NE(both.run.err.find("a second file for the medium snare (snare03.wav) beside "), std::string::npos) << both.run.err;
}
