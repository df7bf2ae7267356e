// kitgen --soundfont: a SoundFont that the test writes, one drum sample
// under bank 128 preset 0, played by libfluidsynth into a kit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <numeric>

#include "tests/kit/kit_files.h"
#include "tests/kit/sound_fixtures.h"

using namespace kit;

namespace {

// Appends little-endian fields to b. A chunk is a four-letter id, a 32-bit body size and the body,
// so the innermost bodies are built first and wrapped outwards. No pad byte is added after an
// odd-sized body, so callers must pass bodies of even size.
struct Riff {
    Bytes b;
    void u8(int v) { b.push_back(static_cast<std::uint8_t>(v)); }
    // Masking each byte also writes negative samples in two's complement: -2 gives FE FF.
    void u16(int v) { u8(v & 0xFF), u8((v >> 8) & 0xFF); }
    void u32(std::uint32_t v) { u16(static_cast<int>(v & 0xFFFF)), u16(static_cast<int>(v >> 16)); }
    void name(const std::string& s, std::size_t n) {
        // Fixed-width field: a short name is filled up with zeros and a long one is cut at n.
        for (std::size_t i = 0; i < n; ++i) u8(i < s.size() ? s[i] : 0);
    }
    void chunk(const std::string& id, const Bytes& body) {
        name(id, 4);
        u32(static_cast<std::uint32_t>(body.size()));
        b.insert(b.end(), body.begin(), body.end());
    }
    void list(const std::string& type, const Riff& inside) {
        // The list type goes in front of the contents and counts towards the LIST chunk's size.
        Riff r;
        r.name(type, 4);
        r.b.insert(r.b.end(), inside.b.begin(), inside.b.end());
        chunk("LIST", r.b);
    }
};

// A SoundFont 2 file with one sample, one instrument and one preset at
// (bank, preset); every key from `low` to `high` plays the sample at its own
// pitch.
Bytes soundFont(int bank, int preset, const std::vector<std::int16_t>& sample, int low = 0, int high = 127) {
    // The sample must have at least 16 values, or the loop points written to shdr cross, and below
    // 8 the unsigned n - 8 wraps round.
    Riff info, sdta, pdta, r;
    info.chunk("ifil", {2, 0, 1, 0});
    info.chunk("isng", {'E', 'M', 'U', '8', '0', '0', '0', 0});
    info.chunk("INAM", {'t', 'i', 'n', 'y', 0, 0});
    Riff smpl;
    for (std::int16_t s : sample) smpl.u16(s);
    for (int i = 0; i < 46; ++i) smpl.u16(0);  // the zeros a sample must end with
    sdta.chunk("smpl", smpl.b);
    Riff phdr, pbag, pmod, pgen, inst, ibag, imod, igen, shdr;
    // Each table ends in a terminal record, and a record's span runs from its own index to that of
    // the next. The preset starts at bag 0 and EOP names bag 1, so the preset has one zone.
    phdr.name("Drums", 20), phdr.u16(preset), phdr.u16(bank), phdr.u16(0), phdr.u32(0), phdr.u32(0), phdr.u32(0);
    phdr.name("EOP", 20), phdr.u16(0), phdr.u16(0), phdr.u16(1), phdr.u32(0), phdr.u32(0), phdr.u32(0);
    pbag.u16(0), pbag.u16(0), pbag.u16(1), pbag.u16(0);
    pmod.name("", 10);
    pgen.u16(41), pgen.u16(0);  // instrument 0
    pgen.u16(0), pgen.u16(0);
    inst.name("Drum", 20), inst.u16(0);
    inst.name("EOI", 20), inst.u16(1);
    // The zone's generators run from 0 up to the terminal bag's 3, so this 3 must change with the
    // number of generators written to igen.
    ibag.u16(0), ibag.u16(0), ibag.u16(3), ibag.u16(0);
    imod.name("", 10);
    // The order of these generators matters in a SoundFont: the key range comes first in its zone
    // and the sample last.
    igen.u16(43), igen.u8(low), igen.u8(high);  // the keys it plays
    igen.u16(56), igen.u16(0);  // scale tuning 0: every key at the sample's pitch
    igen.u16(53), igen.u16(0);  // sample 0
    igen.u16(0), igen.u16(0);
    const auto n = static_cast<std::uint32_t>(sample.size());
    // Start, end, loop start, loop end and rate; positions count samples, not bytes. For the 6615
    // samples of drumSample() the end is 6615 and the loop runs from 8 to 6607. The 46 zeros lie
    // beyond the end.
    shdr.name("hit", 20), shdr.u32(0), shdr.u32(n), shdr.u32(8), shdr.u32(n - 8), shdr.u32(22050);
    shdr.u8(60), shdr.u8(0), shdr.u16(0), shdr.u16(1);
    shdr.name("EOS", 20), shdr.u32(0), shdr.u32(0), shdr.u32(0), shdr.u32(0), shdr.u32(0), shdr.u8(0), shdr.u8(0), shdr.u16(0), shdr.u16(0);
    // The format fixes the order of these nine chunks, so the list must keep it.
    for (auto [id, c] : {std::pair<const char*, Riff*>{"phdr", &phdr}, {"pbag", &pbag}, {"pmod", &pmod}, {"pgen", &pgen},
                         {"inst", &inst}, {"ibag", &ibag}, {"imod", &imod}, {"igen", &igen}, {"shdr", &shdr}})
        pdta.chunk(id, c->b);
    Riff body;
    body.name("sfbk", 4);
    body.list("INFO", info), body.list("sdta", sdta), body.list("pdta", pdta);
    r.chunk("RIFF", body.b);
    return r.b;
}

// 0.3 s at 22050 Hz of a 150 Hz tone. It starts at zero, and by the end the decay has reached
// exp(-5), under 1 % of its starting level, so it stops without a click.
std::vector<std::int16_t> drumSample() {
    std::vector<std::int16_t> s(6615);
    for (std::size_t i = 0; i < s.size(); ++i) {
        const double t = i / 22050.0;
        s[i] = static_cast<std::int16_t>(20000 * std::sin(2 * pi * 150 * t) * std::exp(-t / 0.06));
    }
    return s;
}

}  // namespace

