// kitgen --samples SRC OUT: a kit from the user's own sound files. The test
// writes its sound files with libsndfile in the formats users bring.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>

#include "tests/kit/kit_files.h"
#include "tests/kit/sound_fixtures.h"

using namespace kit;

namespace {

struct Import {
    testpc::TempDir dir;
    std::filesystem::path source = dir.path / "mine", out = dir.path / "kit";
    testpc::ProgramRun run;
    std::map<std::string, double> peak;  // each wave's source at its peak, mixed to mono

    // `at`, with its peak kept for `wave`.
    std::function<double(long, int)> measured(const std::string& wave, int channels, std::function<double(long, int)> at) {
        return [this, wave, channels, at](long i, int c) {
            const double v = at(i, c);
            double mono = v;
            if (channels == 2) mono = c == 0 ? (v + at(i, 1)) / 2 : mono;
            if (c == 0) peak[wave] = std::max(peak[wave], std::abs(mono));
            return v;
        };
    }

    Import() {
        std::filesystem::create_directories(source);
        // A stereo 44.1 kHz 24-bit kick, the two sides a little apart.
        writeSound(source / "Kick01.WAV", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 44100, 2, 22050, measured("kick01.wav", 2, [](long i, int c) {
            double t = i / 44100.0;
            return 0.8 * std::sin(2 * pi * 60 * t) * std::exp(-t / 0.08) * (c ? 0.7 : 1.0);
        }));
        // A FLAC snare at 48 kHz: a noise burst. Its medium stroke is the
        // file the program plays as the snare's variant 2.
        std::uint32_t seed = 12345;
        writeSound(source / "snare02.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 48000, 1, 14400, measured("snare03.wav", 1, [&seed](long i, int) {
            seed = seed * 1664525u + 1013904223u;
            return ((seed >> 8) / 8388608.0 - 1.0) * 0.5 * std::exp(-i / 48000.0 / 0.05);
        }));
        // 400 samples: shorter than anything the kit has.
        writeSound(source / "hihat01.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 22050, 1, 400,
                   measured("hihat01.wav", 1, [](long i, int) { return 0.5 * std::sin(2 * pi * 5000 * i / 22050.0); }));
        // 10 s: far longer than the player takes.
        writeSound(source / "crash01.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 44100, 1, 441000,
                   measured("crash01.wav", 1, [](long i, int) { return 0.3 * std::sin(2 * pi * 3000 * i / 44100.0); }));
        // A 1 kHz sine at 32 kHz after a quarter of a second of silence.
        writeSound(source / "hitom01.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 32000, 1, 24000, measured("hitom01.wav", 1, [](long i, int) {
            return i < 8000 ? 0.0 : 0.25 * std::sin(2 * pi * 1000 * (i - 8000) / 32000.0);
        }));
        { std::ofstream(source / "notes.txt") << "not a sound, and not named like one"; }
        run = testpc::runProgram(KETOBA_KITGEN, {"--samples", source.string(), out.string()});
    }
    std::filesystem::path data(const std::string& name) const { return out / "data" / name; }
};

const Import& imported() {
    static const Import made;
    return made;
}

const std::vector<std::string> ownWaves = {"kick01.wav", "snare03.wav", "hihat01.wav", "crash01.wav", "hitom01.wav"};

// The played bytes up to where the sound falls silent for good.
Bytes sounding(const Bytes& played) {
    std::size_t end = played.size();
    while (end > 0 && played[end - 1] == 128) --end;
    return Bytes(played.begin(), played.begin() + static_cast<long>(end));
}

}  // namespace

