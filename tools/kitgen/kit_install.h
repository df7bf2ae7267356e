// An imported kit put in its place: made in a temporary folder and only
// then moved in, so that a failure leaves the output as it was. Into an old
// kit only the waves are replaced; default.txt, the songs and every other
// file there stay as they were, and only what is missing is added.
#pragma once

#include <filesystem>
#include <map>
#include <string>

#include "writers.h"

// `waves` holds the wave files that replace built-in ones, by data/ name.
void installKit(const std::filesystem::path& out, const std::map<std::string, Bytes>& waves);

// Throws when `source` is, or lies inside, `out`'s data/: the import would
// replace what it reads.
void refuseSourceInKit(const std::filesystem::path& source, const std::filesystem::path& out);
