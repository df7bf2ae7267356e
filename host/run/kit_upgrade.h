// The first start after 0.1.0, which copied its kit whole into
// $XDG_DATA_HOME/ketoba: the files 0.1.0 shipped, unchanged, are dropped
// (the installed kit is read in place now), and everything else is the
// user's own and becomes the user's files for the default kit.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace host {

// A file of the kit 0.1.0 installed: its path in the kit, length and
// FNV-1a hash.
struct ShippedFile {
    const char* path;
    std::uintmax_t length;
    std::uint64_t hash;
};

// 64-bit FNV-1a of a file's bytes; false when it cannot be read.
bool hashOfFile(const std::filesystem::path& file, std::uint64_t& hash);

// True when `file`, at `path` in the kit, is what 0.1.0 shipped there.
bool shippedByOldVersion(const std::string& path, const std::filesystem::path& file);

// Turns an old copy in `dataFolder` into the user's files for the kit
// `kitName` (dataFolder/kits/kitName), saying in one line what was kept.
// Nothing to do when dataFolder holds no kit of its own. False after an
// error has been said on standard error.
bool keepOldUserKit(const std::filesystem::path& dataFolder, const std::string& kitName);

}  // namespace host