TEST(SampleImport, WritesTheWholeKitAndSaysWhereEachWaveCameFrom) {
    const Import& kit = imported();
    ASSERT_EQ(kit.run.status, 0) << kit.run.err;
    EXPECT_EQ(kit.run.err, "");
    for (const char* name : {"ketoba.bmp", "ketoba.pal", "pow.awd", "sel.awd"})
        EXPECT_EQ(readBytes(kit.data(name)), readBytes(madeKit().data(name))) << name;
    EXPECT_EQ(readBytes(kit.out / "demo.txt"), readBytes(madeKit().dir.path / "demo.txt"));
    for (const WaveName& w : waveNames()) {
        const bool own = std::find(ownWaves.begin(), ownWaves.end(), w.name) != ownWaves.end();
        EXPECT_NE(kit.run.out.find(w.name + (own ? " (" : ": none in ")), std::string::npos) << w.name;
        if (!own) {
            EXPECT_EQ(readBytes(kit.data(w.name)), readBytes(madeKit().data(w.name))) << w.name;
        }
    }
    EXPECT_NE(kit.run.out.find("snare03.wav (medium snare): from " + (kit.source / "snare02.flac").string() + "\n"),
              std::string::npos)
        << kit.run.out;
    EXPECT_NE(kit.run.out.find("crash01.wav (soft crash): from " + (kit.source / "crash01.wav").string() + ", 10.00 s cut to"),
              std::string::npos)
        << kit.run.out;
    // Made aside but as open as any folder the user makes, not private.
    std::filesystem::create_directory(kit.dir.path / "plain");
    EXPECT_EQ(std::filesystem::status(kit.out).permissions(), std::filesystem::status(kit.dir.path / "plain").permissions());
    std::filesystem::remove(kit.dir.path / "plain");
    // Nothing is left of the folder it was made in.
    int entries = 0;
    for (const auto& e : std::filesystem::directory_iterator(kit.dir.path)) entries += e.path().filename() != "mine";
    EXPECT_EQ(entries, 1);
}

TEST(SampleImport, EachWaveIsLaidOutAsThePlayerReadsItAtItsLevelInTheKit) {
    for (const std::string& name : ownWaves) {
        SCOPED_TRACE(name);
        Bytes b = readBytes(imported().data(name));
        ASSERT_EQ(b.size(), readBytes(madeKit().data("kick01.wav")).size()) << "the kit's one length";
        EXPECT_EQ(text(b, 0, 4), "RIFF");
        EXPECT_EQ(le32(b, 4), b.size() - 8);
        EXPECT_EQ(text(b, 8, 8), "WAVEfmt ");
        EXPECT_EQ(le16(b, 20), 1);
        EXPECT_EQ(le16(b, 22), 1);
        EXPECT_EQ(le32(b, 24), 22050u);
        EXPECT_EQ(le16(b, 34), 8);
        EXPECT_EQ(text(b, 36, 4), "data");
        EXPECT_EQ(le32(b, 40), b.size() - 44);
        for (std::size_t i = 44; i <= 111; ++i) ASSERT_EQ(b[i], 128) << "offset " << i;
        for (std::size_t i = b.size() - 289; i < b.size(); ++i) ASSERT_EQ(b[i], 128) << "offset " << i;
        Bytes played = sounding(playedBytes(b));
        ASSERT_GT(played.size(), 100u);
        auto [low, high] = std::minmax_element(played.begin(), played.end());
        // One gain for all: the loudest at the kit's peak, the others as far
        // under it as they were recorded (a noise burst loses a little of
        // its peak to the resampler's low-pass).
        const double expected = 122 * imported().peak.at(name) / imported().peak.at("kick01.wav");
        const int top = std::max(128 - *low, *high - 128);
        if (name == "snare03.wav") {
            EXPECT_LE(top, expected + 3);
            EXPECT_GE(top, 0.75 * expected);
        } else {
            EXPECT_NEAR(top, expected, 3);
        }
        EXPECT_LE(std::abs(played.front() - 128), 3) << "starts from silence";
        for (std::size_t i = played.size() - 10; i < played.size(); ++i)
            EXPECT_LE(std::abs(played[i] - 128), 3) << "ends faded, byte " << i;
    }
}

