// kitgen --samples SRC OUT: a kit whose wave files come from the user's own
// sound files in SRC, named by their strokes ("kick01.flac", "Snare-soft.WAV").
// The rest of the kit, and any wave that SRC lacks, is the built-in one.
#pragma once

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "recorded_kit.h"

// The sounds SRC holds, read; one line for each wave it lacks goes to
// `notes`. Throws std::runtime_error naming the file that cannot be used.
std::vector<RecordedSound> samplesIn(const std::filesystem::path& source, std::ostream& notes);

// Makes the kit into `out` (see installKit). Notes go to `told` once the
// kit is in place; errors are thrown.
void makeKitFromSamples(const std::filesystem::path& source, const std::filesystem::path& out, std::ostream& told);

// The import's end for every kind of source: the waves made and the kit put
// in place, then what was done told.
void installRecorded(std::vector<RecordedSound>& sounds, const std::filesystem::path& out, const std::string& notes,
                     std::ostream& told);
