/*
 * Hands out program buffers by moving one pointer upward, with no way to give one back.
 */
#include "pc/memory.h"

namespace pc {

Memory::Memory() : bytes(memoryBytes + 0x10000, 0) {}

std::optional<std::uint32_t> Memory::allocate(std::uint32_t size) {
    if (size > 0x10000) return std::nullopt;
    std::uint32_t start = (nextFree + 15) & ~15u;
    // From 0x21C40, 0xF000 bytes would end at 0x30C3F, so the block moves up to 0x30000.
    if (size > 0 && (start >> 16) != ((start + size - 1) >> 16)) start = (start + 0xFFFF) & ~0xFFFFu;
    if (start + size > heapEnd) return std::nullopt;
    nextFree = start + size;
    return start;
}

}  // namespace pc
