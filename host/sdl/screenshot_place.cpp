/*
 * Chooses where a screenshot goes and under what name. screenshotFolder() tries the starting
 * folder, the pictures folder and home in turn, each put to writableFolder(), and
 * nextScreenshotPath() probes numbered names in the folder it is given. Nothing is created here;
 * the caller writes the file.
 */
#include "host/sdl/screenshot_place.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace host {

namespace {

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// Refuses an empty path, so callers can pass an unset variable or a failed lookup straight in.
bool writableFolder(const fs::path& folder) {
    std::error_code error;
    return !folder.empty() && folder.is_absolute() && fs::is_directory(folder, error) &&
           access(folder.c_str(), W_OK) == 0;
}

// XDG_PICTURES_DIR="$HOME/Pictures" in user-dirs.dirs: a quoted path that
// is absolute or starts with $HOME/, nothing else expanded.
fs::path picturesFromUserDirs(const std::string& home) {
    fs::path config = environment("XDG_CONFIG_HOME");
    if (config.empty() || config.is_relative()) config = fs::path(home) / ".config";
    std::ifstream in(config / "user-dirs.dirs");
    const std::string key = "XDG_PICTURES_DIR=\"";
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(key, 0) != 0 || line.size() < key.size() + 1 || line.back() != '"') continue;
        // For "$HOME/Pictures" the line has 33 characters and the key 18, which leaves 33 - 18 - 1
        // = 14 for the value. The size test above ensures that the closing quote is not the
        // opening one.
        const std::string value = line.substr(key.size(), line.size() - key.size() - 1);
        if (value.rfind("$HOME/", 0) == 0) return home.empty() ? fs::path() : fs::path(home) / value.substr(6);
        if (!value.empty() && value[0] == '/') return value;
    }
    return {};
}

}  // namespace

std::string screenshotFolder(const HostOptions& options, const std::string& workingDirectory) {
    std::error_code error;
    const fs::path started = options.dirGiven ? fs::path(workingDirectory) : fs::current_path(error);
    if (writableFolder(started)) return started.string();
    const std::string home = environment("HOME");
    fs::path pictures = environment("XDG_PICTURES_DIR");
    if (pictures.empty()) pictures = picturesFromUserDirs(home);
    if (writableFolder(pictures)) return pictures.string();
    if (writableFolder(home)) return home;
    // Nowhere to write: the attempt says why.
    return started.string();
}

// Counts from 1 at each call, so gaps are filled first: with 001 and 003 present the answer is
// 002. The width in %03d is a minimum, so 999 is followed by ketoba-1000.png.
std::string nextScreenshotPath(const std::string& folder, int most) {
    char name[32];
    for (int n = 1; n <= most; ++n) {
        std::snprintf(name, sizeof name, "ketoba-%03d.png", n);
        const fs::path path = fs::path(folder) / name;
        // A link is a name taken, whether it points anywhere or not.
        std::error_code error;
        if (!fs::exists(fs::symlink_status(path, error))) return path.string();
    }
    return "";
}

}  // namespace host
