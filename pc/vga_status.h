// VGA input status register 1 (0x3DA). Bit 3 is set during vertical
// retrace, computed from machine time: 70 frames a second of 449 lines
// each, of which the last 2 are the vertical sync pulse (about 63.6 us),
// as on a VGA in its 400-line modes. Bit 0 (display disabled) is set
// through the whole vertical blank, the last 45 lines of a frame.
#pragma once

#include <cstdint>

#include "pc/port_bus.h"

namespace pc {

constexpr int framesPerSecond = 70;
constexpr int linesPerFrame = 449;
constexpr int retraceLines = 2;
constexpr int blankLines = 45;

// Which line of its frame the beam is on at `ns`.
int scanLineAt(std::int64_t ns);
bool inVerticalRetrace(std::int64_t ns);
// When the next vertical retrace begins at or after `ns`.
std::int64_t nextRetraceStart(std::int64_t ns);

struct VgaStatus : PortDevice {
    std::uint8_t read(std::uint16_t port, std::int64_t now) override;
    void write(std::uint16_t, std::uint8_t, std::int64_t) override {}
    void attachTo(PortBus& bus) { bus.attach(0x3DA, this); }
};

}  // namespace pc
