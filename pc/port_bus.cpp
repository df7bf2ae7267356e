/*
 * Fills the table of port owners: a free port is taken, a device's repeated claim passes, another
 * device's claim throws.
 */
#include "pc/port_bus.h"

#include <cstdio>

namespace pc {

void PortBus::attach(std::uint16_t port, PortDevice* device) {
    PortDevice*& owner = owners[port];
    if (owner && owner != device) {
        char text[64];
        std::snprintf(text, sizeof text, "port 0x%03X already belongs to another device", unsigned{port});
        throw PortConflict(port, text);
    }
    owner = device;
}

}  // namespace pc
