/*
 * Clears an old whole-kit copy out of the user's data folder by giving its entries one of three
 * fates: shipped files that still match the table are deleted, other entries are moved under
 * kits/NAME, and those that cannot move stay. oldEntries takes the full list before anything
 * changes, contents ahead of their folder, so that a folder can be removed once it is empty. Links
 * inside the copy are handled as links, so what they point to is neither hashed nor entered. One
 * line on standard output tells the result.
 */
#include "host/run/kit_upgrade.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <system_error>
#include <vector>

#include "host/run/kit_folder.h"
#include "host/run/printable_text.h"

namespace fs = std::filesystem;

namespace host {

namespace {

// What kitgen made for 0.1.0, as its first start copied it.
constexpr ShippedFile oldVersionFiles[] = {
    {"chaos.txt", 52, 0x9bea425a2b2a59c9ull},
    {"data/#.awd", 48, 0x71cad75a06a279d4ull},
    {"data/0.awd", 48, 0x0e5571c5b9404e64ull},
    {"data/1.awd", 48, 0x5f81b5f8bb3f2951ull},
    {"data/2.awd", 48, 0x50ec82e447f4adceull},
    {"data/3.awd", 48, 0x70cbf3699d916e8eull},
    {"data/4.awd", 48, 0xe804fa7f7ad76248ull},
    {"data/5.awd", 48, 0xbb20aaac02ce5f1aull},
    {"data/6.awd", 48, 0xbd8755e45714030aull},
    {"data/7.awd", 48, 0x455954dbc4971f82ull},
    {"data/8.awd", 48, 0xd385f38e1a00b858ull},
    {"data/9.awd", 48, 0x3a62891f25f12ce8ull},
    {"data/crash01.wav", 33000, 0x4c34860555af5947ull},
    {"data/crash02.wav", 33000, 0xa1782aed570e85e4ull},
    {"data/crash03.wav", 33000, 0xa0e019ae0ddea3b4ull},
    {"data/demo.awd", 176, 0x6bcee0d9227d3165ull},
    {"data/demomask.awd", 176, 0x0ea1efa00c65ae15ull},
    {"data/hihat01.wav", 33000, 0xd286f9178a13a6e9ull},
    {"data/hihat02.wav", 33000, 0x7028512502d38afeull},
    {"data/hihat03.wav", 33000, 0xa0a2cdab291175cfull},
    {"data/hitom01.wav", 33000, 0x49b1b4a933fdb544ull},
    {"data/hitom02.wav", 33000, 0x98dfae5f8c2add89ull},
    {"data/hitom03.wav", 33000, 0xd1292aa273f5c3eaull},
    {"data/ketoba.bmp", 65078, 0x50eeb0c07062dbe8ull},
    {"data/ketoba.pal", 768, 0x02a7e3964fe8ca39ull},
    {"data/kick01.wav", 33000, 0xd5f8113aba919181ull},
    {"data/kick02.wav", 33000, 0x17df1c492c362eb5ull},
    {"data/kick03.wav", 33000, 0xdb1a0798220bc2b5ull},
    {"data/lotom01.wav", 33000, 0x27dc7467a4c7b742ull},
    {"data/lotom02.wav", 33000, 0xf3996bd2a6cbb1b5ull},
    {"data/lotom03.wav", 33000, 0x7bf92d7e4bd06ef7ull},
    {"data/medtom01.wav", 33000, 0xa87d976586b4dc2bull},
    {"data/medtom02.wav", 33000, 0xa9f694319c488cefull},
    {"data/medtom03.wav", 33000, 0x3e28543a20e12773ull},
    {"data/meter01.awd", 326, 0x27fef25e8ac95fb5ull},
    {"data/meter02.awd", 326, 0x54fdf2d4f7155659ull},
    {"data/meter03.awd", 326, 0x754540a02520c425ull},
    {"data/meter04.awd", 326, 0x0853073ce46aa681ull},
    {"data/ohat01.wav", 33000, 0xc6b741a236db4ff6ull},
    {"data/ohat02.wav", 33000, 0x8bde6c3b190f144aull},
    {"data/ohat03.wav", 33000, 0xd4fe82dc0f66856cull},
    {"data/pause.awd", 212, 0x95f7908447c3af4bull},
    {"data/play.awd", 212, 0x69b3c4c151a714a8ull},
    {"data/pow.awd", 1384, 0x3e4fb8d61fe3829eull},
    {"data/powmask.awd", 1384, 0x6390a5de50fa041eull},
    {"data/sel.awd", 138, 0xb5ad6683b98b7bd1ull},
    {"data/sel01.awd", 224, 0x6a03a8f5ab764596ull},
    {"data/sel02.awd", 224, 0xefeb5cf35fed1bddull},
    {"data/sel03.awd", 224, 0xf5461f12cf039149ull},
    {"data/sel04.awd", 224, 0xc7cd356467aa3f65ull},
    {"data/selhit.awd", 138, 0xbe8d1059fa0e470aull},
    {"data/snare01.wav", 33000, 0x2563219d4b222a8cull},
    {"data/snare02.wav", 33000, 0x0d7cb75ddc017074ull},
    {"data/snare03.wav", 33000, 0x6b88af4cadefb35bull},
    {"data/ss01.awd", 338, 0x8a7b4e1a7ca9f916ull},
    {"data/ss02.awd", 338, 0xbbf489ac5118524full},
    {"data/ss03.awd", 338, 0x7d5f45f79c0909afull},
    {"data/ss04.awd", 338, 0xdfc0c53c27b04cf8ull},
    {"data/stop.awd", 212, 0xb13810209adc2446ull},
    {"default.txt", 12, 0x66723f28447f1e8eull},
    {"demo.txt", 196, 0x7d1b17e7086c5547ull},
    {"funk.txt", 100, 0x981d5519767e672full},
    {"rock.txt", 100, 0xca5db4cc7e8c207bull},
    {"tomfill.txt", 100, 0x08a69251a2a4988eull},
};

// The entries below `root` (but not below root/kits), deepest first, so
// that a folder comes after what it holds.
std::vector<fs::path> oldEntries(const fs::path& root) {
    std::vector<fs::path> entries;
    std::error_code error;
    for (fs::recursive_directory_iterator it(root, fs::directory_options::none, error), end; !error && it != end;
         it.increment(error)) {
        // The kits folder lies inside the old copy's root. It is where files are moved to and
        // where the user's other kits live, so it is left out. disable_recursion_pending has to
        // run before the increment that would enter it.
        if (it.depth() == 0 && it->path().filename() == "kits") {
            it.disable_recursion_pending();
            continue;
        }
        entries.push_back(it->path());
    }
    // The iterator gives a folder before its contents: data, data/a, data/b reversed becomes
    // data/b, data/a, data.
    return {entries.rbegin(), entries.rend()};
}

// Moves one of the user's entries (a link as it is) to the same place in
// `target`; false when it stays where it is.
bool moveOver(const fs::path& entry, const fs::path& target) {
    std::error_code error;
    // rename would replace an existing file without asking. symlink_status counts a dangling link
    // as existing too.
    if (fs::exists(fs::symlink_status(target, error))) return false;
    // A failure here needs no check of its own, since the rename then fails as well. Rename does
    // not copy, so a target on another file system also leaves the entry in place.
    fs::create_directories(target.parent_path(), error);
    fs::rename(entry, target, error);
    return !error;
}

}  // namespace

bool hashOfFile(const fs::path& file, std::uint64_t& hash) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    hash = 0xcbf29ce484222325ull;
    char block[65536];
    // The last block is normally short: read then fails but gcount is above zero, so its bytes
    // still count. For a file of 65536 + 10 bytes the second pass hashes 10 and the third read
    // gives none.
    while (in.read(block, sizeof block) || in.gcount() > 0) {
        for (std::streamsize i = 0; i < in.gcount(); ++i) {
            // A plain char may be negative, and sign extension would then change the upper bits of
            // the hash too.
            hash ^= static_cast<unsigned char>(block[i]);
            hash *= 0x100000001b3ull;
        }
    }
    // The loop also ends on a read error, which does not set eof; hash then covers only part of
    // the file and must not be used.
    return in.eof();
}

