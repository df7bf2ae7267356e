// The real program started headless on a kit that kitgen made: the start
// screen is the picture with the indicators where they belong, a step
// flashes the kick and the card plays the kick's recorded bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "tests/kit/kit_files.h"
#include "tests/support/recording.h"

using namespace kit;

namespace {

// The expected screen is built from the kit's own files and compared with what the program dumped.
// Screen starts from the picture and draws sprites over it; runOnKit writes a key script, runs the
// program and gathers its dumps and recorded sound in a KitRun. The first four tests share the one
// run kept by startAndPlay, while the demo song needs a run of its own. A dump holds 64000 pixel
// bytes followed by 768 palette bytes.
struct Screen {
    Bytes pixels = Bytes(64000, 0);

    explicit Screen(const Bytes& bmp) {
        // Rows are stored bottom-up after 1078 bytes of headers and colour table, so screen row 0
        // is read from offset 1078 + 199 * 320 = 64758. The picture must hold all 65078 bytes.
        for (int y = 0; y < 200; ++y)
            std::copy_n(bmp.begin() + 1078 + (199 - y) * 320, 320, pixels.begin() + y * 320);
    }
    enum Mode { copy, andMode, orMode, xorMode };
    // Draws land on what is already there, so their order matters: copy replaces every pixel of
    // the rectangle, zeros included, while the other modes combine with the pixel below.
    void draw(const std::string& name, int x, int y, Mode mode) {
        SpriteFile s = readSprite(madeKit().data(name));
        for (int r = 0; r < s.height; ++r)
            for (int c = 0; c < s.width(); ++c) {
                // at() throws past the last row, but an x beyond 319 would run on into the next
                // row.
                std::uint8_t& d = pixels.at(static_cast<std::size_t>((y + r) * 320 + x + c));
                std::uint8_t p = s.at(c, r);
                d = mode == copy ? p : mode == andMode ? (d & p) : mode == orMode ? (d | p) : (d ^ p);
            }
    }
};

struct KitRun {
    // Stays -1 until the program's own status is stored.
    int status = -1;
    std::string errors;
    Bytes startDump, playingDump, audio;  // audio: the recording's samples
};

// Every run uses the same file names inside the kit directory, so results are read into memory
// before returning and two runs must not overlap.
KitRun runOnKit(const std::string& script, const std::string& song = "") {
    const std::filesystem::path dir = madeKit().dir.path;
    { std::ofstream(dir / "on-kit-script.txt") << script; }
    std::vector<std::string> arguments = {"--dir", dir.string(), "--headless", "--max-ticks", "2000", "--script",
                                          "on-kit-script.txt", "--record-audio", "on-kit-audio.wav"};
    // An empty song is left out altogether, since pushing it would pass an empty argument.
    if (!song.empty()) arguments.push_back(song);
    testpc::ProgramRun program = testpc::runProgram(KETOBA_BINARY, arguments, dir.string());
    KitRun run;
    run.status = program.status;
    run.errors = program.err;
    run.startDump = readBytes(dir / "on-kit-start.dump");
    run.playingDump = readBytes(dir / "on-kit-playing.dump");
    run.audio = testpc::readRecording(dir / "on-kit-audio.wav").samples;
    return run;
}

const KitRun& startAndPlay() {
    // The static makes the program run once, on the first call; later calls return the same
    // result, whichever test comes first.
    static const KitRun run = runOnKit(
        "20 dump on-kit-start.dump\n"
        "30 key space\n"
        "33 dump on-kit-playing.dump\n"
        "60 key esc\n");
    return run;
}

}  // namespace

TEST(ProgramOnKit, StartsAndEndsNormally) {
    ASSERT_EQ(madeKit().status, 0);
    EXPECT_EQ(startAndPlay().status, 0) << startAndPlay().errors;
}

