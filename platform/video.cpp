/*
 * Passes video and conventional-memory requests to the installed machine, charging machine time
 * for mode changes and text.
 */
#include "platform/installed_machine.h"
#include "platform/platform.h"

std::uint8_t* videoMemory() { return installedMachine().memory.at(pc::videoMemoryAddress); }

void setVideoMode(std::int16_t mode) {
    pc::Machine& pc = installedMachine();
    pc.spend(pc::serviceCallNs);
    pc.display.setMode(mode);
}

void printText(const std::string& text, std::int16_t colour) {
    pc::Machine& pc = installedMachine();
    pc.spend(pc::serviceCallNs);
    pc.display.printText(text, static_cast<std::uint8_t>(colour));
}

FarPointer allocateConventional(std::int32_t bytes) {
    pc::Machine& pc = installedMachine();
    std::optional<std::uint32_t> physical;
    // A negative size would turn into a huge unsigned one, so it skips the allocator and ends in
    // the same fatal error.
    if (bytes >= 0) physical = pc.memory.allocate(static_cast<std::uint32_t>(bytes));
    if (!physical) fatalError("Out of memory", std::to_string(bytes) + " bytes");
    // Physical address 0x12345 becomes segment 0x1234, offset 5; farBytes reverses this.
    return {static_cast<std::uint16_t>(*physical >> 4), static_cast<std::uint16_t>(*physical & 15)};
}

std::uint8_t* farBytes(FarPointer where) {
    return installedMachine().memory.at(std::uint32_t{where.segment} * 16 + where.offset);
}
