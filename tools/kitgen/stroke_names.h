// The names users give their strokes, and the wave file the program plays
// for each: kick01 or kick-soft is variant 1, kick02 or kick-medium variant
// 2, kick03 or kick-hard variant 3. The program's own table decides which
// file holds which variant (the snare's medium stroke is snare03.wav).
#pragma once

#include <string>

struct Stroke {
    int instrument = 0;  // 1..8, 0: not a stroke's name
    int variant = 0;     // 1 soft, 2 medium, 3 hard
};

// A name without its ending, in any case: "Kick01", "snare-medium".
Stroke strokeNamed(const std::string& stem);
// The data/ file the program plays for that stroke.
const std::string& waveFileOf(int instrument, int variant);
// The user's name of a drum: kick, snare, hihat, ohat, crash, hitom, medtom, lotom.
const char* drumName(int instrument);
// "soft kick", "medium snare", "hard lotom".
std::string strokeWords(int instrument, int variant);
