// The one virtual PC that the platform operations act on. Hosts and tests
// install it before the program runs.
#pragma once

#include "machine/machine.h"

void installMachine(machine::Machine* pc);
// The installed machine; a logic error when none is installed.
machine::Machine& installedMachine();
// The installed machine, or null.
machine::Machine* currentMachine();
