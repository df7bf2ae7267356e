// A palette file of any bytes: loaded into the DAC, faded out and in.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_pc.h"
#include "program/graphics/palette.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzpc::FuzzPc pc;
    pc.writeFile("data/ketoba.pal", data, size);
    pc.run([&] {
        setVideoMode(0x13);
        loadPalette("data/ketoba.pal");
        fadeOut();
        for (int i = 0; i < 256; ++i) {
            DacColour c{};
            readDacColour(static_cast<std::int16_t>(i), c);
            fuzzpc::check(c.red == 0 && c.green == 0 && c.blue == 0, "faded out to black");
        }
        fadeIn();
        // The DAC keeps six bits of each byte; bytes the file lacks read as 0.
        for (int i = 0; i < 256; ++i) {
            DacColour c{};
            readDacColour(static_cast<std::int16_t>(i), c);
            const std::int16_t want[3] = {
                static_cast<std::int16_t>(3 * i < static_cast<int>(size) ? data[3 * i] & 63 : 0),
                static_cast<std::int16_t>(3 * i + 1 < static_cast<int>(size) ? data[3 * i + 1] & 63 : 0),
                static_cast<std::int16_t>(3 * i + 2 < static_cast<int>(size) ? data[3 * i + 2] & 63 : 0)};
            fuzzpc::check(c.red == want[0] && c.green == want[1] && c.blue == want[2], "faded back in to the file's colours");
        }
    });
    fuzzpc::check(pc.exists("data/ketoba.pal"), "the palette file is still there");
    return 0;
}
