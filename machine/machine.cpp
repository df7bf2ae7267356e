/*
 * Joins the devices of the machine to one port bus and starts the display in mode 3. Port accesses
 * made through in and out carry the machine's current time to the device.
 */
#include "machine/machine.h"

#include <cstring>

namespace machine {

Machine::Machine(const MachineConfig& config)
    : config(config),
      display(memory, dac),
      dma(memory),
      card(dma, config.cardBasePort, config.cardDmaChannel),
      files(config.workingDirectory) {
    dac.attachTo(bus);
    status.attachTo(bus);
    dma.attachTo(bus);
    // A channel outside 0..3 is a card that does not answer at all.
    if (config.cardDmaChannel >= 0 && config.cardDmaChannel <= 3) card.attachTo(bus);
    display.setMode(3);
}

std::uint8_t Machine::in(std::uint16_t port) {
    std::uint8_t value = bus.read(port, time);
    // Told after the bus has answered, since a read has no value to report before that.
    if (portObserver) portObserver({false, port, value});
    return value;
}

void Machine::out(std::uint16_t port, std::uint8_t value) {
    bus.write(port, value, time);
    if (portObserver) portObserver({true, port, value});
}

// The 64000 bytes of video memory come first and the palette bytes follow, so the colours start at
// offset 64000.
std::vector<std::uint8_t> Machine::dump() const {
    std::vector<std::uint8_t> bytes(memory.at(videoMemoryAddress), memory.at(videoMemoryAddress) + 64000);
    bytes.insert(bytes.end(), dac.colours.begin(), dac.colours.end());
    return bytes;
}

}  // namespace machine
