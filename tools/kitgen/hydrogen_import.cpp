/*
 * Turns a drumkit on disk into recorded strokes and hands them to the installer. hydrogenStrokes()
 * gets the text of drumkit.xml from a folder, a loose file or an archive, lets parseDrumkit() and
 * kitStrokes() choose the layers, and checks the chosen names before a sound is opened or
 * extracted. Folder and archive then meet again in one map from layer name to real path, from
 * which each stroke's samples are read and scaled.
 */
#include "hydrogen_import.h"

#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>

#include "drumkit_archive.h"
#include "hydrogen_kit.h"
#include "kit_install.h"
#include "sample_import.h"
#include "sound_file.h"
#include "stroke_names.h"

namespace fs = std::filesystem;

namespace {

std::string readText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error(file.string() + ": cannot be read");
    std::string text;
    char block[65536];
    // The last read comes up short and fails, yet has delivered bytes; gcount() keeps them. A file
    // of 70000 bytes arrives as 65536 and then 4464.
    while (in.read(block, sizeof block) || in.gcount() > 0) {
        text.append(block, static_cast<std::size_t>(in.gcount()));
        if (text.size() > (4u << 20)) throw std::runtime_error(file.string() + ": larger than a drumkit.xml could be");
    }
    return text;
}

// A name from drumkit.xml as it may reach a terminal: no control bytes.
std::string printable(std::string text) {
    // Bytes from 0x80 up are left alone, so UTF-8 names stay whole.
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
    return text;
}

// A layer's file must lie in the kit's folder: drumkit.xml names no other.
void checkInside(const std::string& name, const fs::path& kit) {
    const fs::path p(name);
    bool leaves = p.is_absolute();
    // Only a whole part ".." counts: "a..b.wav" passes, while "x/../a.wav" is refused although it
    // would end up inside.
    for (const fs::path& part : p) leaves = leaves || part == "..";
    if (leaves) throw std::runtime_error(kit.string() + ": drumkit.xml names " + printable(name) + ", outside the kit's folder");
}

}  // namespace

std::vector<RecordedSound> hydrogenStrokes(const fs::path& drumkit, std::ostream& notes) {
    const bool folder = fs::is_directory(drumkit);
    const fs::path xmlFile = folder ? drumkit / "drumkit.xml" : drumkit;
    // Declared out here because the extracted copies are deleted with it, and they are read in the
    // loop further down.
    std::optional<DrumkitArchive> archive;
    HydrogenKit kit;
    // Whatever is neither a folder nor named drumkit.xml is taken for an archive.
    if (folder || drumkit.filename() == "drumkit.xml") {
        kit = parseDrumkit(readText(xmlFile));
    } else {
        archive.emplace(drumkit);
        kit = parseDrumkit(archive->drumkitXml());
    }
    std::vector<int> lacking;
    const std::vector<HydrogenStroke> strokes = kitStrokes(kit, lacking);
    if (strokes.empty()) throw std::runtime_error(drumkit.string() + ": none of its instruments is one of the kit's drums");
    // A set, since an instrument with one layer names the same file for all three strokes.
    std::set<std::string> names;
    for (const HydrogenStroke& s : strokes) {
        checkInside(s.file, drumkit);
        names.insert(s.file);
    }
    std::map<std::string, fs::path> files;
    if (archive) files = archive->extract(names);
    else
        for (const std::string& n : names) files[n] = xmlFile.parent_path() / n;
    const std::string kitName = printable(kit.name.empty() ? drumkit.filename().string() : kit.name);
    std::vector<RecordedSound> sounds;
    for (const HydrogenStroke& s : strokes) {
        const auto f = files.find(s.file);
        const std::string origin = kitName + "/" + printable(s.file) + " (" + printable(s.from) + ")";
        // This can happen with an archive alone: for a folder each name was given a path above,
        // whether or not the file exists.
        if (f == files.end()) throw std::runtime_error(drumkit.string() + ": " + printable(s.file) + " is not in the archive");
        Take take;
        try {
            take = readSoundFile(f->second);
        } catch (const std::runtime_error& e) {
            // An archive's copy has a name that means nothing to the user:
            // say the layer's.
            const std::string shown = archive ? origin : printable(f->second.string());
            // Relies on readSoundFile's message starting with the path and ": ". From
            // "/tmp/x/0.wav: reason" it cuts 12 + 2 characters and keeps "reason".
            throw std::runtime_error(shown + ": " + std::string(e.what()).substr(f->second.string().size() + 2));
        }
        for (double& v : take.samples) v *= s.gain;
        sounds.push_back({s.instrument, s.variant, std::move(take.samples), take.seconds, origin});
    }
    for (int drum : lacking)
        notes << drumName(drum) << ": " << kitName << " has no such instrument, the built-in " << drumName(drum) << "\n";
    return sounds;
}

void makeKitFromHydrogen(const fs::path& drumkit, const fs::path& out, std::ostream& told) {
    refuseSourceInKit(drumkit, out);
    // The notes are held back as text, so when hydrogenStrokes() throws, none of them has reached
    // `told`.
    std::ostringstream notes;
    std::vector<RecordedSound> sounds = hydrogenStrokes(drumkit, notes);
    installRecorded(sounds, out, notes.str(), told);
}
