/*
 * Works out which file each output name of a run would really reach, and gives back the first
 * reason why one may not be written. checkOutputs settles the kit folders, has the Checker gather
 * what the program reads and which songs lie there, adds the script, and then passes the outputs
 * one by one through check. The lists must be complete before the first check, while `taken` grows
 * with each accepted output so that later ones are compared with it. Paths are compared after
 * links are resolved, and existing files by identity as well.
 */
#include "host/run/output_checks.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <optional>

#include "host/run/machine_setup.h"

namespace fs = std::filesystem;

namespace host {

namespace {

// Enough of a file to tell a song from a trace or a dump.
constexpr std::size_t headBytes = 4096;
// As many links as the kernel follows before it gives up.
constexpr int mostLinks = 40;

// Case is ignored, so DATA matches data. The casts are needed because tolower is undefined for
// negative values, which bytes from 0x80 up would be where char is signed.
bool sameName(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// Goes component by component, and both paths must end together: kit/a does not match kit/a/b
// although the shared part agrees.
bool samePath(const fs::path& a, const fs::path& b) {
    auto x = a.begin(), y = b.begin();
    for (; x != a.end() && y != b.end(); ++x, ++y)
        if (!sameName(x->string(), y->string())) return false;
    return x == a.end() && y == b.end();
}

// weakly_canonical resolves links in the part of the path that exists and keeps the rest, so a
// file not made yet still gets a comparable path. If it fails, only the text is tidied.
fs::path settled(const fs::path& path) {
    std::error_code error;
    fs::path real = fs::weakly_canonical(path, error);
    return error ? path.lexically_normal() : real;
}

// lstat looks at the link itself; stat would follow it and fail when the link points at nothing.
bool isLink(const fs::path& path) {
    struct stat status {};
    return lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode);
}

// The file that writing `path` would reach: every link followed, the
// last one too when it points at nothing, which `dangling` then says.
fs::path reached(const fs::path& path, bool& dangling) {
    std::error_code error;
    // exists follows links, so a link for which it says no has a missing end.
    dangling = !fs::exists(path, error) && isLink(path);
    if (!dangling) return settled(path);
    // Only the folder is settled; the last name stays as it is so that the loop can still see
    // whether it is a link.
    fs::path at = settled(path.parent_path()) / path.filename();
    for (int links = 0; links < mostLinks && isLink(at); ++links) {
        const fs::path to = fs::read_symlink(at, error);
        if (error) break;
        // A relative link counts from the folder that holds it: /k/out leading to ../b/x gives
        // /k/../b/x, which the next line settles to /b/x.
        at = to.is_absolute() ? to : at.parent_path() / to;
        at = settled(at.parent_path()) / at.filename();
    }
    return at.lexically_normal();
}

// The song file named on the command line, as the program will look it up.
std::optional<fs::path> songNamed(const HostOptions& options) {
    std::string tail = commandTailOf(options);
    // The tail begins with a space. If it holds nothing but spaces, find_first_not_of gives npos
    // and erase empties it, so no song counts as named.
    tail.erase(0, tail.find_first_not_of(' '));
    if (tail.empty()) return std::nullopt;
    std::replace(tail.begin(), tail.end(), '\\', '/');
    return fs::path(tail).lexically_normal();
}

// A file that cannot be opened gives an empty head, as gcount is then 0, and looksLikeSong turns
// that down.
std::string headOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::string head(headBytes, '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0)));
    return head;
}

bool hasExtension(const fs::path& path, const char* extension) {
    return sameName(path.extension().string(), extension);
}

// `kits` must be filled first, then readKits called, then check for each output; the other lists
// are derived from `kits`.
struct Checker {
    std::vector<fs::path> kits;
    std::vector<fs::path> readFiles;  // beside data/, which is read whole
    std::vector<fs::path> songs;      // the kits' other songs
    // The same by their names in a kit: a file of that name in any of the
    // kit folders stands for it, as the first folder is looked in first.
    std::vector<fs::path> readNames, songNames;
    // An accepted output, with the words that name it when a later one clashes with it.
    struct Taken {
        fs::path target;
        std::string what;
        bool picture;  // a script's pictures may follow one another in a file
    };
    std::vector<Taken> taken;

