// The real ketoba binary, headless, on a tiny kit that the test writes:
// screens by dumps, sound by the recording, the exit status and the report.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

#include "pc/machine.h"
#include "tests/program/tiny_kit.h"
#include "tests/support/recording.h"
#include "tests/support/test_pc.h"

namespace {

constexpr std::int64_t ready = 20;  // start-up is over

struct Outcome {
    int status = -1;
    std::string errors;
};

struct Kit {
    testpc::TempDir dir;

    explicit Kit(const std::string& defaultTxt = "1\r\n2\r\n3\r\n4\r\n", const std::string& demoTxt = "1\r\n2\r\n-1\r\n") {
        for (const auto& [name, bytes] : tinykit::files(defaultTxt, demoTxt)) write(name, bytes);
    }

    void write(const std::string& name, const std::string& bytes) const {
        const std::filesystem::path path = dir.path / name;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
    }

    std::string read(const std::string& name) const {
        std::ifstream in(dir.path / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // ketoba --headless --dir DIR --script script.txt [more] [-- song]
    Outcome run(const std::string& script, const std::string& more = "", const std::string& song = "") const {
        write("script.txt", script);
        const std::string errors = (dir.path / "stderr.txt").string();
        // Started in the kit, so that the names in `more` are the kit's too.
        std::string command = "cd '" + dir.path.string() + "' && " + std::string(KETOBA_BINARY) +
                              " --headless --dir '" + dir.path.string() + "' --script script.txt " + more;
        if (!song.empty()) command += " -- " + song;
        command += " > '" + (dir.path / "stdout.txt").string() + "' 2> '" + errors + "'";
        Outcome result;
        const int raw = std::system(command.c_str());
        result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        result.errors = read("stderr.txt");
        return result;
    }

    std::uint8_t pixel(const std::string& dump, int x, int y) const {
        return static_cast<std::uint8_t>(read(dump)[static_cast<std::size_t>(y * 320 + x)]);
    }
};

std::string firstLine(const std::string& text) {
    return text.substr(0, text.find('\n'));
}

bool filled(const std::string& dump, int x, int y, int width, int height, std::uint8_t value) {
    for (int r = 0; r < height; ++r) {
        for (int c = 0; c < width; ++c) {
            if (static_cast<std::uint8_t>(dump[static_cast<std::size_t>((y + r) * 320 + x + c)]) != value) return false;
        }
    }
    return true;
}

bool clean(const std::string& dump, int x, int y, int width, int height) {
    for (int r = 0; r < height; ++r) {
        for (int c = 0; c < width; ++c) {
            if (static_cast<std::uint8_t>(dump[static_cast<std::size_t>((y + r) * 320 + x + c)]) !=
                tinykit::picturePixel(x + c, y + r)) {
                return false;
            }
        }
    }
    return true;
}

std::string tick(std::int64_t t) {
    return std::to_string(t);
}

// Runs of one sample value other than silence in a recording: where each
// hit's sound starts, what it is and how long it lasts.
struct Sound {
    std::size_t start;
    std::uint8_t value;
    std::size_t length;
};

std::vector<Sound> sounds(const std::filesystem::path& recording) {
    std::vector<Sound> found;
    const std::vector<std::uint8_t> samples = testpc::readRecording(recording).samples;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const std::uint8_t v = samples[i];
        if (v == 128) continue;
        if (!found.empty() && found.back().value == v && found.back().start + found.back().length == i) {
            ++found.back().length;
        } else {
            found.push_back({i, v, 1});
        }
    }
    return found;
}

}  // namespace

TEST(EndToEnd, StartScreenThenEscEndsWithStatusZero) {
    Kit kit("3\r\n0\r\n9\r\n5\r\n");
    const Outcome run = kit.run(tick(ready) + " dump start.bin\n" + tick(ready) + " key esc\n");
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(run.errors, "");
    const std::string start = kit.read("start.bin");
    ASSERT_EQ(start.size(), 64000u + 768u);
    EXPECT_TRUE(filled(start, 218, 128, 10, 8, 0x22)) << "stop badge";
    EXPECT_TRUE(filled(start, 261, 146, 6, 6, 0x54)) << "variant 4";
    EXPECT_TRUE(filled(start, 240, 125, 10, 4, 0x11)) << "meter 1";
    EXPECT_TRUE(filled(start, 233, 147, 4, 6, 0x4A));
    EXPECT_TRUE(filled(start, 238, 147, 4, 6, 0x49));
    EXPECT_TRUE(filled(start, 243, 147, 4, 6, 0x45));
    EXPECT_EQ(kit.pixel("start.bin", 240, 53), tinykit::picturePixel(240, 53) ^ 0x60 ^ 0x07);
    EXPECT_EQ(kit.pixel("start.bin", 279, 73), tinykit::picturePixel(279, 73) ^ 0x60);
    EXPECT_EQ(static_cast<std::uint8_t>(start[64000 + 3 * 17 + 2]), tinykit::paletteComponent(17, 2));
}

TEST(EndToEnd, KeysMoveTheMarkerHighlightIndicatorAndTempo) {
    Kit kit("3\r\n0\r\n9\r\n5\r\n");
    std::string script;
    for (const char* key : {"right", "down", "down", "right", "up", "+", "+", "+", "-"}) {
        script += tick(ready) + " key " + key + "\n";
    }
    script += tick(ready + 2) + " dump keys.bin\n" + tick(ready + 2) + " key esc\n";
    const Outcome run = kit.run(script);
    EXPECT_EQ(run.status, 0) << run.errors;
    const std::string keys = kit.read("keys.bin");
    ASSERT_EQ(keys.size(), 64000u + 768u);
    EXPECT_TRUE(filled(keys, 239, 19, 10, 4, 0x73)) << "column 3";
    // Column 2 went from 0 to 2; column 3 from 9 to 8 under the highlight.
    EXPECT_EQ(kit.pixel("keys.bin", 253, 43), tinykit::picturePixel(253, 43) ^ 0x60);
    EXPECT_EQ(kit.pixel("keys.bin", 253, 23), tinykit::picturePixel(253, 23));
    EXPECT_EQ(kit.pixel("keys.bin", 266, 103), tinykit::picturePixel(266, 103) ^ 0x60 ^ 0x07);
    EXPECT_EQ(kit.pixel("keys.bin", 266, 113), tinykit::picturePixel(266, 113) ^ 0x07);
    EXPECT_EQ(kit.pixel("keys.bin", 240, 53), tinykit::picturePixel(240, 53) ^ 0x60) << "no highlight on column 1";
    // Tempo 101 - 4 = 97.
    EXPECT_TRUE(filled(keys, 233, 147, 4, 6, 0x4A));
    EXPECT_TRUE(filled(keys, 238, 147, 4, 6, 0x49));
    EXPECT_TRUE(filled(keys, 243, 147, 4, 6, 0x47));
}

TEST(EndToEnd, PlayingTheArrangementFlashesAndSoundsEachStepAtItsTime) {
    Kit kit("1\r\n5\r\n0\r\n3\r\n");
    const std::string script = tick(ready) + " key f2\n" +          // variant 1 for every hit
                               tick(ready + 1) + " key space\n" +   // steps at +1, +7, +13, +19, +25
                               tick(ready + 8) + " dump crash.bin\n" +
                               tick(ready + 14) + " dump rest.bin\n" +
                               tick(ready + 20) + " key space\n" +  // paused after the hi-hat
                               tick(ready + 22) + " dump paused.bin\n" +
                               tick(ready + 30) + " key esc\n";
    const Outcome run = kit.run(script, "--record-audio hits.wav");
    EXPECT_EQ(run.status, 0) << run.errors;
    const std::string crash = kit.read("crash.bin");
    const std::string rest = kit.read("rest.bin");
    const std::string paused = kit.read("paused.bin");
    EXPECT_TRUE(clean(crash, 102, 125, 43, 32)) << "the kick's burst erased";
    EXPECT_FALSE(clean(crash, 25, 15, 20, 16)) << "the crash's burst";
    EXPECT_TRUE(filled(crash, 240, 125, 10, 4, 0x12)) << "meter 2";
    EXPECT_TRUE(clean(rest, 25, 15, 43, 32)) << "the rest erased the crash";
    EXPECT_TRUE(filled(rest, 240, 125, 10, 4, 0x13)) << "meter 3";
    EXPECT_TRUE(filled(paused, 218, 128, 10, 8, 0x23)) << "pause badge";
    EXPECT_FALSE(clean(paused, 168, 30, 20, 16)) << "the hi-hat's burst stays while paused";

    const std::vector<Sound> heard = sounds(kit.dir.path / "hits.wav");
    const int drums[] = {1, 5, 3};
    const std::int64_t ticks[] = {ready + 1, ready + 7, ready + 19};
    ASSERT_EQ(heard.size(), 3u);
    for (std::size_t n = 0; n < heard.size(); ++n) {
        EXPECT_EQ(heard[n].value, tinykit::waveByte(drums[n], 1)) << n;
        EXPECT_EQ(static_cast<int>(heard[n].length), tinykit::waveLength(drums[n], 1) - 399) << n;
        const double at = static_cast<double>(pc::tickTime(ticks[n])) * 1e-9 * 22222.0;
        EXPECT_GE(static_cast<double>(heard[n].start), at) << n;
        EXPECT_LE(static_cast<double>(heard[n].start), at + 45) << n << ": within 2 ms of the tick";
    }
}

TEST(EndToEnd, ACommandLineSongFileInLowerCasePlaysAtOnce) {
    Kit kit;
    kit.write("mysong.txt", "6\r\n-1\r\n");
    // Playing from start-up on with random variants; variant 1 from F2 on.
    const std::string script = tick(ready) + " key f2\n" + tick(ready + 1) + " dump song.bin\n" +
                               tick(ready + 40) + " key esc\n";
    const Outcome run = kit.run(script, "--record-audio song.wav", "mysong.txt");
    EXPECT_EQ(run.status, 0) << run.errors;
    const std::string song = kit.read("song.bin");
    EXPECT_TRUE(filled(song, 218, 128, 10, 8, 0x21)) << "play badge";
    for (int x = 273; x < 273 + 24; ++x) {
        EXPECT_EQ(static_cast<std::uint8_t>(song[12 * 320 + x]), (tinykit::picturePixel(x, 12) & 0xFC) | 0x03);
    }
    const std::vector<Sound> heard = sounds(kit.dir.path / "song.wav");
    const double f2 = static_cast<double>(pc::tickTime(ready)) * 1e-9 * 22222.0;
    int before = 0;
    int after = 0;
    for (const Sound& s : heard) {
        if (s.start < f2) {
            ++before;
            EXPECT_TRUE(s.value == tinykit::waveByte(6, 1) || s.value == tinykit::waveByte(6, 2) ||
                        s.value == tinykit::waveByte(6, 3));
        } else {
            ++after;
            EXPECT_EQ(s.value, tinykit::waveByte(6, 1));
        }
    }
    EXPECT_GE(before, 1) << "playing before any key";
    EXPECT_GE(after, 3);
}

TEST(EndToEnd, TheSnaresSecondVariantIsItsThirdFile) {
    Kit kit("2\r\n0\r\n0\r\n0\r\n");
    const std::string script = tick(ready) + " key f2\n" + tick(ready + 1) + " key f2\n" +
                               tick(ready + 2) + " key 2\n" + tick(ready + 3) + " key f2\n" +
                               tick(ready + 4) + " key 2\n" + tick(ready + 5) + " key esc\n";
    const Outcome run = kit.run(script, "--record-audio snare.wav");
    EXPECT_EQ(run.status, 0) << run.errors;
    const std::vector<Sound> heard = sounds(kit.dir.path / "snare.wav");
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[0].value, tinykit::waveByte(2, 3)) << "variant 2 plays snare03.wav";
    EXPECT_EQ(heard[1].value, tinykit::waveByte(2, 2)) << "variant 3 plays snare02.wav";
}

