// The first 8237 DMA controller: 8-bit channels 0 to 3.
//   0x00-0x07  channel n: address (2n), count (2n+1), low byte then high
//              byte through the byte-pointer flip-flop
//   0x08       read: status (terminal count bits 0-3, cleared by the read);
//              write: command
//   0x09       request (ignored: no memory-to-memory transfers)
//   0x0A       single channel mask: bit 2 set masks, clear unmasks channel bits 0-1
//   0x0B       mode: channel bits 0-1, transfer type 2-3, auto-init 4,
//              address decrement 5, mode 6-7
//   0x0C       clear byte-pointer flip-flop
//   0x0D       master clear; 0x0E clear all masks; 0x0F write all mask bits
//   0x87 0x83 0x81 0x82  page registers of channels 0, 1, 2, 3
// A channel moves count + 1 bytes; the 16-bit address wraps inside its
// page. At terminal count a channel without auto-init masks itself.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "pc/memory.h"
#include "pc/port_bus.h"

namespace pc {

struct DmaChannel {
    std::uint16_t baseAddress = 0;
    std::uint16_t currentAddress = 0;
    std::uint16_t baseCount = 0;
    std::uint16_t currentCount = 0;
    std::uint8_t page = 0;
    std::uint8_t mode = 0;
    bool masked = true;

    int transferType() const { return (mode >> 2) & 3; }  // 2: read, memory to device
    bool autoInit() const { return mode & 0x10; }
    bool decrement() const { return mode & 0x20; }
    std::uint32_t physicalAddress() const { return (std::uint32_t{page} << 16) | currentAddress; }
};

struct Dma8237 : PortDevice {
    explicit Dma8237(const Memory& memory) : memory(memory) {}

    std::uint8_t read(std::uint16_t port, std::int64_t now) override;
    void write(std::uint16_t port, std::uint8_t value, std::int64_t now) override;
    void attachTo(PortBus& bus);

    // One DMA cycle for a device on `channel`: the byte it is given, or
    // nothing while the channel is masked (the device waits).
    std::optional<std::uint8_t> deviceRead(int channel);

    void clearBytePointerFlipFlop() { flipFlopHigh = false; }
    void singleChannelMask(std::uint8_t value) { channels[value & 3].masked = (value & 4) != 0; }
    void masterClear();

    const Memory& memory;
    std::array<DmaChannel, 4> channels{};
    bool flipFlopHigh = false;
    std::uint8_t command = 0;
    std::uint8_t terminalCounts = 0;  // status bits 0-3
};

}  // namespace pc
