// kitgen --hydrogen: a small Hydrogen drumkit that the test writes, as a
// folder and as a .h2drumkit archive.
#include <gtest/gtest.h>

#include <fstream>

#include "tests/kit/kit_files.h"
#include "tests/kit/sound_fixtures.h"

using namespace kit;

namespace {

// A kick matched by its note, with three layers 2.5 dB apart and a fourth
// between; a snare and a hat known by their names, one layer each (the hat's
// note, the kick's, is one an editor gave it by default); a ride that is
// none of the kit's drums. No toms, no open hat, no crash.
const char* const drumkitXml = R"(<?xml version="1.0" encoding="UTF-8"?>
<drumkit_info xmlns="http://www.hydrogen-music.org/drumkit">
 <name>MiniKit</name>
 <instrumentList>
  <instrument><id>0</id><name>Big one</name><midiOutNote>36</midiOutNote><volume>1</volume><gain>1</gain>
   <instrumentComponent><component_id>0</component_id><gain>1</gain>
    <layer><filename>kick-hard.wav</filename><min>0.7</min><max>1</max><gain>1</gain></layer>
    <layer><filename>kick-soft.wav</filename><min>0</min><max>0.3</max><gain>1</gain></layer>
    <layer><filename>kick-medium.wav</filename><min>0.5</min><max>0.7</max><gain>1</gain></layer>
    <layer><filename>kick-between.wav</filename><min>0.3</min><max>0.5</max><gain>1</gain></layer>
   </instrumentComponent>
  </instrument>
  <instrument><id>1</id><name>Snare Drum</name><volume>1</volume><gain>1</gain>
   <layer><filename>sounds/snare.flac</filename><min>0</min><max>1</max><gain>1</gain></layer>
  </instrument>
  <instrument><id>2</id><name>Closed Hi-Hat</name><midiOutNote>36</midiOutNote><volume>0.5</volume><gain>1</gain>
   <layer><filename>hat.wav</filename><min>0</min><max>1</max><gain>1</gain></layer>
  </instrument>
  <instrument><id>3</id><name>Ride</name><midiOutNote>51</midiOutNote>
   <layer><filename>hat.wav</filename><min>0</min><max>1</max><gain>1</gain></layer>
  </instrument>
 </instrumentList>
</drumkit_info>
)";

// The folder and its sound files live as long as this object, since `dir` holds them. The
// amplitudes chosen here are the ones that the level test further down computes with, so a change
// to one needs a change there.
struct MiniKit {
    testpc::TempDir dir;
    // Built from `dir.path`, so `dir` has to stay declared before it: members are initialised in
    // the order of their declaration.
    std::filesystem::path folder = dir.path / "MiniKit";
    MiniKit() {
        std::filesystem::create_directories(folder / "sounds");
        // The stream is a temporary that closes at the end of the statement, so the whole text is
        // on disk before kitgen or tar reads it.
        std::ofstream(folder / "drumkit.xml") << drumkitXml;
        writeDrum(folder / "kick-soft.wav", 0.4);
        // About 1 dB over the soft layer (0.45 / 0.4 = 1.125). If this layer were taken for the
        // medium stroke, the 2.5 dB step that the level test expects would be missed.
        writeDrum(folder / "kick-between.wav", 0.45);
        // A step of x dB is a factor of 10^(x / 20): 0.4 becomes about 0.533 here, and about 0.711
        // for the hard layer 5 dB up.
        writeDrum(folder / "kick-medium.wav", 0.4 * std::pow(10, 2.5 / 20));
        writeDrum(folder / "kick-hard.wav", 0.4 * std::pow(10, 5.0 / 20));
        // The one sound in a subfolder and in FLAC, so the import has to follow a path inside the
        // kit and read more than WAV. At 13230 of 44100 samples a second it lasts 0.3 s, six times
        // its decay of 0.05 s, and so ends close to silence.
        writeSound(folder / "sounds" / "snare.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, 1, 13230, [](long i, int) {
            return 0.6 * std::sin(2 * pi * 190 * i / 44100.0) * std::exp(-i / 44100.0 / 0.05);
        });
        // The hat and the ride both name this file, so a report line tells them apart by the
        // instrument in brackets.
        writeDrum(folder / "hat.wav", 0.5, 0.1);
    }
};

// Made at the first call and shared by the tests of this program, whichever runs first. Tests
// treat it as read-only and write their results to a TempDir of their own.
const MiniKit& miniKit() {
    static const MiniKit made;
    return made;
}

}  // namespace