TEST(EndToEnd, FatalErrorsEndWithStatusOneAndTheirReport) {
    struct Case {
        const char* what;
        const char* defaultTxt;
        const char* song;
        const char* keys;
        const char* report;
    };
    const Case cases[] = {
        {"no default.txt", nullptr, "", "", "File not found (default.txt)"},
        {"default.txt short", "1,2,3", "", "", "Input past end of file (default.txt)"},
        {"default.txt with line feeds alone", "1\n2\n3\n4\n", "", "",
         "Input past end of file (default.txt; lines must end with CR LF)"},
        {"a marker off the screen", "1,2,3,40", "", "", "Illegal function call (11 x 8 sprite at (279, 423))"},
        {"a song file not there", "1,2,3,4", "nosuch.txt", "", "File not found (NOSUCH.TXT)"},
        {"demo.txt not there at Space", "1,2,3,4", "", "space", "File not found (demo.txt)"},
        {"a song without its end marker", "1,2,3,4", "endless.txt", "", "Input past end of file (ENDLESS.TXT)"},
        {"a song item too large", "1,2,3,4", "big.txt", "", "Overflow (99999 in BIG.TXT)"},
    };
    for (const Case& c : cases) {
        Kit kit;
        if (c.defaultTxt) {
            kit.write("default.txt", c.defaultTxt);
        } else {
            std::filesystem::remove(kit.dir.path / "default.txt");
        }
        std::filesystem::remove(kit.dir.path / "demo.txt");
        kit.write("endless.txt", "1\r\n2\r\n");
        kit.write("big.txt", "1,99999,-1");
        std::string script = tick(ready + 100) + " key esc\n";
        if (*c.keys) script = tick(ready) + " key " + c.keys + "\n" + script;
        const Outcome run = kit.run(script, "", c.song);
        EXPECT_EQ(run.status, 1) << c.what;
        EXPECT_EQ(firstLine(run.errors), c.report) << c.what;
    }
}

