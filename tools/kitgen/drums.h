// The eight drums, three variants each, as wave files.
#pragma once

#include <string>
#include <vector>

#include "synth.h"

struct DrumFile {
    std::string name;  // under data/
    int instrument;    // 1..8
    int variant;       // 1..3, the variant the program plays from this file
};

// The 24 files in the order the program's table lists them.
const std::vector<DrumFile>& drumFiles();

// The finished signal of one drum, before it is scaled to bytes.
std::vector<double> drumSignal(int instrument, int variant);