bool shippedByOldVersion(const std::string& path, const fs::path& file) {
    std::error_code error;
    // A link does not count as shipped, even if it leads to identical bytes.
    if (!fs::is_regular_file(fs::symlink_status(file, error))) return false;
    for (const ShippedFile& shipped : oldVersionFiles) {
        if (path != shipped.path) continue;
        std::uint64_t hash = 0;
        // The length is cheap to get and rules out edits that change it without reading the file.
        // An edit of default.txt that keeps its 12 bytes is left to the hash.
        return fs::file_size(file, error) == shipped.length && !error && hashOfFile(file, hash) &&
               hash == shipped.hash;
    }
    return false;
}

bool keepOldUserKit(const fs::path& dataFolder, const std::string& kitName) {
    // Once ketoba.bmp has been dropped or moved, the folder no longer holds a kit, so later starts
    // return here.
    if (dataFolder.empty() || !holdsKit(dataFolder)) return true;
    const fs::path own = dataFolder / "kits" / kitName;
    std::vector<std::string> kept;
    std::vector<std::string> stayed;
    std::error_code error;
    for (const fs::path& entry : oldEntries(dataFolder)) {
        const std::string path = entry.lexically_relative(dataFolder).generic_string();
        const auto status = fs::symlink_status(entry, error);
        // Folders are not moved: moveOver makes them anew for the files that need them, and an
        // empty one just goes.
        if (fs::is_directory(status)) {
            fs::remove(entry, error);  // only when emptied
        } else if (shippedByOldVersion(path, entry)) {
            fs::remove(entry, error);
        } else if (moveOver(entry, own / path)) {
            kept.push_back(path);
        } else {
            stayed.push_back(path);
        }
    }
    // The entries came in reversed directory order, which is unspecified.
    std::sort(kept.begin(), kept.end());
    std::string line = "your kit folder from 0.1.0, " + dataFolder.string() + ", ";
    if (kept.empty()) {
        line += "held only what 0.1.0 installed: removed; the installed kit is read in place now";
    } else {
        line += "held " + std::to_string(kept.size()) + " file(s) of your own, kept as your files for the kit " +
                kitName + " in " + own.string() + ":";
        for (const std::string& path : kept) line += " " + path;
    }
    if (!stayed.empty()) line += "; left where they were, as " + own.string() + " has them too:";
    for (const std::string& path : stayed) line += " " + path;
    std::printf("ketoba: %s\n", printable(line).c_str());
    std::fflush(stdout);
    return true;
}

}  // namespace host
