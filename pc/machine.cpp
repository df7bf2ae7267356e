/*
 * Puts the machine together and carries the program's port accesses to the devices, each with the
 * current machine time. The constructor lets the devices claim their ports in turn, the card last,
 * so a clash ends construction with an exception. Clock queries rest on a cached tick span, which
 * findTick refills when time has left it.
 */
#include "pc/machine.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace pc {

Machine::Machine(const MachineConfig& config)
    : config(config),
      display(memory, dac),
      dma(memory),
      card(dma, config.cardBasePort, config.cardDmaChannel, config.dspResetNs),
      files(config.workingDirectory, config.readOnlyFolders) {
    for (const auto& [name, path] : config.namedFiles) files.nameFile(name, path);
    dac.attachTo(bus);
    status.attachTo(bus);
    dma.attachTo(bus);
    // A channel outside 0..3 is a PC without a card.
    if (config.cardDmaChannel >= 0 && config.cardDmaChannel <= 3) {
        // The bus names just the clashing port, so the card's base is put in front before the
        // conflict goes on to the caller.
        try {
            card.attachTo(bus);
        } catch (const PortConflict& conflict) {
            char place[48];
            std::snprintf(place, sizeof place, "the sound card at 0x%03X: ", unsigned{config.cardBasePort});
            throw PortConflict(conflict.port, place + std::string(conflict.what()));
        }
    }
    display.setMode(3);
}

void Machine::findTick() const {
    // The span is half open: at tickSpanEnd itself the next tick is already in progress.
    tickInProgress = tickAt(time);
    tickSpanStart = pc::tickTime(tickInProgress);
    tickSpanEnd = pc::tickTime(tickInProgress + 1);
}

std::uint8_t Machine::in(std::uint16_t port) {
    std::uint8_t value = bus.read(port, time);
    if (portObserver) portObserver({false, port, value});
    return value;
}

void Machine::out(std::uint16_t port, std::uint8_t value) {
    bus.write(port, value, time);
    if (portObserver) portObserver({true, port, value});
}

std::vector<std::uint8_t> Machine::dump() const {
    std::vector<std::uint8_t> bytes(64000 + dac.colours.size());
    std::memcpy(bytes.data(), memory.at(videoMemoryAddress), 64000);
    std::memcpy(bytes.data() + 64000, dac.colours.data(), dac.colours.size());
    return bytes;
}

}  // namespace pc