TEST(HydrogenImport, AFolderAndItsArchiveMakeTheSameKitAndTheMissingDrumsAreBuiltIn) {
    const MiniKit& mini = miniKit();
    testpc::TempDir out;
    // With -C the archive's entries start at MiniKit/ and carry nothing of the temporary path. The
    // status is asserted, so a failure of tar shows here and not as a refusal by kitgen.
    ASSERT_EQ(testpc::runProgram("/bin/tar", {"-czf", (out.path / "MiniKit.h2drumkit").string(), "-C",
                                              mini.dir.path.string(), "MiniKit"}).status, 0);
    auto fromFolder = testpc::runProgram(KETOBA_KITGEN, {"--hydrogen", mini.folder.string(), (out.path / "a").string()});
    ASSERT_EQ(fromFolder.status, 0) << fromFolder.err;
    auto fromArchive = testpc::runProgram(KETOBA_KITGEN, {"--hydrogen", (out.path / "MiniKit.h2drumkit").string(),
                                                          (out.path / "b").string()});
    ASSERT_EQ(fromArchive.status, 0) << fromArchive.err;
    // The two runs differ in their source path and in their output folder, so equal text also
    // means that the report prints neither.
    EXPECT_EQ(fromFolder.out, fromArchive.out);
    for (const WaveName& w : waveNames())
        EXPECT_EQ(readBytes(out.path / "a" / "data" / w.name), readBytes(out.path / "b" / "data" / w.name)) << w.name;
    // The five drums for which the XML has no instrument. The ride must not stand in for the
    // crash, and each drum gets its own line in the report.
    for (const char* drum : {"ohat", "crash", "hitom", "medtom", "lotom"}) {
        EXPECT_NE(fromFolder.out.find(std::string(drum) + ": MiniKit has no such instrument, the built-in " + drum + "\n"),
                  std::string::npos)
            << fromFolder.out;
        for (int v = 1; v <= 3; ++v) {
            const std::string name = std::string(drum) + "0" + std::to_string(v) + ".wav";
            // The built-in strokes must be the very bytes of a kit made without an import. This
            // rests on kitgen giving the same bytes on each run, and on the import's levelling
            // leaving built-in drums alone.
            EXPECT_EQ(readBytes(out.path / "a" / "data" / name), readBytes(madeKit().data(name))) << name;
        }
    }
    // The number in a wave's name is not the same strength for every drum: 01, 02, 03 are soft,
    // medium, hard for the kick, but snare03 is the medium snare and snare02 the hard one. Big one
    // is found by its note 36, while the hat with the same note goes by its name.
    for (const char* line : {"kick01.wav (soft kick): from MiniKit/kick-soft.wav (Big one)",
                             "kick02.wav (medium kick): from MiniKit/kick-medium.wav (Big one)",
                             "kick03.wav (hard kick): from MiniKit/kick-hard.wav (Big one)",
                             "snare03.wav (medium snare): from MiniKit/sounds/snare.flac (Snare Drum)",
                             "hihat01.wav (soft hihat): from MiniKit/hat.wav (Closed Hi-Hat)"})
        EXPECT_NE(fromFolder.out.find(line), std::string::npos) << line << "\n" << fromFolder.out;
}

TEST(HydrogenImport, StrokesComeFromTheLayersByVelocityOrFromOneLayerAtThreeGains) {
    testpc::TempDir out;
    auto run = testpc::runProgram(KETOBA_KITGEN, {"--hydrogen", miniKit().folder.string(), (out.path / "kit").string()});
    ASSERT_EQ(run.status, 0) << run.err;
    // The cast to double keeps the ratios taken below from being integer divisions.
    auto peak = [&out](const std::string& name) { return static_cast<double>(peakSteps(out.path / "kit" / "data" / name)); };
    // The hard kick is the loudest sound of the import (about 0.711 against the snare's 0.6), so
    // it sets the scale for the rest. With 122 steps for 0.711, the hard snare comes to about 103
    // steps and the soft kick to about 69.
    EXPECT_NEAR(peak("kick03.wav"), 122, 2);
    // The kick's layers as recorded; the snare's one layer at 0, -2.5 and
    // -5 dB; the hat at its fader's half, 6 dB under its sample.
    const struct {
        const char* wave;
        // In dB, positive for a quieter wave. 0.4 * 10^0.25 is the hard kick's amplitude again, so
        // the hard snare is expected 20 * log10(0.711 / 0.6), about 1.5 dB, under it. The hat's
        // 0.25 is its sample's 0.5 times its volume of 0.5, which gives about 9.1 dB.
        double underHardKick;
    } levels[] = {{"kick02.wav", 2.5},  {"kick01.wav", 5.0},  {"snare02.wav", dB(0.4 * std::pow(10, 0.25) / 0.6)},
                  {"snare03.wav", dB(0.4 * std::pow(10, 0.25) / 0.6) + 2.5}, {"snare01.wav", dB(0.4 * std::pow(10, 0.25) / 0.6) + 5},
                  {"hihat03.wav", dB(0.4 * std::pow(10, 0.25) / 0.25)}};
    for (const auto& l : levels) EXPECT_NEAR(dB(peak("kick03.wav") / peak(l.wave)), l.underHardKick, 0.3) << l.wave;
}