TEST(SampleImport, ShortAndLongFilesFitTheKit) {
    // 400 samples stay 400 samples, after the one silent byte of lead-in
    // that is played; 10 s are cut to what the player takes.
    Bytes shortOne = sounding(playedBytes(readBytes(imported().data("hihat01.wav"))));
    EXPECT_GE(shortOne.size(), 395u);
    EXPECT_LE(shortOne.size(), 401u);
    Bytes longOne = sounding(playedBytes(readBytes(imported().data("crash01.wav"))));
    EXPECT_GE(longOne.size(), 32000u);
    // Cut with a fade: full strength until the last 80 ms, none at the end.
    int early = 0, top = 0;
    for (std::size_t i = longOne.size() - 4000; i < longOne.size() - 3000; ++i) early = std::max(early, std::abs(longOne[i] - 128));
    for (std::uint8_t b : longOne) top = std::max(top, std::abs(b - 128));
    EXPECT_GE(early, top - 3);
}

TEST(SampleImport, AThousandHertzSineStaysAtAThousandHertzAndLosesItsLeadingSilence) {
    Bytes played = sounding(playedBytes(readBytes(imported().data("hitom01.wav"))));
    // A quarter second of silence is gone: the sine starts within 2 ms.
    std::size_t first = 0;
    while (first < played.size() && std::abs(played[first] - 128) < 8) ++first;
    EXPECT_LE(first, 44u);
    // 0.5 s of sine: 1000 crossings each way a second.
    const double rate = crossingRate(played, first + 200, 8000);
    EXPECT_NEAR(rate, 2000, 2000 * 0.01);
}

TEST(SampleImport, IntoAnOldKitReplacesOnlyTheWavesAndKeepsEveryFileOfTheUsers) {
    testpc::TempDir dir;
    const std::filesystem::path source = dir.path / "mine", out = dir.path / "kit";
    std::filesystem::create_directories(source);
    std::filesystem::copy(imported().source / "hitom01.wav", source / "lotom03.wav");
    ASSERT_EQ(runKitgen({out.string()}), 0);
    // The user's arrangement, a song changed, a song and a file of their own.
    const std::vector<std::string> users = {"default.txt", "rock.txt", "mysong.txt", "data/notes.txt", "data/ketoba.pal"};
    for (const std::string& name : users) std::ofstream(out / name, std::ios::binary) << name << " as the user left it\r\n";
    auto run = testpc::runProgram(KETOBA_KITGEN, {"--samples", source.string(), out.string()});
    ASSERT_EQ(run.status, 0) << run.err;
    for (const std::string& name : users) {
        const std::string left = name + " as the user left it\r\n";
        EXPECT_EQ(readBytes(out / name), Bytes(left.begin(), left.end())) << name;
    }
    // Alone in its import, the sound is the kit's loudest.
    EXPECT_NEAR(peakSteps(out / "data" / "lotom03.wav"), 122, 3);
    EXPECT_EQ(readBytes(out / "data" / "lotom02.wav"), readBytes(madeKit().data("lotom02.wav")));
    EXPECT_EQ(readBytes(out / "demo.txt"), readBytes(madeKit().dir.path / "demo.txt"));
    for (const auto& e : std::filesystem::directory_iterator(out)) EXPECT_FALSE(e.path().filename().string().starts_with(".kitgen"));
}

TEST(SampleImport, IntoTheUsersOwnFilesOverAnInstalledKitWritesOnlyTheWaves) {
    // The user's folder over an installed kit holds their arrangement and a
    // song; the picture and the other songs come from the installed kit and
    // must not be copied in to hide a later version's.
    testpc::TempDir dir;
    const std::filesystem::path source = dir.path / "mine", out = dir.path / "overlay";
    std::filesystem::create_directories(source);
    std::filesystem::create_directories(out);
    std::filesystem::copy(imported().source / "hitom01.wav", source / "hitom-hard.wav");
    for (const char* name : {"default.txt", "mysong.txt"}) std::ofstream(out / name) << name;
    auto run = testpc::runProgram(KETOBA_KITGEN, {"--samples", source.string(), out.string()});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find(out.string() + " holds no picture (data/ketoba.bmp): only the waves are written into it\n"),
              std::string::npos)
        << run.out;
    std::vector<std::string> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(out))
        if (e.is_regular_file()) files.push_back(std::filesystem::relative(e.path(), out).string());
    EXPECT_EQ(files.size(), 2u + waveNames().size());
    for (const WaveName& w : waveNames()) EXPECT_TRUE(std::filesystem::exists(out / "data" / w.name)) << w.name;
    for (const char* name : {"default.txt", "mysong.txt"}) EXPECT_EQ(readBytes(out / name), Bytes(name, name + std::strlen(name)));
}

