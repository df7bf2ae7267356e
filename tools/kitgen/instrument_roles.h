// Which of the kit's eight drums a drumkit's instrument is: by its MIDI note
// where the kit gives one, by the words of its name where they say more.
#pragma once

#include <string>

constexpr int anyTom = 6;  // a tom; which one comes from the toms' heights

struct Role {
    int drum = 0;  // 1..8, anyTom, or 0: none of the kit's drums
    int rank = 0;  // how well it fits, lower better
};

// `note` -1 when the kit gives none.
Role roleOf(const std::string& name, int note);

// Where a tom sits, 0 (floor) to 30 (high): the words of its name, else
// its note, else halfway.
int tomHeight(const std::string& name, int note);
