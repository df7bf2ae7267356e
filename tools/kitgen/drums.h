// The eight drums, three strokes each, as wave files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct DrumFile {
    std::string name;  // under data/
    int instrument;    // 1..8
    int variant;       // 1..3, the variant the program plays from this file
};

// The 24 files in the order the program's table lists them.
const std::vector<DrumFile>& drumFiles();

// The data bytes of one drum's wave file, laid out as the player reads them.
// Variant 1 is a soft stroke, 2 a medium one, 3 a hard one.
std::vector<std::uint8_t> drumWaveBytes(int instrument, int variant);
