// A user's sound file, read with libsndfile (WAV, FLAC, OGG/Vorbis, AIFF,
// any rate, width and channel count), mixed to mono and resampled with
// libsoxr at its high quality to the kit's 22050 Hz.
#pragma once

#include <filesystem>
#include <vector>

// Samples in -1..1. Throws std::runtime_error naming the file when it cannot
// be read or holds no frames.
std::vector<double> readSoundFile(const std::filesystem::path& file);
