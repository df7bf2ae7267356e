// An imported kit put in its place: made in a temporary folder and only
// then moved in, so that a failure leaves the output as it was. Into a
// folder that holds anything (an old kit, or the user's own files over an
// installed one) only the waves are written; default.txt, the songs and
// every other file there stay as they were.
#pragma once

#include <filesystem>
#include <map>
#include <ostream>
#include <string>

#include "writers.h"

// `waves` holds the wave files that replace built-in ones, by data/ name.
// A line goes to `notes` when `out` holds files but no kit picture.
void installKit(const std::filesystem::path& out, const std::map<std::string, Bytes>& waves, std::ostream& notes);

// kitgen DIR: a new kit made aside and moved in whole; over a folder that
// is there, each file replaced whole.
void makeBuiltInKit(const std::filesystem::path& out);

// Throws when `source` is, or lies inside, `out`'s data/: the import would
// replace what it reads.
void refuseSourceInKit(const std::filesystem::path& source, const std::filesystem::path& out);
