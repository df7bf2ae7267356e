// How the kit's drums are voiced, read off `kitgen --report` as a listener
// would compare them with recorded kits: a snare carried by its head, kick
// and toms struck rather than pressed flat, toms with overtones, hats with
// body, a crash whose tail rings in a few steady lines, no offsets.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/kit/kit_files.h"

using namespace kit;

namespace {

// Every figure of a wave by its column heading; "-" (none) reads as absent.
using Figures = std::map<std::string, double>;

void readTable(const std::string& report, const std::string& heading, const std::vector<std::string>& columns,
               std::map<std::string, Figures>& waves) {
    std::istringstream in(report.substr(report.find(heading)));
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line) && !line.empty()) {
        std::istringstream words(line);
        std::string name, word;
        words >> name;
        if (name.find(".wav") == std::string::npos) continue;
        for (const std::string& column : columns) {
            if (!(words >> word)) break;
            if (word != "-") waves[name][column] = std::stod(word);
        }
    }
}

std::map<std::string, Figures> reportOf(const std::filesystem::path& kit) {
    auto run = testpc::runProgram(KETOBA_KITGEN, {"--report", kit.string()});
    EXPECT_EQ(run.status, 0) << run.err;
    std::map<std::string, Figures> waves;
    readTable(run.out, "wave          bytes",
              {"bytes", "sound", "peak", "hit", "rms", ">150Hz", "centroid", "attack>1k", "pitch", "fall20", "@330ms", "end", "lines"},
              waves);
    readTable(run.out, "wave          crest", {"crest", "flat", "jump3ms", "fall40", "0.5-2kHz", ">2kHz", "mean"}, waves);
    return waves;
}

struct Row {
    std::vector<std::string> drums;
    std::string figure;
    double low, high;
};

}  // namespace

TEST(KitVoicing, EveryStrokeHasTheFiguresOfARecordedDrum) {
    const std::vector<std::string> skins = {"kick", "hitom", "medtom", "lotom"}, toms = {"hitom", "medtom", "lotom"};
    const std::vector<std::string> all = {"kick", "snare", "hihat", "ohat", "crash", "hitom", "medtom", "lotom"};
    const std::vector<Row> rows = {
        // Recorded snares: centroid 0.86 to 1.5 kHz, a tenth of the energy
        // above 2 kHz or less, peaks well over their level.
        {{"snare"}, "centroid", 1200, 2000},
        {{"snare"}, ">2kHz", -99, -11},
        {{"snare"}, "crest", 9, 99},
        // Struck skins: a peak over the ring, no run of samples pressed
        // against it, no leap from one sample to the next at the start.
        {skins, "crest", 7, 99},
        {skins, "flat", 0, 2},
        // Recorded kicks move 2 to 9 steps a sample at their start; toms,
        // struck by a stick, up to some 60.
        {{"kick"}, "jump3ms", 0, 12},
        {toms, "jump3ms", 0, 40},
        {{"hihat", "ohat"}, "0.5-2kHz", -18, 0},
        {{"crash"}, "lines", 12, 20},
        {all, "mean", -0.2, 0.2},
    };
    const auto waves = reportOf(madeKit().dir.path);
    for (const Row& row : rows)
        for (const std::string& drum : row.drums)
            for (const char* n : {"01", "02", "03"}) {
                const std::string name = drum + n + ".wav";
                SCOPED_TRACE(name + " " + row.figure);
                ASSERT_TRUE(waves.count(name) && waves.at(name).count(row.figure));
                const double got = waves.at(name).at(row.figure);
                EXPECT_GE(got, row.low);
                EXPECT_LE(got, row.high);
            }
    // A tom of plain sines has its centroid on its note; the head's upper
    // modes lift it well above.
    for (const std::string& drum : toms)
        for (const char* n : {"01", "02", "03"}) {
            const Figures& f = waves.at(drum + n + ".wav");
            ASSERT_TRUE(f.count("pitch")) << drum << n;
            EXPECT_GE(f.at("centroid") / f.at("pitch"), 1.09) << drum << n;
        }
}
