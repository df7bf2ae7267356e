#include "sample_import.h"

#include <sndfile.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>

#include "dither.h"
#include "drums.h"
#include "kit_writer.h"
#include "sound_file.h"
#include "synth.h"
#include "wave_layout.h"

namespace fs = std::filesystem;

namespace {

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The endings libsndfile's formats go by, and the usual other spellings.
const std::set<std::string>& audioExtensions() {
    static const std::set<std::string> known = [] {
        std::set<std::string> e = {"wav", "wave", "flac", "ogg", "oga", "aif", "aiff", "aifc", "au", "snd",
                                   "caf", "w64", "rf64", "opus", "mp3", "voc", "raw"};
        int count = 0;
        sf_command(nullptr, SFC_GET_FORMAT_MAJOR_COUNT, &count, sizeof count);
        for (int i = 0; i < count; ++i) {
            SF_FORMAT_INFO info{};
            info.format = i;
            if (sf_command(nullptr, SFC_GET_FORMAT_MAJOR, &info, sizeof info) == 0 && info.extension)
                e.insert(lower(info.extension));
        }
        e.erase("raw");  // headerless: nothing to read the rate from
        return e;
    }();
    return known;
}

}  // namespace

std::vector<unsigned char> importSample(const fs::path& file, bool& cut, double& seconds) {
    std::vector<double> x = readSoundFile(file);
    double top = 0;
    for (double s : x) top = std::max(top, std::abs(s));
    if (!(top > 1e-4)) throw std::runtime_error(file.string() + ": holds only silence, once mixed to mono");
    // Leading silence: everything before the sound first comes within 40 dB
    // of its peak, less a millisecond to keep the attack whole.
    std::size_t start = 0;
    while (start < x.size() && std::abs(x[start]) < top * 0.01) ++start;
    start = start > 22 ? start - 22 : 0;
    std::vector<double> steps(x.begin() + static_cast<long>(start), x.end());
    seconds = steps.size() / sampleRate;
    for (double& s : steps) s *= kitPeakSteps / top;
    for (std::size_t i = 0; i < 22 && i < steps.size(); ++i) steps[i] *= i / 22.0;
    // A sample that stops while it still sounds gets the short fade too.
    cut = endWhereQuiet(steps, 0.35);
    return layOut(ditherToBytes(steps, 0x53414D50u));
}

int makeKitFromSamples(const fs::path& source, const fs::path& out, std::ostream& told, std::ostream& errors) {
    // Told only once the kit is in place: a failure says one line, no more.
    std::ostringstream notes;
    try {
        if (!fs::is_directory(source)) throw std::runtime_error(source.string() + ": not a folder");
        // The kit's names without ".wav", against the files SRC holds.
        std::map<std::string, std::vector<fs::path>> found;
        for (const auto& entry : fs::directory_iterator(source)) {
            if (!entry.is_regular_file()) continue;
            const fs::path& p = entry.path();
            std::string ext = lower(p.extension().string());
            if (ext.size() < 2 || !audioExtensions().count(ext.substr(1))) continue;
            found[lower(p.stem().string())].push_back(p);
        }
        std::map<std::string, Bytes> waves;
        std::vector<std::string> builtIn;
        for (const DrumFile& d : drumFiles()) {
            const std::string stem = d.name.substr(0, d.name.size() - 4);
            auto it = found.find(stem);
            if (it == found.end()) {
                builtIn.push_back(d.name);
                continue;
            }
            std::sort(it->second.begin(), it->second.end());
            if (it->second.size() > 1)
                throw std::runtime_error(it->second[1].string() + ": a second file for " + d.name + " beside " +
                                         it->second[0].string());
            bool cut = false;
            double seconds = 0;
            Bytes data = importSample(it->second[0], cut, seconds);
            waves[d.name] = waveFile(data, 22050);
            notes << d.name << ": from " << it->second[0].string();
            if (cut) {
                char text[96];
                std::snprintf(text, sizeof text, ", %.2f s cut to %.2f s with a fade", seconds, longestSignal / sampleRate);
                notes << text;
            }
            notes << "\n";
        }
        if (waves.empty())
            throw std::runtime_error(source.string() + ": no sound file named like the kit's waves (kick01.wav ... lotom03.wav)");
        for (const std::string& name : builtIn) notes << name << ": none in " << source.string() << ", the built-in one\n";

        // Everything is made in a folder beside OUT and only then moved in.
        const fs::path target = fs::absolute(out).lexically_normal();
        const fs::path parent = target.has_filename() ? target.parent_path() : target.parent_path().parent_path();
        fs::create_directories(parent);
        std::string pattern = (parent / ".kitgen-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error(parent.string() + ": cannot make a temporary folder");
        const fs::path temporary = pattern;
        try {
            writeKit(temporary, waves);
            if (!fs::exists(target)) {
                fs::rename(temporary, target);
                told << notes.str();
                return 0;
            }
            if (!fs::is_directory(target)) throw std::runtime_error(target.string() + ": not a folder");
            // An old kit: each file replaced whole, what else is there kept.
            fs::create_directories(target / "data");
            for (const auto& entry : fs::recursive_directory_iterator(temporary))
                if (entry.is_regular_file()) fs::rename(entry.path(), target / fs::relative(entry.path(), temporary));
            fs::remove_all(temporary);
            told << notes.str();
        } catch (...) {
            std::error_code ignored;
            fs::remove_all(temporary, ignored);
            throw;
        }
    } catch (const std::exception& e) {
        errors << "kitgen: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