// Each case writes a kit whose instruments share one sound and reads from the report which
// instrument each drum took.
TEST(HydrogenImport, FindsTheDrumsByNoteAndByTheWordsOfTheirNames) {
    struct Instrument {
        std::string name;
        int note;  // -1: none given
        bool bare = false;  // its file in the instrument itself, as the oldest kits have it
    };
    struct Case {
        std::string what;
        std::vector<Instrument> instruments;
        // Drums left out of this list are not checked. The case of contradicted notes lists no
        // kick, and the Cowbell on note 36 is covered by the checks after the loop over this list.
        std::vector<std::pair<std::string, std::string>> expected;  // drum, instrument
    };
    // Between them the cases fix the order of the rules: a name that says what the drum is beats
    // the note, so a Ride on 48 is no tom. Among several candidates the plain one wins, so Snare
    // on 40 is taken before Snare Rimshot on 38, and Hi-Hat Open before Semiopen. In tomhi2 the
    // word "hi" counts, not the number.
    const std::vector<Case> cases = {
        {"the General MIDI notes",
         {{"Kick", 36}, {"Snare", 38}, {"Snare Rimshot", 40}, {"Hat Closed", 42}, {"Hat Pedal", 44}, {"Hat Open", 46},
          {"Crash", 49}, {"Ride", 51}, {"Floor Tom", 41}, {"Tom 2", 43}, {"Tom 1", 45}},
         {{"kick", "Kick"}, {"snare", "Snare"}, {"hihat", "Hat Closed"}, {"ohat", "Hat Open"}, {"crash", "Crash"},
          {"hitom", "Tom 1"}, {"medtom", "Tom 2"}, {"lotom", "Floor Tom"}}},
        {"one note for all, as an editor leaves them",
         {{"Tom Low", 60}, {"Kick", 60}, {"Tom Mid", 60}, {"Closed HH", 60}, {"Tom Hi", 60}, {"Open HH", 60},
          {"Snare Jazz", 60}, {"Crash", 60}},
         {{"kick", "Kick"}, {"snare", "Snare Jazz"}, {"hihat", "Closed HH"}, {"ohat", "Open HH"}, {"crash", "Crash"},
          {"hitom", "Tom Hi"}, {"medtom", "Tom Mid"}, {"lotom", "Tom Low"}}},
        {"notes that a name contradicts",
         {{"Ride (Custom 22)", 48}, {"Tom High", 50}, {"Tom Low", 41}, {"Tom Mid", 45}, {"Snare Rimshot", 38},
          {"Snare", 40}, {"Hi-Hat Semiopen", 81}, {"Hi-Hat Open", 46}, {"Cowbell", 36}},
         {{"snare", "Snare"}, {"ohat", "Hi-Hat Open"}, {"hitom", "Tom High"}, {"medtom", "Tom Mid"}, {"lotom", "Tom Low"}}},
        {"words run together, no notes",
         {{"bassdrum", -1}, {"snare1", -1}, {"hihat-closed", -1}, {"tomhi2", -1}, {"FloorTom", -1}, {"tommid", -1},
          {"crash16inch", -1}, {"hh open", -1}},
         {{"kick", "bassdrum"}, {"snare", "snare1"}, {"hihat", "hihat-closed"}, {"ohat", "hh open"}, {"crash", "crash16inch"},
          {"hitom", "tomhi2"}, {"medtom", "tommid"}, {"lotom", "FloorTom"}}},
        {"the oldest kits, one file in the instrument", {{"Kick 1", -1, true}, {"Snare", -1, true}},
         {{"kick", "Kick 1"}, {"snare", "Snare"}}},
        {"rack toms by their numbers", {{"Pearl Tom Floor", 60}, {"Pearl Tom 2", 60}, {"Pearl Tom 1", 60}},
         {{"hitom", "Pearl Tom 1"}, {"medtom", "Pearl Tom 2"}, {"lotom", "Pearl Tom Floor"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testpc::TempDir dir;
        const std::filesystem::path kit = dir.path / "K";
        std::filesystem::create_directories(kit);
        writeDrum(kit / "s.wav", 0.5);
        std::ofstream xml(kit / "drumkit.xml");
        xml << "<drumkit_info><name>K</name><instrumentList>";
        for (const Instrument& i : c.instruments) {
            xml << "<instrument><name>" << i.name << "</name>";
            if (i.note >= 0) xml << "<midiOutNote>" << i.note << "</midiOutNote>";
            xml << (i.bare ? "<filename>s.wav</filename>" : "<layer><filename>s.wav</filename></layer>") << "</instrument>";
        }
        xml << "</instrumentList></drumkit_info>";
        // The stream stays in scope until the end of the pass, so without this the last of the
        // text could still be in its buffer when kitgen reads the file.
        xml.close();
        auto run = testpc::runProgram(KETOBA_KITGEN, {"--hydrogen", kit.string(), (dir.path / "out").string()});
        ASSERT_EQ(run.status, 0) << run.err;
        // For a drum "kick" and an instrument "Kick" the line is "kick01.wav (soft kick): from
        // K/s.wav (Kick)". The closing bracket and the line's end are part of the search, so
        // "Snare" is not found in "Snare Rimshot".
        for (const auto& [drum, instrument] : c.expected)
            EXPECT_NE(run.out.find(drum + "01.wav (soft " + drum + "): from K/s.wav (" + instrument + ")\n"), std::string::npos)
                << drum << " <- " << instrument << "\n" << run.out;
        // The bracket is left open so that "Ride (Custom 22)" is caught as well as "Ride".
        EXPECT_EQ(run.out.find("(Ride"), std::string::npos) << run.out;
        EXPECT_EQ(run.out.find("(Cowbell"), std::string::npos) << run.out;
    }
}

TEST(HydrogenImport, RefusesWhatIsNoDrumkitWithOneLine) {
    testpc::TempDir dir;
    std::filesystem::create_directories(dir.path / "empty");
    std::filesystem::create_directories(dir.path / "escape");
    // The path climbs out of the kit's folder and holds an escape character. The expected message
    // shows that character as "?", so that a name from a drumkit cannot send control sequences to
    // the terminal.
    std::ofstream(dir.path / "escape" / "drumkit.xml")
        << "<drumkit_info><name>E</name><instrumentList><instrument><name>Kick</name>"
           "<layer><filename>../../etc/\x1b[2Jpasswd</filename></layer></instrument></instrumentList></drumkit_info>";
    std::ofstream(dir.path / "notes.h2drumkit") << "not an archive";
    std::filesystem::create_directories(dir.path / "broken");
    // The text stops inside a closing tag, so the file can be read but not parsed, unlike the
    // empty folder, where there is no file to open.
    std::ofstream(dir.path / "broken" / "drumkit.xml") << "<drumkit_info><name>B</name";
    const struct {
        std::string drumkit, says;
    } cases[] = {
        {"empty", "empty/drumkit.xml: cannot be read"},
        {"escape", "drumkit.xml names ../../etc/?[2Jpasswd, outside the kit's folder"},
        {"notes.h2drumkit", "notes.h2drumkit: not an archive that can be read"},
        {"broken", "drumkit.xml: not XML"},
    };
    for (const auto& c : cases) {
        auto run = testpc::runProgram(KETOBA_KITGEN, {"--hydrogen", (dir.path / c.drumkit).string(), (dir.path / "kit").string()});
        EXPECT_EQ(run.status, 1) << c.drumkit;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        // Exactly one line end: a refusal is a single message, with nothing printed before or
        // after it.
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        // The cases share this output path, so a refused import that created it would also fail
        // the cases after it. The drumkit has to be judged before the output folder is made.
        EXPECT_FALSE(std::filesystem::exists(dir.path / "kit"));
    }
}
