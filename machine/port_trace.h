// One port access as a line of a port trace: "out 0x22C 0x40", "in 0x22A 0xAA".
#pragma once

#include <string>

#include "machine/port_bus.h"

namespace machine {

std::string formatPortAccess(const PortAccess& access);

}  // namespace machine
