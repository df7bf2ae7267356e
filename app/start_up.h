// From launch to the first pass of the main loop.
#pragma once

#include <string>

// The command-line tail as the song file name: leading blanks skipped,
// "a" to "z" upper-cased.
std::string songFileNameFromTail(const std::string& tail);

void readDefaultArrangement();
void drawInitialScreen();
void startUp();
