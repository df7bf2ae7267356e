#include "program/graphics/background.h"

#include <cstring>

#include "platform/platform.h"

std::vector<std::uint8_t> pictureBuffer;

namespace {

constexpr std::int32_t pictureWidth = 320;
constexpr std::int32_t pictureHeight = 200;
// 54 bytes of headers and a colour table of 256 four-byte entries: the
// picture's colours come from the palette file, so neither is read.
constexpr std::int32_t firstPixelRow = 54 + 1024;

constexpr std::uint16_t inputStatus = 0x3DA;
constexpr std::uint8_t verticalRetrace = 0x08;

[[noreturn]] void pictureMissing(const std::string& fileName, std::int32_t length) {
    printText("Error:", 15);
    printText("File not found.\n", 7);
    // Only the open can have made an empty file; a file with a byte in it
    // was there before and is left alone.
    if (length == 0) deleteFile(fileName);
    fatalError("Error: File not found.", fileName);
}

}  // namespace

void makePictureBuffer() {
    pictureBuffer.assign(pictureWidth * pictureHeight, 0);
}

void showBackground(const std::string& fileName) {
    std::int16_t handle = openRawFile(fileName);
    std::int32_t length = fileLength(handle);
    if (length < 2) {
        closeFile(handle);
        pictureMissing(fileName, length);
    }
    // Rows are stored bottom-up.
    for (std::int32_t row = 0; row < pictureHeight; ++row) {
        std::uint8_t* into = pictureBuffer.data() + (pictureHeight - 1 - row) * pictureWidth;
        readRawBytes(handle, firstPixelRow + row * pictureWidth, into, pictureWidth);
    }
    closeFile(handle);
    copyToScreen();
}

void copyToScreen() {
    while ((portIn(inputStatus) & verticalRetrace) == 0) {
    }
    std::memcpy(videoMemory(), pictureBuffer.data(), pictureBuffer.size());
}
