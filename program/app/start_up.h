// From launch to the first pass of the main loop.
#pragma once

#include <string>

// The command-line tail as the song file name: leading blanks skipped,
// "a" to "z" upper-cased.
std::string songFileNameFromTail(const std::string& tail);

void readDefaultArrangement();
// Slot, count, screen positions, variant, cursor, instruments: their values
// at the end of start-up (needs `stepTicks`).
void setStartValues();
void drawInitialScreen();
void startUp();