    // Works on the text alone, so both paths must be settled already. With folder /k/a, the target
    // /k/a/b gives "b" and is inside, while /k/c gives "../c" and is not. The folder itself gives
    // "." and counts as inside.
    static bool inFolder(const fs::path& target, const fs::path& folder) {
        const fs::path inside = target.lexically_relative(folder);
        return !inside.empty() && *inside.begin() != "..";
    }

    // `target` is `file`: by name in any case, or as the same file.
    static bool isFile(const fs::path& target, const fs::path& file, bool exists) {
        std::error_code error;
        if (samePath(target, file)) return true;
        // Finds a hard link, whose path tells nothing of the other name. It is asked only for a
        // target that exists, since a file not made yet has no identity to compare.
        return exists && fs::equivalent(target, file, error);
    }

    // Refuses a target in three cases: its path begins with data inside a kit, even if no such
    // folder is there yet; it lies where a kit's data entry leads; or it is the same file as an
    // entry directly in that folder.
    bool inData(const fs::path& target, bool exists) const {
        for (const fs::path& kit : kits) {
            if (inFolder(target, kit) && sameName(target.lexically_relative(kit).begin()->string(), "data"))
                return true;
            std::error_code error;
            for (const fs::directory_entry& entry : fs::directory_iterator(kit, error)) {
                if (!sameName(entry.path().filename().string(), "data")) continue;
                // The data entry may itself be a link, so it is settled the same way as the target
                // before the two are compared.
                const fs::path data = settled(entry.path());
                if (inFolder(target, data)) return true;
                if (!exists) continue;
                for (const fs::directory_entry& file : fs::directory_iterator(data, error))
                    if (fs::equivalent(target, file.path(), error)) return true;
            }
        }
        return false;
    }

    // A match needs no file to be there. With kits /w and /k, a target /w/Default.txt is caught
    // even if only /k holds default.txt, because the new file would be found before it.
    bool namedInKit(const fs::path& target, const std::vector<fs::path>& names) const {
        for (const fs::path& kit : kits) {
            if (!inFolder(target, kit)) continue;
            const fs::path inKit = target.lexically_relative(kit);
            for (const fs::path& name : names)
                if (samePath(inKit, name)) return true;
        }
        return false;
    }

    // Why `target` may not be written, or "".
    std::string refusal(const fs::path& target, bool dangling) const {
        // The reasons are tried from data/ down to the dangling link, so a link to a missing file
        // inside data/ is refused for data/ and not for being a link.
        std::error_code error;
        const bool exists = fs::exists(target, error);
        if (inData(target, exists)) return "the kit's data/ folder is the program's own";
        if (namedInKit(target, readNames)) return "the program reads that file";
        for (const fs::path& read : readFiles)
            if (isFile(target, read, exists)) return "the program reads that file";
        if (namedInKit(target, songNames)) return "is a song of the kit";
        for (const fs::path& song : songs)
            if (isFile(target, song, exists)) return "is a song of the kit";
        if (dangling)
            return "is a link to " + target.string() + ", which is not there; a run never makes a file through a link";
        return "";
    }

    // Gives "" and records the target in `taken`, or gives the message and records nothing.
    std::string check(const std::string& what, const std::string& path, bool picture) {
        const fs::path named = fs::path(path).lexically_normal();
        const fs::path folder = named.parent_path();
        std::error_code error;
        if (!fs::is_directory(folder, error)) return what + ": there is no folder " + folder.string();
        // Making a file in a folder takes both write and search permission on it.
        if (access(folder.c_str(), W_OK | X_OK) != 0) return what + ": the folder " + folder.string() + " is not writable";
        if (fs::is_directory(named, error)) return what + ": is a folder";
        bool dangling = false;
        const fs::path target = reached(named, dangling);
        if (std::string why = refusal(target, dangling); !why.empty()) return what + ": " + why + "; choose another name";
        // Two script outputs may share a file, but a recording and a script's shot may not, as
        // both sides must be pictures.
        for (const Taken& other : taken)
            if (other.target == target && !(picture && other.picture))
                return what + ": " + other.what + " writes that file too";
        taken.push_back({target, what, picture});
        return "";
    }

