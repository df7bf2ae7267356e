#include "platform/installed_machine.h"
#include "platform/platform.h"

void portOut(std::uint16_t port, std::uint8_t value) {
    pc::Machine& pc = installedMachine();
    pc.spend(pc::portAccessNs);
    pc.out(port, value);
}

std::uint8_t portIn(std::uint16_t port) {
    pc::Machine& pc = installedMachine();
    pc.spend(pc::portAccessNs);
    std::uint8_t value = pc.in(port);
    // Status polls are how the program waits for the retrace.
    if (port == 0x3DA && pc.host) pc.host->idle(pc::Idle::retrace);
    return value;
}
