// A user's sound file, read with libsndfile (WAV, FLAC, OGG/Vorbis, AIFF,
// any rate, width and channel count), mixed to mono and resampled with
// libsoxr at its high quality to the kit's 22050 Hz. Only as much is read
// as a kit wave can hold, whatever the file's length or its header's rate.
#pragma once

#include <filesystem>
#include <vector>

struct Take {
    std::vector<double> samples;  // -1..1, from a millisecond before the sound starts
    double seconds = 0;           // how long the file runs from there, read or not
};

// Throws std::runtime_error naming the file when it cannot be read, holds
// no sound, or its sound lasts under a millisecond.
Take readSoundFile(const std::filesystem::path& file);
