// Whether what the screen is made of (mode, video memory, DAC, pixel mask)
// differs from the last one shown: comparing it costs less than building
// the shown screen.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "pc/machine.h"

namespace host {

struct ScreenWatch {
    // Differs from the last one taken; takes nothing.
    bool pending(const pc::Machine& pc) const;
    // Differs; and if so, takes it as the one shown now.
    bool changed(const pc::Machine& pc);

    int seenMode = -1;
    std::uint8_t seenMask = 0;
    std::vector<std::uint8_t> seenMemory;
    std::array<std::uint8_t, 256 * 3> seenColours{};
};

}  // namespace host
