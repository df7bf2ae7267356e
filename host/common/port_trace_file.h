// --trace-ports: every port access as one line of a text file.
#pragma once

#include <cstdio>
#include <string>

#include "machine/port_bus.h"

namespace host {

struct PortTraceFile {
    PortTraceFile() = default;
    ~PortTraceFile() { finish(); }
    PortTraceFile(const PortTraceFile&) = delete;
    PortTraceFile& operator=(const PortTraceFile&) = delete;

    bool open(const std::string& path);
    void record(const machine::PortAccess& access);
    bool finish();

    std::FILE* file = nullptr;
    bool failed = false;
};

}  // namespace host
