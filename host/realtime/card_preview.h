// What the card goes on to play if the program leaves it alone: what the
// window and the page write ahead of the sound device.
#pragma once

#include <cstdint>
#include <vector>

#include "pc/machine.h"

namespace host {

// What the card would go on to play from the end of the last drain up to
// machine time `ns` if the program left it and its DMA channel alone until
// then, and whether it is idle after that: a copy of the card on a copy of
// the controller is played, so neither changes, and the bytes are read from
// memory as it is now.
std::vector<std::uint8_t> previewCard(const pc::Machine& machine, std::int64_t ns, bool& idleAfter);

// Whether the card is playing now. A transfer whose DMA channel is masked
// (at its terminal count while the DSP still wants a byte, or not yet
// started) holds its last byte until the program acts, and acting touches
// the ports the hosts watch: as far as the sound device goes it is idle.
bool cardSounds(const pc::Machine& machine);

}  // namespace host