// What the user may hand over by mistake: one line naming the file, exit
// status 1, and the kit folder as it was.
TEST(SampleImport, FailsCleanlyOnWhatItCannotUse) {
    struct Case {
        std::string what;
        std::function<void(const std::filesystem::path& source)> make;
        std::string named;  // the file the message names, under the source folder
    };
    const std::vector<Case> cases = {
        {"a text file named like a wave",
         [](const std::filesystem::path& s) {
             std::filesystem::copy(imported().source / "Kick01.WAV", s / "kick01.wav");
             std::ofstream(s / "snare01.wav") << "these are not the drums you are looking for\n";
         },
         "snare01.wav"},
        {"a wave with no frames",
         [](const std::filesystem::path& s) { writeSound(s / "ohat02.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 22050, 1, 0, {}); },
         "ohat02.wav"},
        {"a wave of silence",
         [](const std::filesystem::path& s) {
             writeSound(s / "hihat03.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, 2, 4410, [](long, int) { return 0.0; });
         },
         "hihat03.flac"},
        {"two files for one wave",
         [](const std::filesystem::path& s) {
             std::filesystem::copy(imported().source / "Kick01.WAV", s / "kick02.wav");
             std::filesystem::copy(imported().source / "snare02.flac", s / "KICK02.flac");
         },
         "kick02.wav"},
        {"an empty folder", [](const std::filesystem::path&) {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testpc::TempDir dir;
        const std::filesystem::path source = dir.path / "mine", out = dir.path / "kit";
        std::filesystem::create_directories(source);
        c.make(source);
        // A kit made before: it must come through untouched.
        std::filesystem::create_directories(out / "data");
        { std::ofstream(out / "data" / "kick01.wav") << "old"; }
        auto run = testpc::runProgram(KETOBA_KITGEN, {"--samples", source.string(), out.string()});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_NE(run.err.find((c.named.empty() ? source : source / c.named).string()), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(readBytes(out / "data" / "kick01.wav"), Bytes({'o', 'l', 'd'}));
        int entries = 0;
        for (const auto& e : std::filesystem::recursive_directory_iterator(out)) entries += e.is_regular_file();
        EXPECT_EQ(entries, 1);
        int beside = 0;
        for (const auto& e : std::filesystem::directory_iterator(dir.path)) beside += e.path().filename() != "mine";
        EXPECT_EQ(beside, 1) << "no temporary folder left";
    }
    // A source folder that is not there, and a kit folder not made.
    testpc::TempDir dir;
    auto run = testpc::runProgram(KETOBA_KITGEN, {"--samples", (dir.path / "nothing").string(), (dir.path / "kit").string()});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find((dir.path / "nothing").string()), std::string::npos) << run.err;
    EXPECT_FALSE(std::filesystem::exists(dir.path / "kit"));
}

TEST(KitReport, PrintsEveryWaveAndTheSpreadOfEachDrum) {
    auto run = testpc::runProgram(KETOBA_KITGEN, {"--report", madeKit().dir.path.string()});
    ASSERT_EQ(run.status, 0) << run.err;
    for (const WaveName& w : waveNames()) EXPECT_NE(run.out.find(w.name + " "), std::string::npos) << w.name;
    std::size_t spreads = 0;
    for (std::size_t at = 0; (at = run.out.find("variants 1-2-3", at)) != std::string::npos; ++at) ++spreads;
    EXPECT_EQ(spreads, 8u);
    testpc::TempDir empty;
    auto missing = testpc::runProgram(KETOBA_KITGEN, {"--report", empty.path.string()});
    EXPECT_EQ(missing.status, 1);
    const std::size_t line = missing.out.find("kick01.wav");
    ASSERT_NE(line, std::string::npos) << missing.out;
    EXPECT_EQ(missing.out.substr(line, missing.out.find('\n', line) - line).find("cannot be read") != std::string::npos, true)
        << missing.out;
}
