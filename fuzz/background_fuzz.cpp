// A picture file of any bytes and length, shown as start-up shows it. The
// first byte picks one of the lengths at the edges (the rest of the input
// is repeated to fill it), or, from 9 on, the whole input is the file; an
// empty input is a missing file.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_pc.h"
#include "program/graphics/background.h"

namespace {

// Missing, the shortest accepted, the colour table's end, a whole picture
// and one byte either side of it, and much longer.
constexpr std::size_t edgeLengths[] = {0, 1, 2, 1078, 1079, 65077, 65078, 65079, 200000};

std::string pictureFile(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return {};
    if (data[0] >= 9) return std::string(reinterpret_cast<const char*>(data), size);
    std::string file(edgeLengths[data[0]], '\0');
    if (size > 1) {
        for (std::size_t k = 0; k < file.size(); ++k) file[k] = static_cast<char>(data[1 + k % (size - 1)]);
    }
    return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string file = pictureFile(data, size);
    fuzzpc::FuzzPc pc;
    // No input: no file, so that the open makes one. Otherwise a file,
    // empty for the length 0.
    const bool written = size > 0;
    pc.writeFile("data/ketoba.pal", std::string(768, '\0'));
    if (written) pc.writeFile("data/ketoba.bmp", file);
    const bool ended = pc.run([] {
        setVideoMode(0x13);
        makePictureBuffer();
        showBackground("data/ketoba.bmp");
    });
    fuzzpc::check(ended == (file.size() < 2), "only a picture under 2 bytes ends the program");
    if (ended) {
        fuzzpc::check(pc.exists("data/ketoba.bmp") == written, "only the empty file that the open made is removed");
        return 0;
    }
    // The first row stored is the bottom line, the last one the top line;
    // bytes past the end are 0.
    const std::uint8_t* screen = videoMemory();
    auto stored = [&](std::size_t at) { return at < file.size() ? static_cast<std::uint8_t>(file[at]) : 0; };
    for (std::size_t c = 0; c < 320; ++c) {
        fuzzpc::check(screen[199 * 320 + c] == stored(1078 + c), "bottom line from the first stored row");
        fuzzpc::check(screen[c] == stored(1078 + 199 * 320 + c), "top line from the last stored row");
    }
    return 0;
}
