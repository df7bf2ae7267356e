#include "platform/installed_machine.h"
#include "platform/platform.h"

std::string readKey() {
    pc::Machine& pc = installedMachine();
    pc.spend(pc::serviceCallNs);
    auto key = pc.keyboard.read();
    if (!key) {
        if (pc.host) pc.host->idle(pc::Idle::keyboard);
        return "";
    }
    if (key->ascii != 0) return std::string(1, static_cast<char>(key->ascii));
    return std::string{'\0', static_cast<char>(key->scan)};
}

void armTrap(std::int16_t functionKey, void (*handler)()) { installedMachine().keyboard.armTrap(functionKey, handler); }

void checkPoint() {
    pc::Keyboard& keyboard = installedMachine().keyboard;
    if (keyboard.runningHandlers) return;  // handlers never nest
    struct Running {
        bool& flag;
        explicit Running(bool& flag) : flag(flag) { flag = true; }
        ~Running() { flag = false; }
    } running(keyboard.runningHandlers);
    // A handler may arm further traps; index so that the vector may grow.
    for (std::size_t i = 0; i < keyboard.traps.size(); ++i) {
        pc::KeyTrap& trap = keyboard.traps[i];
        if (!trap.pending) continue;
        trap.pending = false;  // a press during the handler counts for the next check point
        if (trap.handler) trap.handler();
    }
}
