// The VGA colour table (DAC).
//   0x3C6  pixel mask, ANDed with every pixel on its way to the DAC
//   0x3C7  write: read index; read: DAC state (3 after a read index, 0 after a write index)
//   0x3C8  write index (reads back)
//   0x3C9  data: red, green, blue in turn; the index steps on after the third
// Components are 6 bits wide: a write keeps the low 6 bits.
#pragma once

#include <array>
#include <cstdint>

#include "pc/port_bus.h"

namespace pc {

struct VgaDac : PortDevice {
    VgaDac();
    std::uint8_t read(std::uint16_t port, std::int64_t now) override;
    void write(std::uint16_t port, std::uint8_t value, std::int64_t now) override;

    void attachTo(PortBus& bus);
    // Sets an entry directly, as the BIOS does when it sets a mode.
    void load(int index, std::uint8_t red, std::uint8_t green, std::uint8_t blue);

    std::array<std::uint8_t, 256 * 3> colours{};
    std::uint8_t pixelMask = 0xFF;
    std::uint8_t readIndex = 0;
    std::uint8_t writeIndex = 0;
    int readPhase = 0;
    int writePhase = 0;
    std::array<std::uint8_t, 3> pendingWrite{};  // a colour is stored once all three arrive
    bool lastIndexWasRead = false;
};

}  // namespace pc