TEST(SoundFontImport, PlaysEveryDrumAtThreeVelocitiesAboutTwoAndAHalfDecibelsApart) {
    testpc::TempDir dir;
    const Bytes font = soundFont(128, 0, drumSample());
    // The temporary stream closes at the end of this statement, so the whole file is on disk
    // before kitgen opens it.
    std::ofstream(dir.path / "tiny.sf2", std::ios::binary).write(reinterpret_cast<const char*>(font.data()), static_cast<long>(font.size()));
    auto run = testpc::runProgram(KETOBA_KITGEN, {"--soundfont", (dir.path / "tiny.sf2").string(), (dir.path / "kit").string()});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    for (const WaveName& w : waveNames()) {
        // kitgen falls back to a built-in drum for a key the font doesn't play, so a wave equal to
        // madeKit()'s would mean its sound didn't come from the font.
        EXPECT_NE(readBytes(dir.path / "kit" / "data" / w.name), readBytes(madeKit().data(w.name))) << w.name;
        EXPECT_NE(run.out.find(w.name + " ("), std::string::npos) << w.name;
    }
    // The text stops before the velocity's number, which leaves its value open.
    EXPECT_NE(run.out.find("(medium snare): from tiny.sf2 preset 0 key 38 velocity "), std::string::npos) << run.out;
    EXPECT_TRUE(std::filesystem::exists(dir.path / "kit" / "default.txt"));
    // For these drums the last digit runs soft, medium, hard. The snare's files 2 and 3 are the
    // other way round, as strokes() in wave_files_test.cpp shows, so it can't simply be added
    // here.
    const std::string drums[] = {"kick0", "hihat0", "lotom0"};
    for (const std::string& d : drums) {
        const double soft = levelOf(dir.path / "kit" / "data" / (d + "1.wav"));
        const double medium = levelOf(dir.path / "kit" / "data" / (d + "2.wav"));
        const double hard = levelOf(dir.path / "kit" / "data" / (d + "3.wav"));
        // levelOf() is in dB, so a difference is a ratio of loudness: levels of 20.0, 22.4 and
        // 25.1 give steps of 2.4 and 2.7, and both pass.
        EXPECT_NEAR(medium - soft, 2.5, 0.5) << d;
        EXPECT_NEAR(hard - medium, 2.5, 0.5) << d;
    }
    EXPECT_NEAR(peakSteps(dir.path / "kit" / "data" / "kick03.wav"), 122, 2);
}

