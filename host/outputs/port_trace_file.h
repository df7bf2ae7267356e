// --trace-ports: every port access as one line of a text file. Lines go
// to the file in blocks of whole lines, by an OutputWriter, so that a
// cut-off trace ends with a whole line.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/outputs/output_writer.h"
#include "pc/port_bus.h"

namespace host {

struct PortTraceFile {
    // False with `problem` set when the file cannot be made.
    bool open(const std::string& path, std::string& problem);
    void record(const pc::PortAccess& access);
    bool isOpen() const { return writer != nullptr; }
    bool failed() const { return writer && writer->failed(); }
    // "" when every line was written, else what failed.
    std::string finish();

    std::unique_ptr<OutputWriter> writer;
    std::vector<std::uint8_t> pending;
    std::uint32_t sinceClockLook = 0;
    std::chrono::steady_clock::time_point lastHandOver{};
};

}  // namespace host
