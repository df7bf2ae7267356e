// Small helpers shared by the sound and picture tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/test_pc.h"

namespace outputtest {

// A PC whose "BLASTER" holds `blaster` ("" leaves it unset) and whose
// virtual card answers at `cardBase` on `cardChannel`.
inline pc::MachineConfig configWith(const std::string& blaster, std::uint16_t cardBase = 0x220,
                                         std::int16_t cardChannel = 1) {
    pc::MachineConfig config;
    if (!blaster.empty()) config.environment["BLASTER"] = blaster;
    config.cardBasePort = cardBase;
    config.cardDmaChannel = cardChannel;
    return config;
}

// The trace lines from access number `first` on.
inline std::vector<std::string> linesFrom(const testpc::TestPc& pc, std::size_t first) {
    std::vector<std::string> all = pc.traceLines();
    return std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(first), all.end());
}

inline std::vector<std::string> writesOnly(const std::vector<std::string>& lines) {
    std::vector<std::string> out;
    for (const auto& line : lines)
        if (line.rfind("out ", 0) == 0) out.push_back(line);
    return out;
}

// Reads without the value read: what the device answers is its own business.
inline std::vector<std::string> withoutReadValues(const std::vector<std::string>& lines) {
    std::vector<std::string> out;
    for (const auto& line : lines) out.push_back(line.rfind("in ", 0) == 0 ? line.substr(0, line.rfind(' ')) : line);
    return out;
}

}  // namespace outputtest