TEST(SoundFontImport, ADrumItsKitDoesNotPlayIsTheBuiltInOneWithItsLine) {
    // The kit plays keys 35 to 40 only: the kick and the snare.
    testpc::TempDir dir;
    const Bytes font = soundFont(128, 0, drumSample(), 35, 40);
    std::ofstream(dir.path / "two.sf2", std::ios::binary).write(reinterpret_cast<const char*>(font.data()), static_cast<long>(font.size()));
    auto run = testpc::runProgram(KETOBA_KITGEN, {"--soundfont", (dir.path / "two.sf2").string(), (dir.path / "kit").string()});
    ASSERT_EQ(run.status, 0) << run.err;
    // Each of these keys lies above 40, outside the range given to soundFont().
    const struct {
        const char* drum;
        int key;
    } silent[] = {{"hihat", 42}, {"ohat", 46}, {"crash", 49}, {"hitom", 50}, {"medtom", 47}, {"lotom", 45}};
    for (const auto& d : silent) {
        // The newline is part of the text looked for, so nothing may follow the drum's name on its
        // line.
        EXPECT_NE(run.out.find(std::string(d.drum) + ": the SoundFont plays nothing at key " + std::to_string(d.key) +
                               ", the built-in " + d.drum + "\n"),
                  std::string::npos)
            << run.out;
        // All three strokes must fall back, byte for byte, which relies on the built-in sounds
        // coming out the same in each kit.
        for (int v = 1; v <= 3; ++v) {
            const std::string name = std::string(d.drum) + "0" + std::to_string(v) + ".wav";
            EXPECT_EQ(readBytes(dir.path / "kit" / "data" / name), readBytes(madeKit().data(name))) << name;
        }
    }
    // The other side of the test: drums inside the key range must not be replaced by built-in
    // ones.
    for (const char* played : {"kick01.wav", "snare02.wav"}) {
        EXPECT_NE(readBytes(dir.path / "kit" / "data" / played), readBytes(madeKit().data(played))) << played;
    }
}

TEST(SoundFontImport, RefusesAFileThatIsNoSoundFontAndAPresetItLacks) {
    testpc::TempDir dir;
    const Bytes font = soundFont(128, 0, drumSample());
    std::ofstream(dir.path / "tiny.sf2", std::ios::binary).write(reinterpret_cast<const char*>(font.data()), static_cast<long>(font.size()));
    std::ofstream(dir.path / "notes.sf2") << "not a SoundFont";
    // A good font asked for a preset it lacks, a file with the wrong contents, and a path that is
    // never written.
    const struct {
        std::vector<std::string> arguments;
        std::string says;
    } cases[] = {
        {{"--soundfont", (dir.path / "tiny.sf2").string(), "--preset", "5"}, "no drum kit at bank 128, preset 5"},
        {{"--soundfont", (dir.path / "notes.sf2").string()}, "not a SoundFont that can be loaded"},
        {{"--soundfont", (dir.path / "none.sf2").string()}, "none.sf2: not a file"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> arguments = c.arguments;
        // The output folder goes last, after any options. All cases name the same one, so it must
        // still be absent after each run.
        arguments.push_back((dir.path / "kit").string());
        auto run = testpc::runProgram(KETOBA_KITGEN, arguments);
        EXPECT_EQ(run.status, 1) << c.says;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        // Exactly one line on the error output: the message itself, with nothing added by the
        // SoundFont library.
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_FALSE(std::filesystem::exists(dir.path / "kit"));
    }
}
