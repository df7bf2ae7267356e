// The song file: instrument numbers, one a step, ended by -1.
#pragma once

#include <cstdint>

void openSongFile();
void closeSongFile();
std::int16_t readSongItem();
