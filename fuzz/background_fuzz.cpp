// A picture file of any bytes and length, shown as start-up shows it.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_pc.h"
#include "graphics/background.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzpc::FuzzPc pc;
    pc.writeFile("data/ketoba.bmp", data, size);
    const bool ended = pc.run([] {
        setVideoMode(0x13);
        makePictureBuffer();
        showBackground("data/ketoba.bmp");
    });
    fuzzpc::check(ended == (size < 2), "only a picture under 2 bytes ends the program");
    if (ended) {
        fuzzpc::check(pc.exists("data/ketoba.bmp") == (size != 0), "only an empty picture file is removed");
        return 0;
    }
    // The first row stored is the bottom line; bytes past the end are 0.
    const std::uint8_t* screen = videoMemory();
    for (std::size_t c = 0; c < 320; ++c) {
        const std::size_t at = 1078 + c;
        fuzzpc::check(screen[199 * 320 + c] == (at < size ? data[at] : 0), "bottom line from the first stored row");
    }
    return 0;
}
