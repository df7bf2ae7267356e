// The kit's picture in true colour: the pixels of data/ketoba.bmp through
// the colours of data/ketoba.pal, as the program shows them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;  // width * height * 3, rows top down
};

// Throws std::runtime_error naming the file that could not be read.
RgbImage readKitPicture(const std::string& kitDir);
