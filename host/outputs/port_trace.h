// One port access as a line of a port trace: "out 0x22C 0x40", "in 0x22A 0xAA".
#pragma once

#include <string>

#include "pc/port_bus.h"

namespace host {

std::string formatPortAccess(const pc::PortAccess& access);

}  // namespace host