TEST(ProgramOnKit, StartScreenIsThePictureWithTheIndicatorsInPlace) {
    const KitRun& run = startAndPlay();
    ASSERT_EQ(run.startDump.size(), 64000u + 768u);
    Screen want(readBytes(madeKit().data("ketoba.bmp")));
    want.draw("sel01.awd", 239, 19, Screen::copy);
    want.draw("meter01.awd", 240, 125, Screen::copy);
    want.draw("ss04.awd", 261, 146, Screen::copy);
    want.draw("stop.awd", 218, 128, Screen::copy);
    // default.txt's arrangement, one marker a column, the highlight on column 1.
    Bytes def = readBytes(madeKit().dir.path / "default.txt");
    std::vector<int> slots;
    // Takes a digit only at the start of a line, so lines "4" and "7" give slots 4 and 7, and
    // digits further along a line are ignored.
    for (std::size_t i = 0; i < def.size(); ++i)
        if (def[i] >= '0' && def[i] <= '9' && (i == 0 || def[i - 1] == '\n')) slots.push_back(def[i] - '0');
    ASSERT_GE(slots.size(), 4u);
    // Slot 3 in column 1 puts the marker at x = 13 + 227 = 240, y = 30 + 23 = 53. The xor draws
    // come after sel01.awd is copied, which would otherwise overwrite them where they overlap.
    for (int c = 1; c <= 4; ++c) want.draw("sel.awd", 13 * c + 227, 10 * slots[static_cast<std::size_t>(c - 1)] + 23, Screen::xorMode);
    for (int r = 0; r <= 9; ++r) want.draw("selhit.awd", 240, 10 * r + 23, Screen::xorMode);
    want.draw("#.awd", 233, 147, Screen::copy);
    want.draw("9.awd", 238, 147, Screen::copy);
    want.draw("5.awd", 243, 147, Screen::copy);
    Bytes shown(run.startDump.begin(), run.startDump.begin() + 64000);
    // Counts every differing pixel but reports only the first five, so a shifted sprite does not
    // flood the output.
    int wrong = 0;
    for (std::size_t i = 0; i < shown.size(); ++i)
        if (shown[i] != want.pixels[i] && wrong++ < 5)
            ADD_FAILURE() << "pixel " << i % 320 << "," << i / 320 << " is " << int(shown[i]) << ", expected " << int(want.pixels[i]);
    EXPECT_EQ(wrong, 0);
    // After the fade-in the colour table is the kit's palette.
    Bytes dac(run.startDump.begin() + 64000, run.startDump.end());
    EXPECT_EQ(dac, readBytes(madeKit().data("ketoba.pal")));
}

TEST(ProgramOnKit, FirstStepFlashesTheKickWithTheShapedBurst) {
    const KitRun& run = startAndPlay();
    ASSERT_EQ(run.startDump.size(), 64768u);
    ASSERT_EQ(run.playingDump.size(), 64768u);
    SpriteFile pow = readSprite(madeKit().data("pow.awd")), mask = readSprite(madeKit().data("powmask.awd"));
    int burst = 0;
    for (int y = 0; y < pow.height; ++y)
        for (int x = 0; x < pow.width(); ++x) {
            const std::size_t at = static_cast<std::size_t>((125 + y) * 320 + 102 + x);
            // Where the mask is nonzero the start screen must show through unchanged; where it is
            // zero the burst's own pixel must appear.
            const int expected = mask.at(x, y) ? run.startDump[at] : pow.at(x, y);
            EXPECT_EQ(run.playingDump[at], expected) << x << "," << y;
            burst += mask.at(x, y) == 0;
        }
    // Guards against a mask that hides nearly everything, with which the loop would pass with
    // hardly any burst drawn.
    EXPECT_GT(burst, 400);
}

TEST(ProgramOnKit, CardPlaysTheKicksRecordedBytes) {
    const KitRun& run = startAndPlay();
    ASSERT_FALSE(run.audio.empty());
    const Bytes& heard = run.audio;
    // 128 is silence in unsigned 8-bit sound, so skipping it on both sides lines up the first
    // audible bytes whatever delay came before.
    auto first = std::find_if(heard.begin(), heard.end(), [](std::uint8_t b) { return b != 128; });
    ASSERT_NE(first, heard.end()) << "nothing was heard";
    bool matched = false;
    // Any of the three kick variants may be the one played, so one match is enough.
    for (int v = 1; v <= 3 && !matched; ++v) {
        Bytes played = playedBytes(readBytes(madeKit().data("kick0" + std::to_string(v) + ".wav")));
        auto lead = std::find_if(played.begin(), played.end(), [](std::uint8_t b) { return b != 128; });
        const std::size_t n = std::min<std::size_t>(2000, static_cast<std::size_t>(played.end() - lead));
        // The length is checked first, because std::equal would otherwise read past the end of a
        // short recording.
        matched = static_cast<std::size_t>(heard.end() - first) >= n && std::equal(lead, lead + static_cast<long>(n), first);
    }
    EXPECT_TRUE(matched) << "the sound heard is none of the three kicks";
}

TEST(ProgramOnKit, DemoSongPlaysWithoutClicksWhereHitsCutEachOther) {
    // Faster than the start tempo, so that every hit cuts the one before.
    const KitRun run = runOnKit("1 key +\n2 key +\n3 key +\n200 key esc\n", "demo.txt");
    ASSERT_EQ(run.status, 0) << run.errors;
    ASSERT_GT(run.audio.size(), 22050u);
    const Bytes& heard = run.audio;
    auto [low, high] = std::minmax_element(heard.begin(), heard.end());
    // Both bounds lie 125 steps from the silent 128, so a stray 0 falls outside them.
    EXPECT_GE(*low, 3) << "a byte the drums never hold: the card played the buffer's empty end";
    EXPECT_LE(*high, 253);
    // These bytes are more than 88 steps from silence; a nearly silent recording would pass the
    // two bounds above but not this count.
    EXPECT_GT(std::count_if(heard.begin(), heard.end(), [](std::uint8_t b) { return b < 40 || b > 216; }), 100)
        << "the song is loud";
}
