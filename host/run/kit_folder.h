// Which kit a run plays and where its files are. A kit is either a plain
// folder (--dir, or the current directory when it holds a kit, as on DOS)
// or a kit by name: the installed one, <prefix>/share/ketoba/kits/NAME,
// read in place and never changed, under the user's own folder for it,
// $XDG_DATA_HOME/ketoba/kits/NAME, which is looked in first and takes every
// file the program makes. A user's folder without an installed kit of its
// name is a whole kit of its own.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "host/run/options.h"

namespace host {

// The kit played when none is named: "gm", the recorded one, where it is
// found, else "ketoba", which every build makes.
std::string defaultKitName();

// True when `dir` holds a kit: a data folder with the picture in it, the
// names in any case, as DOS finds them.
bool holdsKit(const std::filesystem::path& dir);

// Where installed kits are looked for, in order: share/ketoba/kits beside
// the executable's own folder, then below each folder of $XDG_DATA_DIRS
// (/usr/local/share and /usr/share without it).
std::vector<std::filesystem::path> installedKitFolders();

// $XDG_DATA_HOME/ketoba when XDG_DATA_HOME is an absolute path, else
// $HOME/.local/share/ketoba; empty when neither is set.
std::filesystem::path userDataFolder();

struct KitFound {
    std::string name;
    std::filesystem::path installed;  // empty: the user's own kit
    std::filesystem::path own;        // the user's folder for it, there or not
};

// Every kit by name, installed ones first (the first of a name wins), then
// the user's own.
std::vector<KitFound> kitsFound();

// What --kits prints: a line for each kit, where it comes from.
std::string kitsListing();

// Points options.dir at the folder the program runs in, with the
// installed kit after it in options.readOnlyDirs, and makes every name
// that options give relative to where the user started. 0 when the run
// may go on, else its exit status, the reason said on standard error.
int chooseKitFolder(HostOptions& options);

}  // namespace host
