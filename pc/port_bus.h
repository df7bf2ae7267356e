// The I/O port bus: each device installs itself on the ports it owns.
// A port nobody owns reads 0xFF and ignores writes, as an open ISA bus does.
// Two devices on one port would both drive the bus, so a device that asks
// for a port another device owns is refused: the machine cannot be built.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace pc {

struct PortDevice {
    virtual ~PortDevice() = default;
    virtual std::uint8_t read(std::uint16_t port, std::int64_t now) = 0;
    virtual void write(std::uint16_t port, std::uint8_t value, std::int64_t now) = 0;
};

struct PortAccess {
    bool write = false;
    std::uint16_t port = 0;
    std::uint8_t value = 0;
};

struct PortConflict : std::logic_error {
    PortConflict(std::uint16_t port, const std::string& what) : std::logic_error(what), port(port) {}
    std::uint16_t port;
};

struct PortBus {
    PortBus() : owners(0x10000, nullptr) {}

    // Throws PortConflict when another device owns `port`, which keeps its owner.
    void attach(std::uint16_t port, PortDevice* device);

    std::uint8_t read(std::uint16_t port, std::int64_t now) const {
        PortDevice* owner = owners[port];
        return owner ? owner->read(port, now) : 0xFF;
    }
    void write(std::uint16_t port, std::uint8_t value, std::int64_t now) const {
        if (PortDevice* owner = owners[port]) owner->write(port, value, now);
    }

    std::vector<PortDevice*> owners;
};

}  // namespace pc
