/*
 * Keeps the registers of four DMA channels behind I/O ports and gives a device memory bytes one at
 * a time. A program sets a channel up through write, deviceRead then uses up its current address
 * and count, and read shows how far it has come. One flip-flop serves the address and count ports
 * of all channels, for reads as well as writes, so a low and high pair must start with it clear.
 */
#include "pc/dma_8237.h"

namespace pc {

namespace {
constexpr std::array<std::uint16_t, 4> pagePorts = {0x87, 0x83, 0x81, 0x82};

// Replaces one half and keeps the other: 0x1234 with a high byte of 0xAB becomes 0xAB34.
void setByte(std::uint16_t& reg, bool high, std::uint8_t value) {
    reg = high ? static_cast<std::uint16_t>((reg & 0x00FF) | (value << 8))
               : static_cast<std::uint16_t>((reg & 0xFF00) | value);
}
}  // namespace

void Dma8237::attachTo(PortBus& bus) {
    for (std::uint16_t port = 0x00; port <= 0x0F; ++port) bus.attach(port, this);
    for (std::uint16_t port : pagePorts) bus.attach(port, this);
}

// Addresses, counts, pages and modes survive; a channel only has to be unmasked to go on from
// where it stood.
void Dma8237::masterClear() {
    flipFlopHigh = false;
    command = 0;
    terminalCounts = 0;
    for (auto& channel : channels) channel.masked = true;
}

std::uint8_t Dma8237::read(std::uint16_t port, std::int64_t) {
    for (int n = 0; n < 4; ++n)
        if (port == pagePorts[n]) return channels[n].page;
    if (port < 0x08) {
        // Port 0x05 is channel 2 (5 >> 1), and its odd number selects the count.
        const DmaChannel& channel = channels[port >> 1];
        std::uint16_t value = (port & 1) ? channel.currentCount : channel.currentAddress;
        bool high = flipFlopHigh;
        flipFlopHigh = !flipFlopHigh;
        return static_cast<std::uint8_t>(high ? value >> 8 : value);
    }
    if (port == 0x08) {
        std::uint8_t status = terminalCounts;
        terminalCounts = 0;
        return status;
    }
    return 0xFF;
}

void Dma8237::write(std::uint16_t port, std::uint8_t value, std::int64_t) {
    for (int n = 0; n < 4; ++n)
        if (port == pagePorts[n]) {
            channels[n].page = value;
            return;
        }
    if (port < 0x08) {
        DmaChannel& channel = channels[port >> 1];
        if (port & 1) {
            setByte(channel.baseCount, flipFlopHigh, value);
            // Reloaded after each half, so between the two writes the current count mixes the new
            // byte with the old other one.
            channel.currentCount = channel.baseCount;
        } else {
            setByte(channel.baseAddress, flipFlopHigh, value);
            channel.currentAddress = channel.baseAddress;
        }
        flipFlopHigh = !flipFlopHigh;
        return;
    }
    switch (port) {
    case 0x08: command = value; break;
    case 0x0A: singleChannelMask(value); break;
    case 0x0B: channels[value & 3].mode = value; break;
    case 0x0C: clearBytePointerFlipFlop(); break;
    case 0x0D: masterClear(); break;
    case 0x0E:
        for (auto& channel : channels) channel.masked = false;
        break;
    case 0x0F:
        for (int n = 0; n < 4; ++n) channels[n].masked = (value >> n) & 1;
        break;
    default: break;
    }
}

std::optional<std::uint8_t> Dma8237::deviceRead(int channelNumber) {
    DmaChannel& channel = channels[channelNumber & 3];
    if (channel.masked) return std::nullopt;
    // Only a read transfer puts memory on the bus; in the other types the
    // device sees an idle bus.
    std::uint8_t value = channel.transferType() == 2 ? memory.busRead(channel.physicalAddress()) : 0xFF;
    // The cast wraps 0xFFFF to 0x0000 and the page stays as it is.
    channel.currentAddress = static_cast<std::uint16_t>(channel.currentAddress + (channel.decrement() ? -1 : 1));
    // Tested before the decrement: a count of 3 gives four bytes, and the fourth sets the status
    // bit. Without auto-init the count is left at 0xFFFF.
    if (channel.currentCount-- == 0) {
        terminalCounts |= 1 << (channelNumber & 3);
        if (channel.autoInit()) {
            channel.currentAddress = channel.baseAddress;
            channel.currentCount = channel.baseCount;
        } else {
            channel.masked = true;
        }
    }
    return value;
}

}  // namespace pc
