#include "host/run/kit_folder.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <system_error>

namespace fs = std::filesystem;

namespace host {

namespace {

std::string lowerCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The entry of `dir` called `name` in any case; empty when there is none.
fs::path entryNamed(const fs::path& dir, const std::string& name) {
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

// Files the program writes could not be edited by the user if the
// installed kit's were read-only.
void makeOwnerWritable(const fs::path& root) {
    std::error_code error;
    fs::permissions(root, fs::perms::owner_write, fs::perm_options::add, error);
    for (fs::recursive_directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
        std::error_code ignored;
        fs::permissions(it->path(), fs::perms::owner_write, fs::perm_options::add, ignored);
    }
}

// Makes `folder` from `installed`. A missing folder is made whole beside
// itself and then renamed into place, so a run cut short leaves no half
// kit; a folder that is there without a kit gets only what it lacks.
bool fillUserKit(const fs::path& folder, const fs::path& installed, std::string& problem) {
    std::error_code error;
    const auto copyFlags = fs::copy_options::recursive | fs::copy_options::skip_existing;
    if (fs::exists(folder, error)) {
        fs::copy(installed, folder, copyFlags, error);
        if (error) {
            problem = error.message();
            return false;
        }
        makeOwnerWritable(folder);
        return true;
    }
    fs::create_directories(folder.parent_path(), error);
    if (error) {
        problem = error.message();
        return false;
    }
    const fs::path partial = folder.parent_path() / (".ketoba-" + std::to_string(getpid()));
    fs::remove_all(partial, error);
    fs::copy(installed, partial, copyFlags, error);
    if (!error) {
        makeOwnerWritable(partial);
        fs::rename(partial, folder, error);
    }
    if (error) {
        problem = error.message();
        std::error_code ignored;
        fs::remove_all(partial, ignored);
        // Another run may have made it meanwhile.
        return holdsKit(folder);
    }
    return true;
}

void fromWhereTheUserStarted(std::string& name, const fs::path& start) {
    if (!name.empty() && fs::path(name).is_relative()) name = (start / name).string();
}

}  // namespace

bool holdsKit(const fs::path& dir) {
    const fs::path data = entryNamed(dir, "data");
    std::error_code error;
    if (data.empty() || !fs::is_directory(data, error)) return false;
    const fs::path picture = entryNamed(data, "ketoba.bmp");
    return !picture.empty() && fs::is_regular_file(picture, error);
}

fs::path installedKit() {
    std::error_code error;
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    if (error) return {};
    return (self.parent_path() / ".." / "share" / "ketoba" / "kit").lexically_normal();
}

fs::path userKitFolder() {
    // A relative XDG_DATA_HOME is not valid and is to be ignored.
    const fs::path dataHome = environment("XDG_DATA_HOME");
    if (!dataHome.empty() && dataHome.is_absolute()) return dataHome / "ketoba";
    const std::string home = environment("HOME");
    if (home.empty()) return {};
    return fs::path(home) / ".local" / "share" / "ketoba";
}

bool chooseKitFolder(HostOptions& options) {
    if (options.dirGiven) return true;
    std::error_code error;
    const fs::path start = fs::current_path(error);
    if (error || holdsKit(start)) return true;

    const fs::path folder = userKitFolder();
    const fs::path installed = installedKit();
    if (folder.empty() || !holdsKit(folder)) {
        // Not installed (a build tree): the current directory, as on DOS.
        if (installed.empty() || !holdsKit(installed)) return true;
        if (folder.empty()) {
            std::fprintf(stderr, "ketoba: no folder for your kit: neither XDG_DATA_HOME nor HOME is set\n");
            return false;
        }
        std::string problem;
        if (!fillUserKit(folder, installed, problem)) {
            std::fprintf(stderr, "ketoba: cannot make your kit folder: %s (%s)\n", folder.c_str(), problem.c_str());
            return false;
        }
        std::printf("ketoba: your kit is in %s (copied from %s); edit default.txt and the songs there\n",
                    folder.c_str(), installed.c_str());
        std::fflush(stdout);
    }
    options.dir = folder.string();
    fromWhereTheUserStarted(options.script, start);
    fromWhereTheUserStarted(options.recordAudio, start);
    fromWhereTheUserStarted(options.tracePorts, start);
    return true;
}

}  // namespace host
