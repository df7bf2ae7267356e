// The folder the program runs in when --dir does not name one: the current
// directory when it holds a kit, as on DOS; else the user's own kit folder
// ($XDG_DATA_HOME/ketoba, by default ~/.local/share/ketoba), which is made
// from the installed kit the first time and left alone after that, so the
// user's edits stay and nothing the program writes lands in the installed
// tree.
#pragma once

#include <filesystem>
#include <string>

#include "host/run/options.h"

namespace host {

// True when `dir` holds a kit: a data folder with the picture in it, the
// names in any case, as DOS finds them.
bool holdsKit(const std::filesystem::path& dir);

// The kit installed with this executable: ../share/ketoba/kit from the
// executable's own place, so any install prefix works.
std::filesystem::path installedKit();

// $XDG_DATA_HOME/ketoba when XDG_DATA_HOME is an absolute path, else
// $HOME/.local/share/ketoba; empty when neither is set.
std::filesystem::path userKitFolder();

// Points options.dir at the folder to run in. When that is the user's kit
// folder, the files that options name are taken from where the user
// started. False after an error has been reported on standard error (the
// kit folder cannot be made): the run ends with status 1.
bool chooseKitFolder(HostOptions& options);

}  // namespace host
