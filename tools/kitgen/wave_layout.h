// A sound laid out as the player reads it: silence before the first played
// byte, then the sound, then silence up to the one length every wave file has.
#pragma once

#include <cstdint>
#include <vector>

// The silence before a sound, in data bytes (the header is 44 bytes): the
// player starts at file offset 111.
constexpr int leadInBytes = 112 - 44;
// Every file is this long. A new hit reads its file over the buffer that the
// card is still playing from, until the card is told to start again; past
// the end of a short file the buffer reads as zero bytes, and the card would
// play one of them as a full-scale click. Files of equal length leave
// silence there instead. The player reads at most up to file offset 32809
// and plays up to L - 289, so L must stay at or below 33098.
constexpr int waveFileBytes = 33000;
constexpr int tailBytes = 320;  // at least this much silence after the sound
constexpr int longestSignal = waveFileBytes - 44 - leadInBytes - tailBytes;

// The kit's loudest hits peak here, in steps from silence.
constexpr double kitPeakSteps = 0.96 * 127.0;

// Ends a sound (in steps) where it has died away: the last stretch that
// stays under `quiet` steps is cut off, with a short fade into silence over
// what is left of its quiet tail. A sound longer than the player takes is
// cut at that length with a longer fade; returns true then. No fade reaches
// into the first `keep` samples (the attack of a short recorded sound).
bool endWhereQuiet(std::vector<double>& steps, double quiet, std::size_t keep = 0);

// The data bytes of a wave file: lead-in, the sound, silence.
std::vector<std::uint8_t> layOut(const std::vector<std::uint8_t>& sound);
