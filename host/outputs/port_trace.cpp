/*
 * Prints direction, port and value, padding hex to two digits: port 5 becomes 0x05, 0x22C stays
 * whole.
 */
#include "host/outputs/port_trace.h"

#include <cstdio>

namespace host {

std::string formatPortAccess(const pc::PortAccess& access) {
    char line[32];
    std::snprintf(line, sizeof line, "%s 0x%02X 0x%02X", access.write ? "out" : "in",
                  unsigned{access.port}, unsigned{access.value});
    return line;
}

}  // namespace host
