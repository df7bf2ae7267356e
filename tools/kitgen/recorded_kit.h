// Recorded drum sounds made into a kit's wave files, the same way whatever
// they came from (sound files, a SoundFont, a Hydrogen drumkit): the offset
// taken out, the silence before the attack trimmed with no fade on it, and
// one gain for them all, so that strokes stay strokes and the drums keep the
// balance they were recorded with.
#pragma once

#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "writers.h"

struct RecordedSound {
    int instrument = 0;  // 1..8
    int variant = 0;     // 1 soft, 2 medium, 3 hard
    std::vector<double> samples;  // mono at 22050 Hz, at the level it was recorded at
    double seconds = 0;           // its real length, for the note when it is cut; 0: it has none
    std::string origin;           // where it came from, for the note
};

// The wave files by their data/ names. One line a sound goes to `notes`,
// and one for the gain. Throws std::runtime_error naming the origin of a
// sound that is only silence.
std::map<std::string, Bytes> recordedWaves(std::vector<RecordedSound>& sounds, std::ostream& notes);
