// Conventional memory: 1 MiB addressed by 20-bit physical addresses, and
// the allocator for program buffers. A buffer never crosses a 64 KiB
// physical boundary, because the DMA page register stays fixed for a whole
// transfer.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace pc {

constexpr std::uint32_t memoryBytes = 0x100000;
constexpr std::uint32_t videoMemoryAddress = 0xA0000;
constexpr std::uint32_t textMemoryAddress = 0xB8000;
// Where free conventional memory begins: as if DOS and the program image
// sat below it.
constexpr std::uint32_t heapStart = 0x21C40;
constexpr std::uint32_t heapEnd = 0xA0000;

struct Memory {
    Memory();

    // A far pointer may reach up to 64 KiB past the top, as segment:offset
    // could on the PC; the slack keeps such a pointer inside our storage.
    std::uint8_t* at(std::uint32_t physical) { return bytes.data() + physical; }
    const std::uint8_t* at(std::uint32_t physical) const { return bytes.data() + physical; }
    // What a bus master sees: the address wraps at 1 MiB.
    std::uint8_t busRead(std::uint32_t physical) const { return bytes[physical & 0xFFFFF]; }

    // The physical address of a paragraph-aligned block of `size` bytes
    // that stays inside one 64 KiB page, or nothing when it does not fit.
    std::optional<std::uint32_t> allocate(std::uint32_t size);

    std::vector<std::uint8_t> bytes;
    std::uint32_t nextFree = heapStart;
};

}  // namespace pc
