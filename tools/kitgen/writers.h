// The kit's file formats, written byte for byte.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "canvas.h"
#include "palette.h"

using Bytes = std::vector<std::uint8_t>;

// 768 bytes: red, green, blue of each entry, 6-bit values.
Bytes paletteFile(const Palette& palette);
// 320 x 200 x 8 bits, uncompressed, bottom-up, with the palette expanded to
// 8 bits in its colour table so that ordinary viewers show the same colours.
Bytes bitmapFile(const Canvas& picture, const Palette& palette);
// Width and height, then the image block: width * 8, height, the pixels.
Bytes spriteFile(const Canvas& sprite);
// 8-bit unsigned mono PCM at `rate`, with the 44-byte header.
Bytes waveFile(const std::vector<std::uint8_t>& samples, int rate);
// Lines joined by CR LF, the last one ended too.
Bytes textFile(const std::vector<std::string>& lines);

// A write that failed because the disk, or the size the user may write, is full.
struct DiskFull : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Throws DiskFull when `error` (an errno) says the disk or the user's file
// size limit is full, else std::runtime_error; both name the file.
[[noreturn]] void throwWriteError(const std::string& path, int error);

// Written under a new name beside `path` and then moved over it: a link of
// that name is replaced, never written through, and a failure leaves what
// was there. Throws DiskFull, or std::runtime_error, naming the file.
void writeFile(const std::string& path, const Bytes& bytes);
