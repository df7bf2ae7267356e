/*
 * Compares the bytes the picture is made from with a copy of those last taken. Both methods pick
 * these bytes through shownBytes, so what is compared is also what gets copied. A change survives
 * repeated pending calls, but changed uses it up.
 */
#include "host/realtime/screen_watch.h"

#include <algorithm>

namespace host {
namespace {

struct ShownBytes {
    const std::uint8_t* memory;
    std::size_t bytes;
};

ShownBytes shownBytes(const pc::Machine& pc) {
    const bool graphics = pc.display.mode == 0x13;
    return {pc.memory.at(graphics ? pc::videoMemoryAddress : pc::textMemoryAddress),
            graphics ? std::size_t{64000} : std::size_t{pc::textColumns * pc::textRows * 2}};
}

}  // namespace

bool ScreenWatch::pending(const pc::Machine& pc) const {
    const ShownBytes shown = shownBytes(pc);
    // The sizes are compared first because std::equal reads as many bytes from seenMemory as are
    // shown.
    return pc.display.mode != seenMode || pc.dac.pixelMask != seenMask || seenMemory.size() != shown.bytes ||
           !std::equal(shown.memory, shown.memory + shown.bytes, seenMemory.begin()) ||
           !std::equal(pc.dac.colours.begin(), pc.dac.colours.end(), seenColours.begin());
}

bool ScreenWatch::changed(const pc::Machine& pc) {
    if (!pending(pc)) return false;
    const ShownBytes shown = shownBytes(pc);
    seenMode = pc.display.mode;
    seenMask = pc.dac.pixelMask;
    seenMemory.assign(shown.memory, shown.memory + shown.bytes);
    seenColours = pc.dac.colours;
    return true;
}

}  // namespace host