    // What the program reads from the kits, and the kits' songs.
    void readKits(const HostOptions& options) {
        // A song named by its path, under a DOS name of its own.
        for (const auto& [dosName, file] : options.namedFiles) readFiles.push_back(settled(file));
        const std::optional<fs::path> song = songNamed(options);
        // Without a song on the command line, demo.txt takes its place among the files read.
        readNames = {"default.txt", song ? *song : fs::path("demo.txt")};
        for (const fs::path& kit : kits) {
            // The settled path is kept beside the name: if default.txt is a link out of the kit,
            // the name alone would not protect the file it leads to.
            for (const fs::path& name : readNames) readFiles.push_back(settled(kit / name));
            std::error_code error;
            for (const fs::directory_entry& entry : fs::directory_iterator(kit, error)) {
                // The extension is tested first, and then the kind, so that headOf opens only
                // regular files; a pipe could make it wait.
                if (!hasExtension(entry.path(), ".txt") || !entry.is_regular_file(error)) continue;
                if (!looksLikeSong(headOf(entry.path()))) continue;
                songs.push_back(settled(entry.path()));
                songNames.push_back(entry.path().filename());
            }
        }
    }
};

// `what` opens the error message and `name` is the path as the user gave it, still to be resolved
// by hostPath.
struct Output {
    std::string what, name;
    bool picture;
};

// The order here decides which of two clashing outputs is refused: the later one, with the earlier
// named in the message. Dumps are marked as pictures too, so they may share a file with shots.
std::vector<Output> outputsOf(const HostOptions& options, const std::vector<ScriptEvent>& script) {
    std::vector<Output> outputs;
    if (!options.recordAudio.empty()) outputs.push_back({"--record-audio " + options.recordAudio, options.recordAudio, false});
    if (!options.tracePorts.empty()) outputs.push_back({"--trace-ports " + options.tracePorts, options.tracePorts, false});
    for (const ScriptEvent& event : script) {
        if (event.kind == ScriptEvent::Kind::key) continue;
        outputs.push_back({"script " + options.script + " line " + std::to_string(event.line) + ": " +
                               (event.kind == ScriptEvent::Kind::shot ? "shot " : "dump ") + event.file,
                           event.file, true});
    }
    return outputs;
}

}  // namespace

// Control bytes mark a file as binary, apart from tab, line ends and 0x1A, the DOS end-of-file
// mark. Bytes from 0x80 up pass, which needs the unsigned loop variable: as negative values they
// would fall below 0x20.
bool looksLikeSong(const std::string& head) {
    for (unsigned char c : head)
        if ((c < 0x20 && c != '\r' && c != '\n' && c != '\t' && c != 0x1A) || c == 0x7F) return false;
    // An editor's byte order mark is no item.
    const std::size_t start = head.rfind("\xEF\xBB\xBF", 0) == 0 ? 3 : 0;
    // "  12 4" is judged by its '1' and passes, while "key 12" fails on its 'k'. An empty or blank
    // head finds nothing and is no song.
    const std::size_t first = head.find_first_not_of(" \t\r\n", start);
    if (first == std::string::npos) return false;
    const char c = head[first];
    return std::isdigit(static_cast<unsigned char>(c)) || c == '-' || c == '+' || c == '.' || c == ',';
}

std::string checkOutputs(const HostOptions& options, const std::string& workingDirectory,
                         const std::vector<ScriptEvent>& script, const std::vector<std::string>& kitFolders) {
    Checker checker;
    for (const std::string& kit : kitFolders) checker.kits.push_back(settled(kit));
    checker.readKits(options);
    // The script may lie outside the kits, so readKits would not find it.
    if (!options.script.empty()) checker.readFiles.push_back(settled(hostPath(workingDirectory, options.script)));
    for (const Output& output : outputsOf(options, script)) {
        const std::string path = hostPath(workingDirectory, output.name);
        if (std::string problem = checker.check(output.what, path, output.picture); !problem.empty()) return problem;
    }
    return "";
}

std::string checkOutputs(const HostOptions& options, const std::string& workingDirectory,
                         const std::vector<ScriptEvent>& script) {
    // The working directory goes first, since it is looked in before the read-only folders.
    std::vector<std::string> kits{workingDirectory};
    kits.insert(kits.end(), options.readOnlyDirs.begin(), options.readOnlyDirs.end());
    return checkOutputs(options, workingDirectory, script, kits);
}

}  // namespace host
