// The one virtual PC that the platform operations act on. Hosts and tests
// install it before the program runs.
#pragma once

#include "pc/machine.h"

void installMachine(pc::Machine* pc);
// The installed machine; a logic error when none is installed.
pc::Machine& installedMachine();
// The installed machine, or null.
pc::Machine* currentMachine();
