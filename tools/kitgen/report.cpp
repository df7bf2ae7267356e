/*
 * Measures a kit's wave files and prints two tables. printReport goes through drumFiles three
 * entries at a time, one drum with its variants, printing a line for each file and then how far
 * the three lie apart. The figures are also collected as they are made, and printShapes prints the
 * second table from them without reading the files again. A file that cannot be measured costs its
 * own line and its drum's comparison, and sets the exit status, but the report goes on.
 */
#include "report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "analysis.h"
#include "drums.h"

namespace {

// The bytes the player sends to the card, in steps from silence; empty when
// the file is missing or too short to be played.
bool playedSteps(const std::filesystem::path& path, std::vector<double>& steps) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::vector<unsigned char> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Also keeps size() - 289 below from wrapping round, as it is unsigned.
    if (b.size() < 400) return false;
    steps.clear();
    // Takes size - 399 bytes, so a file of exactly 400 gives one step, byte 111. Byte 128 becomes
    // 0, byte 0 becomes -128 and byte 255 becomes 127.
    for (std::size_t i = 111; i <= b.size() - 289; ++i) steps.push_back(b[i] - 128.0);
    return true;
}

// The pattern must take exactly one double. Text past 63 characters is cut, not overrun.
std::string format(const char* pattern, double a) {
    char text[64];
    std::snprintf(text, sizeof text, pattern, a);
    return text;
}

// The stroke's shape, a line a wave, under the first table.
void printShapes(const std::vector<std::pair<std::string, SoundFigures>>& waves, std::ostream& out) {
    out << "\nwave          crest   flat  jump3ms   fall40  0.5-2kHz  >2kHz   mean\n"
           "                 dB      %    steps        s        dB     dB  steps\n";
    for (const auto& [name, s] : waves) {
        std::string line = name;
        // Pads or cuts the name to 12 columns, so that the figures stay under their headings.
        line.resize(12, ' ');
        out << line << format("%7.1f", s.crestDb) << format("%7.1f", 100 * s.flatTop) << format("%9.0f", s.jump)
            << format("%9.3f", s.fall40) << format("%10.1f", s.midShareDb) << format("%7.1f", s.highShareDb)
            << format("%+7.2f", s.mean) << "\n";
    }
}

}  // namespace

int printReport(const std::filesystem::path& kitDir, std::ostream& out) {
    int status = 0;
    out << "wave          bytes  sound   peak    hit    rms  >150Hz  centroid  attack>1k  pitch   fall20  @330ms   end  lines\n"
           "                       s    dBFS   dBFS   dBFS    dBFS        Hz         dB     Hz        s   steps    dB     dB\n";
    const auto& files = drumFiles();
    std::vector<std::pair<std::string, SoundFigures>> measured;
    // Relies on the table holding each drum's three files next to each other, and on its length
    // being a multiple of three. Their order within the three is free, since f is filled by
    // variant number.
    for (std::size_t d = 0; d < files.size(); d += 3) {
        // Slot 0 stays unused, so that variants 1..3 index directly.
        SoundFigures f[4];
        bool all = true;
        for (std::size_t k = d; k < d + 3; ++k) {
            const DrumFile& file = files[k];
            std::vector<double> steps;
            std::string line = file.name;
            line.resize(12, ' ');
            if (!playedSteps(kitDir / "data" / file.name, steps)) {
                out << line << "  cannot be read, or shorter than 400 bytes\n";
                status = 1;
                all = false;
                // Moves on to the drum's next variant, which is still measured and listed.
                continue;
            }
            const SoundFigures s = measureSound(steps);
            f[file.variant] = s;
            measured.emplace_back(file.name, s);
            // The size is the whole file's, while the other figures come from the played steps
            // alone. A figure without a usable value prints as a dash of the same width.
            out << line << format("%7.0f", std::filesystem::file_size(kitDir / "data" / file.name))
                << format("%7.2f", s.sounding) << format("%7.1f", s.peakDb) << format("%7.1f", s.hitDb) << format("%7.1f", s.rmsDb)
                << format("%8.1f", s.rmsAbove150Db) << format("%10.0f", s.centroidHz) << format("%11.1f", s.attackHighDb)
                << (s.pitchHz > 0 ? format("%7.1f", s.pitchHz) : std::string("      -"))
                << format("%9.3f", s.fall20) << format("%8.1f", s.stepsAt330) << (s.endDb < 0 ? format("%6.1f", s.endDb) : std::string("     -"))
                << (s.linesDb > 0 ? format("%7.1f", s.linesDb) : std::string("      -")) << "\n";
        }
        // A comparison needs all three; a missing one would enter as an empty slot of f.
        if (!all) continue;
        // Variants 1, 2, 3 as the program numbers them: soft, medium, hard.
        double lowPitch = 1e9, highPitch = 0, shortest = 1e9, longest = 0, dark = 1e9, bright = 0;
        for (int v = 1; v <= 3; ++v) {
            // Variants without a pitch are left out. If none has one, highPitch stays 0 and the
            // line below shows a dash instead of a ratio.
            if (f[v].pitchHz > 0) {
                lowPitch = std::min(lowPitch, f[v].pitchHz);
                highPitch = std::max(highPitch, f[v].pitchHz);
            }
            shortest = std::min(shortest, f[v].fall20);
            longest = std::max(longest, f[v].fall20);
            dark = std::min(dark, f[v].centroidHz);
            bright = std::max(bright, f[v].centroidHz);
        }
        // The two rms figures are medium against soft, then hard against medium. Pitch is the
        // widest interval, so 100 and 200 Hz give 12 semitones. The others are the spread as a
        // share of the largest: fall20 from 0.15 to 0.20 s gives 25 %.
        out << "  variants 1-2-3: rms " << format("%+.1f", f[2].rmsDb - f[1].rmsDb) << format(" %+.1f dB", f[3].rmsDb - f[2].rmsDb)
            << ", pitch " << (highPitch > 0 ? format("%.2f semitones", 12 * std::log2(highPitch / lowPitch)) : std::string("-"))
            << ", fall20 " << format("%.0f %%", longest > 0 ? 100 * (longest - shortest) / longest : 0.0)
            << ", centroid " << format("%.0f %%", bright > 0 ? 100 * (bright - dark) / bright : 0.0) << "\n";
    }
    printShapes(measured, out);
    return status;
}
