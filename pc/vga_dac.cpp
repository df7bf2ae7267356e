/*
 * Keeps 256 colours as one flat array of 768 components and serves them through four ports.
 * Reading and writing each have their own index and phase, so a read sequence does not disturb a
 * half-written colour. A finished triple goes through load, the same way the mode tables are
 * filled.
 */
#include "pc/vga_dac.h"

namespace pc {

VgaDac::VgaDac() = default;

void VgaDac::attachTo(PortBus& bus) {
    for (std::uint16_t port = 0x3C6; port <= 0x3C9; ++port) bus.attach(port, this);
}

void VgaDac::load(int index, std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    colours[index * 3] = red & 0x3F;
    colours[index * 3 + 1] = green & 0x3F;
    colours[index * 3 + 2] = blue & 0x3F;
}

std::uint8_t VgaDac::read(std::uint16_t port, std::int64_t) {
    switch (port) {
    case 0x3C6:
        return pixelMask;
    case 0x3C7:
        return lastIndexWasRead ? 3 : 0;
    case 0x3C8:
        return writeIndex;
    default: {
        std::uint8_t value = colours[readIndex * 3 + readPhase];
        if (++readPhase == 3) {
            readPhase = 0;
            // The index is 8 bits wide, so entry 255 steps on to 0 and the lookup stays inside the
            // table.
            ++readIndex;
        }
        return value;
    }
    }
}

void VgaDac::write(std::uint16_t port, std::uint8_t value, std::int64_t) {
    switch (port) {
    case 0x3C6:
        pixelMask = value;
        break;
    case 0x3C7:
        readIndex = value;
        readPhase = 0;
        lastIndexWasRead = true;
        break;
    case 0x3C8:
        writeIndex = value;
        // Drops components left over from an unfinished triple.
        writePhase = 0;
        lastIndexWasRead = false;
        break;
    default:
        pendingWrite[writePhase] = value & 0x3F;
        if (++writePhase == 3) {
            writePhase = 0;
            load(writeIndex, pendingWrite[0], pendingWrite[1], pendingWrite[2]);
            ++writeIndex;
        }
        break;
    }
}

}  // namespace pc