TEST(EndToEnd, AKeyCutsTheShutdownFadeShort) {
    struct Case {
        const char* what;
        std::string extra;
        int status;
    };
    // The slow fade takes 64 ticks; the run may last 20 ticks past Esc.
    const Case cases[] = {
        {"no key", "", 3},
        {"a key", tick(ready + 5) + " key x\n", 0},
        {"F1 is no key here", tick(ready + 5) + " key f1\n", 3},
    };
    for (const Case& c : cases) {
        Kit kit;
        const Outcome run = kit.run(tick(ready) + " key esc\n" + c.extra, "--max-ticks " + tick(ready + 20));
        EXPECT_EQ(run.status, c.status) << c.what << ": " << run.errors;
    }
    Kit kit;
    const Outcome slow = kit.run(tick(ready) + " key esc\n" + tick(ready + 30) + " dump fading.bin\n",
                             "--max-ticks " + tick(ready + 80));
    EXPECT_EQ(slow.status, 0) << slow.errors;
    const std::string fading = kit.read("fading.bin");
    ASSERT_EQ(fading.size(), 64000u + 768u);
    int brightest = 0;
    for (std::size_t i = 64000; i < fading.size(); ++i) brightest = std::max<int>(brightest, fading[i]);
    EXPECT_GE(brightest, 63 - 32);
    EXPECT_LE(brightest, 63 - 27);
}

TEST(EndToEnd, PlaysOnAcrossMidnight) {
    Kit kit("1\r\n2\r\n3\r\n4\r\n");
    // Midnight falls about 36 ticks after the start.
    const std::string script = tick(ready) + " key f2\n" + tick(ready) + " key space\n" +
                               tick(ready + 60) + " key esc\n";
    const Outcome run = kit.run(script, "--start-time 23:59:58 --record-audio night.wav --max-ticks 400");
    EXPECT_EQ(run.status, 0) << run.errors;
    const std::vector<Sound> heard = sounds(kit.dir.path / "night.wav");
    ASSERT_EQ(heard.size(), 11u) << "a step every 6 ticks from Space to Esc";
    for (std::size_t n = 1; n < heard.size(); ++n) {
        const double interval = static_cast<double>(heard[n].start - heard[n - 1].start) / 22222.0;
        EXPECT_NEAR(interval, 6 * 65536.0 / 1193182.0, 0.003) << n;
        EXPECT_EQ(heard[n].value, tinykit::waveByte(static_cast<int>(n % 4 + 1), 1)) << n;
    }
}
