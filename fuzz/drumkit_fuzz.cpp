// A Hydrogen drumkit.xml of any content, read and matched to the kit's
// drums as kitgen --hydrogen does. Either it is refused with an error, or
// every stroke it gives names a layer's file and a drum and variant in range.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/kitgen/hydrogen_kit.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    HydrogenKit kit;
    try {
        kit = parseDrumkit(std::string(reinterpret_cast<const char*>(data), size));
    } catch (const std::runtime_error&) {
        return 0;
    }
    std::vector<int> lacking;
    const std::vector<HydrogenStroke> strokes = kitStrokes(kit, lacking);
    if (strokes.size() + 3 * lacking.size() != 24) std::abort();
    for (const HydrogenStroke& s : strokes)
        if (s.instrument < 1 || s.instrument > 8 || s.variant < 1 || s.variant > 3 || s.file.empty()) std::abort();
    return 0;
}
