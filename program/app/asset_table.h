// The sprite files, the saved-background buffers and the wave file names.
#pragma once

#include <string>

// Wave file name (without the data directory) of instrument 1..8, variant 1..3.
std::string waveName(int instrument, int variant);

void loadAssets();
