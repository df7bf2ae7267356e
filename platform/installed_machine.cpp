/*
 * Holds the pointer to the current machine and the clock memory that belongs to it.
 */
#include "platform/installed_machine.h"

#include <stdexcept>

namespace {
pc::Machine* installed = nullptr;
ClockMemory remembered;
}

void installMachine(pc::Machine* pc) {
    // The pointer is not owned; the machine must outlive its use here.
    installed = pc;
    remembered = {};
}

pc::Machine& installedMachine() {
    if (!installed) throw std::logic_error("no machine installed under the platform layer");
    return *installed;
}

pc::Machine* currentMachine() { return installed; }

ClockMemory& clockMemory() { return remembered; }
