/*
 * Makes a kit from a folder of sound files. filesByWave sorts the folder's files by the wave each
 * would make, samplesIn reads one file for each wave in the order of the program's table, and
 * installRecorded turns them into waves and installs the kit. Problems with the source are thrown
 * before installKit is called, and messages are held in string streams until it has returned.
 */
#include "sample_import.h"

#include <sndfile.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>

#include "drums.h"
#include "kit_install.h"
#include "sound_file.h"
#include "stroke_names.h"

namespace fs = std::filesystem;

namespace {

std::string lower(std::string s) {
    // tolower is undefined for a negative char, which a byte above 127 can be, hence the cast
    // first.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The endings libsndfile's formats go by, and the usual other spellings.
const std::set<std::string>& audioExtensions() {
    // Built once, on the first call, and shared after that.
    static const std::set<std::string> known = [] {
        std::set<std::string> e = {"wav", "wave", "flac", "ogg", "oga", "aif", "aiff", "aifc", "au", "snd",
                                   "caf", "w64", "rf64", "opus", "mp3", "voc", "raw"};
        int count = 0;
        // The library is asked how many major formats it has, then for each by index: format goes
        // in as the index, and the extension comes back in the same struct.
        sf_command(nullptr, SFC_GET_FORMAT_MAJOR_COUNT, &count, sizeof count);
        for (int i = 0; i < count; ++i) {
            SF_FORMAT_INFO info{};
            info.format = i;
            if (sf_command(nullptr, SFC_GET_FORMAT_MAJOR, &info, sizeof info) == 0 && info.extension)
                e.insert(lower(info.extension));
        }
        // Has to follow the loop, which may have put it in again.
        e.erase("raw");  // headerless: nothing to read the rate from
        return e;
    }();
    return known;
}

// The wave file a sound file of SRC makes: by the stroke its name says, or,
// in a kit's own data/ (it holds ketoba.pal), by the file it is, since
// there the names are the program's table and snare02.wav is the hard one.
std::string waveMadeBy(const fs::path& file, bool kitData) {
    if (kitData) {
        // The ending is replaced, so Snare02.FLAC counts as snare02.wav. A name outside the table
        // gives an empty string, and the file is passed over.
        const std::string name = lower(file.stem().string()) + ".wav";
        for (const DrumFile& d : drumFiles())
            if (d.name == name) return name;
        return "";
    }
    const Stroke stroke = strokeNamed(file.stem().string());
    // Instrument 0 stands for a name that says no stroke.
    return stroke.instrument ? waveFileOf(stroke.instrument, stroke.variant) : "";
}

// The sound files of SRC by the wave file they make.
std::map<std::string, std::vector<fs::path>> filesByWave(const fs::path& source) {
    std::map<std::string, std::vector<fs::path>> found;
    const bool kitData = fs::is_regular_file(source / "ketoba.pal");
    // Looks at the folder itself only; subfolders are not entered.
    for (const auto& entry : fs::directory_iterator(source)) {
        if (!entry.is_regular_file()) continue;
        const fs::path& p = entry.path();
        const std::string ext = lower(p.extension().string());
        // The extension comes with its dot, so a size under 2 means none or a lone dot; ".WAV" is
        // looked up as "wav".
        if (ext.size() < 2 || !audioExtensions().count(ext.substr(1))) continue;
        const std::string wave = waveMadeBy(p, kitData);
        // Several files may claim one wave. They are all kept here, so that samplesIn can name two
        // of them when it refuses.
        if (!wave.empty()) found[wave].push_back(p);
    }
    return found;
}

}  // namespace

std::vector<RecordedSound> samplesIn(const fs::path& source, std::ostream& notes) {
    if (!fs::is_directory(source)) throw std::runtime_error(source.string() + ": not a folder");
    auto found = filesByWave(source);
    if (found.empty())
        throw std::runtime_error(source.string() +
                                 ": no sound file named like a stroke (kick01.wav or kick-soft.wav ... lotom03.wav)");
    std::vector<RecordedSound> sounds;
    // Following the table, not the folder, keeps sounds and notes in the same order whatever order
    // the file system lists files in.
    for (const DrumFile& d : drumFiles()) {
        auto it = found.find(d.name);
        if (it == found.end()) {
            notes << d.name << ": none in " << source.string() << ", the built-in one\n";
            continue;
        }
        // Sorted so that the error names the same two files on each run.
        std::sort(it->second.begin(), it->second.end());
        if (it->second.size() > 1)
            throw std::runtime_error(it->second[1].string() + ": a second file for the " + strokeWords(d.instrument, d.variant) +
                                     " (" + d.name + ") beside " + it->second[0].string());
        Take take = readSoundFile(it->second[0]);
        sounds.push_back({d.instrument, d.variant, std::move(take.samples), take.seconds, it->second[0].string()});
    }
    return sounds;
}

void installRecorded(std::vector<RecordedSound>& sounds, const fs::path& out, const std::string& notes, std::ostream& told) {
    std::ostringstream made;
    // The waves come first, so a sound that is only silence throws before the output folder is
    // handed to installKit.
    const auto waves = recordedWaves(sounds, made);
    installKit(out, waves, made);
    // Reached only if installKit did not throw; a failed import writes no notes to told.
    told << notes << made.str();
}

void makeKitFromSamples(const fs::path& source, const fs::path& out, std::ostream& told) {
    // Comes before any sound is read, so a refused pair of folders costs no work.
    refuseSourceInKit(source, out);
    std::stringstream notes;
    std::vector<RecordedSound> sounds = samplesIn(source, notes);
    installRecorded(sounds, out, notes.str(), told);
}
