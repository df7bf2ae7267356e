// kitgen --samples SRC OUT: a kit whose wave files come from the user's own
// sound files in SRC, named like the kit's ("kick01.flac", "Snare02.WAV").
// The rest of the kit, and any wave that SRC lacks, is the built-in one.
#pragma once

#include <filesystem>
#include <ostream>
#include <vector>

// One sound file, made into the data bytes of a kit wave file: mono, at
// 22050 Hz, at the kit's peak, its leading silence trimmed, its end faded,
// dithered to 8 bits and laid out as the player reads it. Throws
// std::runtime_error with a message that names the file. `cut` tells
// whether it was too long and was cut.
std::vector<unsigned char> importSample(const std::filesystem::path& file, bool& cut, double& seconds);

// Writes the kit into `out` by way of a temporary folder beside it, so that
// a failure leaves `out` as it was. Notes go to `notes`, the one-line error
// to `errors`; returns the exit status.
int makeKitFromSamples(const std::filesystem::path& source, const std::filesystem::path& out, std::ostream& notes,
                       std::ostream& errors);
