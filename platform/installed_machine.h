// The one virtual PC that the platform operations act on. Hosts and tests
// install it before the program runs.
#pragma once

#include <cstdint>
#include <optional>

#include "pc/machine.h"

void installMachine(pc::Machine* pc);
// The installed machine; a logic error when none is installed.
pc::Machine& installedMachine();
// The installed machine, or null.
pc::Machine* currentMachine();

// What the platform remembers between the program's calls: the BIOS count
// and the value of the last time-of-day call, to tell a poll that found
// nothing new. Forgotten when a machine is installed.
struct ClockMemory {
    std::optional<std::int64_t> lastTicks;
    float lastValue = 0;
};
ClockMemory& clockMemory();
