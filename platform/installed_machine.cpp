#include "platform/installed_machine.h"

#include <stdexcept>

namespace {
machine::Machine* installed = nullptr;
}

void installMachine(machine::Machine* pc) { installed = pc; }

machine::Machine& installedMachine() {
    if (!installed) throw std::logic_error("no machine installed under the platform layer");
    return *installed;
}

machine::Machine* currentMachine() { return installed; }
