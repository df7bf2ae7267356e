/*
 * Settles which folder the program runs in by trying places in a fixed order: --dir, --kit, the
 * starting folder, then the default kit. The choice is written into options.dir and
 * options.readOnlyDirs, and the status travels up through chooseKit to chooseKitFolder, which then
 * makes file names absolute if the run moves away from the starting folder. The searches share
 * holdsKit as their test of a kit. The environment and the disk are read afresh on each call;
 * nothing is cached.
 */
#include "host/run/kit_folder.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <system_error>

#include "host/run/kit_upgrade.h"
#include "host/run/printable_text.h"

namespace fs = std::filesystem;

namespace host {

namespace {

std::string lowerCase(std::string text) {
    // tolower needs an unsigned char value; passing a negative char from a UTF-8 name would be
    // undefined behaviour.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The entry of `dir` called `name` in any case; empty when there is none.
fs::path entryNamed(const fs::path& dir, const std::string& name) {
    // Only the entry's side is lowered, so name must come in lower case. A folder that cannot be
    // opened sets error, skips the loop and gives the empty path.
    std::error_code error;
    for (fs::directory_iterator it(dir, error), end; !error && it != end; it.increment(error)) {
        if (lowerCase(it->path().filename().string()) == name) return it->path();
    }
    return {};
}

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

fs::path installedKitNamed(const std::string& name) {
    for (const fs::path& folder : installedKitFolders())
        if (holdsKit(folder / name)) return folder / name;
    return {};
}

// A kit's name is one plain folder name.
bool plainName(const std::string& name) {
    // The name is joined to the kit folders, so a slash or ".." would lead out of them.
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

// The user's folder for a kit that is installed: made when missing, so
// that the program has somewhere to make its files. Says what is true when
// it cannot be.
bool makeOwnFolder(const fs::path& own) {
    std::error_code error;
    // symlink_status looks at a link itself while status follows it: a link to a folder is
    // accepted, and a dangling link is reported as being in the way instead of being taken for
    // missing.
    const auto status = fs::symlink_status(own, error);
    if (fs::is_directory(fs::status(own, error))) return true;
    if (fs::exists(status)) {
        complain("your kit folder " + own.string() + " is there but is not a folder; move it away or remove it");
        return false;
    }
    fs::create_directories(own, error);
    if (!error) return true;
    // Kept now, because the checks below reuse error.
    std::string why = error.message();
    // Name the part of the way that is in it.
    fs::path blocking = own.parent_path();
    // Climbs to the nearest part that exists. With a file at ~/.local/share, the climb from kits
    // passes ketoba and stops at share, which then replaces the system's message; if it stops at a
    // folder, that message stays.
    while (!blocking.empty() && blocking != blocking.root_path() && !fs::exists(fs::symlink_status(blocking, error)))
        blocking = blocking.parent_path();
    if (!blocking.empty() && fs::exists(fs::symlink_status(blocking, error)) &&
        !fs::is_directory(fs::status(blocking, error)))
        why = blocking.string() + " is a file, not a folder";
    complain("cannot make your kit folder " + own.string() + " (" + why + ")");
    return false;
}

// Relative names from where the user started.
void fromStart(std::string& name, const fs::path& start) {
    if (!name.empty() && fs::path(name).is_relative()) name = (start / name).lexically_normal().string();
}

// Gives 0 with options set, 1 or 2 after complaining, or -1 with nothing said and options
// untouched when the kit is missing and the user did not ask for it by name.
int useKitNamed(HostOptions& options, const std::string& name, bool named) {
    const fs::path data = userDataFolder();
    if (data.empty()) {
        complain("no folder for your kit: neither XDG_DATA_HOME nor HOME is set");
        return 1;
    }
    const fs::path own = data / "kits" / name;
    const fs::path installed = installedKitNamed(name);
    if (installed.empty()) {
        if (holdsKit(own)) {
            options.dir = own.string();
            return 0;
        }
        if (!named) return -1;
        std::string places = own.string();
        for (const fs::path& folder : installedKitFolders()) places += ", " + (folder / name).string();
        complain("no kit named " + name + " (looked in " + places + "); ketoba --kits lists the kits");
        return 2;
    }
    if (!makeOwnFolder(own)) return 1;
    options.dir = own.string();
    options.readOnlyDirs = {installed.string()};
    return 0;
}

int chooseKit(HostOptions& options, const fs::path& start) {
    if (options.dirGiven) return 0;
    // Stands as the answer both when start holds a kit and when the default kit is not found.
    options.dir = start.string();
    if (!options.kit.empty()) {
        if (!plainName(options.kit)) {
            complain("--kit " + options.kit + ": a kit is named by a folder name, without \"/\"");
            return 2;
        }
        return useKitNamed(options, options.kit, true);
    }
    if (holdsKit(start)) return 0;
    const std::string name = defaultKitName();
    // Has to come before the search: files moved out of an old copy land in kits/NAME, the folder
    // useKitNamed then looks in.
    if (!keepOldUserKit(userDataFolder(), name)) return 1;
    const int status = useKitNamed(options, name, false);
    // Not installed (a build tree): the current directory, as on DOS.
    return status < 0 ? 0 : status;
}

}  // namespace

bool holdsKit(const fs::path& dir) {
    const fs::path data = entryNamed(dir, "data");
    std::error_code error;
    if (data.empty() || !fs::is_directory(data, error)) return false;
    const fs::path picture = entryNamed(data, "ketoba.bmp");
    return !picture.empty() && fs::is_regular_file(picture, error);
}

std::vector<fs::path> installedKitFolders() {
    std::vector<fs::path> candidates;
    std::error_code error;
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    // For an executable /opt/k/bin/ketoba this is /opt/k/share.
    if (!error) candidates.push_back((self.parent_path() / ".." / "share").lexically_normal());
    std::string dirs = environment("XDG_DATA_DIRS");
    if (dirs.empty()) dirs = "/usr/local/share/:/usr/share/";
    // find gives npos for the last part, which min turns into the end of the text, so start ends
    // at size + 1 and the loop stops. Empty parts, as between two colons, are not absolute and
    // drop out.
    for (std::size_t start = 0; start <= dirs.size();) {
        std::size_t end = std::min(dirs.find(':', start), dirs.size());
        const fs::path dir = dirs.substr(start, end - start);
        if (dir.is_absolute()) candidates.push_back(dir.lexically_normal());
        start = end + 1;
    }
    std::vector<fs::path> folders;
    std::set<fs::path> seen;
    for (const fs::path& share : candidates) {
        const fs::path kits = (share / "ketoba" / "kits").lexically_normal();
        // Links are resolved only for the comparison, so one folder reached by two spellings is
        // listed once, under the first spelling.
        const fs::path real = fs::weakly_canonical(kits, error);
        if (seen.insert(error ? kits : real).second) folders.push_back(kits);
    }
    return folders;
}

fs::path userDataFolder() {
    // A relative XDG_DATA_HOME is not valid and is to be ignored.
    const fs::path dataHome = environment("XDG_DATA_HOME");
    if (!dataHome.empty() && dataHome.is_absolute()) return dataHome / "ketoba";
    const std::string home = environment("HOME");
    if (home.empty()) return {};
    return fs::path(home) / ".local" / "share" / "ketoba";
}

std::vector<KitFound> kitsFound() {
    std::vector<KitFound> kits;
    std::set<std::string> names;
    const fs::path data = userDataFolder();
    auto add = [&](const fs::path& folder, bool installed) {
        std::error_code error;
        std::vector<fs::path> entries;
        for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
            entries.push_back(it->path());
        // Directory order is unspecified; sorting keeps the listing the same from run to run.
        std::sort(entries.begin(), entries.end());
        for (const fs::path& kit : entries) {
            const std::string name = kit.filename().string();
            // holdsKit comes first so that a folder without a kit does not claim the name from a
            // real kit further on. A user's folder for an installed kit of the same name adds no
            // second entry.
            if (!holdsKit(kit) || !names.insert(name).second) continue;
            kits.push_back({name, installed ? kit : fs::path(), data.empty() ? fs::path(kit) : data / "kits" / name});
        }
    };
    for (const fs::path& folder : installedKitFolders()) add(folder, true);
    if (!data.empty()) add(data / "kits", false);
    return kits;
}

std::string defaultKitName() {
    const fs::path data = userDataFolder();
    if (!installedKitNamed("gm").empty() || (!data.empty() && holdsKit(data / "kits" / "gm"))) return "gm";
    return "ketoba";
}

std::string kitsListing() {
    std::string text;
    const std::string defaultName = defaultKitName();
    for (const KitFound& kit : kitsFound()) {
        std::string line = kit.name + (kit.name == defaultName ? " (the default)" : "") + ": ";
        if (kit.installed.empty()) {
            line += "your own, in " + kit.own.string();
        } else {
            std::error_code error;
            line += "installed in " + kit.installed.string() + "; your files for it " +
                    (fs::is_directory(kit.own, error) ? "are in " : "go to ") + kit.own.string();
        }
        text += printable(line) + "\n";
    }
    if (text.empty()) text = "no kits found (looked in the installed kit folders and " +
                             printable((userDataFolder() / "kits").string()) + ")\n";
    return text;
}

int chooseKitFolder(HostOptions& options) {
    std::error_code error;
    const fs::path start = fs::current_path(error);
    if (error) {
        complain("the folder you started in cannot be read (" + error.message() + ")");
        return 1;
    }
    const int status = chooseKit(options, start);
    // Names stay as given where they mean the same from the kit.
    if (status == 0 && (start / options.dir).lexically_normal() != start.lexically_normal()) {
        // The run's working directory is now the kit, where keys.txt would mean another file:
        // started in /home/u, it becomes /home/u/keys.txt.
        fromStart(options.script, start);
        fromStart(options.recordAudio, start);
        fromStart(options.tracePorts, start);
    }
    return status;
}

}  // namespace host
