/*
 * Moves image blocks between files, word buffers and the 320 x 200 screen, where one byte is one
 * pixel. Loading and grabbing fill a buffer through setSpriteByte, and drawing reads it back
 * through spriteByte, so both sides share one byte order. Drawing and grabbing check the screen
 * edges and the buffer size before they touch a pixel, and report a failure through fatalError.
 */
#include "program/graphics/sprite.h"

#include <algorithm>
#include <cmath>

#include "platform/platform.h"

namespace {

// Low byte first: 0x40, 0x01 gives 320. A high byte of 0x80 or more makes the result negative.
std::int16_t littleEndianWord(const std::uint8_t* bytes) {
    return static_cast<std::int16_t>(bytes[0] | (bytes[1] << 8));
}

// The pixel count from the file header, wrapping at 16 bits as it always has.
std::int16_t pixelCount(std::int16_t handle) {
    std::uint8_t header[4];
    readRawBytes(handle, 0, header, 4);
    return static_cast<std::int16_t>(littleEndianWord(header) * littleEndianWord(header + 2));
}

std::int32_t bufferBytes(const Sprite& sprite) {
    return static_cast<std::int32_t>(sprite.size()) * 2;
}

std::string position(int x, int y) {
    return "(" + std::to_string(x) + ", " + std::to_string(y) + ")";
}

std::string placedSprite(int width, int height, int x, int y) {
    return std::to_string(width) + " x " + std::to_string(height) + " sprite at " + position(x, y);
}

}  // namespace

// Even bytes are the low half of a word, odd ones the high half: byte 5 is the high half of word
// 2. The caller keeps `k` inside the buffer.
std::uint8_t spriteByte(const Sprite& sprite, std::int32_t k) {
    const auto word = static_cast<std::uint16_t>(sprite[k / 2]);
    return static_cast<std::uint8_t>(k % 2 == 0 ? word & 0xFF : word >> 8);
}

// Rewrites one half of the word and keeps the other, so bytes can be set in any order.
void setSpriteByte(Sprite& sprite, std::int32_t k, std::uint8_t value) {
    auto word = static_cast<std::uint16_t>(sprite[k / 2]);
    if (k % 2 == 0) {
        word = static_cast<std::uint16_t>((word & 0xFF00) | value);
    } else {
        word = static_cast<std::uint16_t>((word & 0x00FF) | (value << 8));
    }
    sprite[k / 2] = static_cast<std::int16_t>(word);
}

std::int16_t spriteWords(const std::string& fileName) {
    const std::int16_t handle = openRawFile(fileName);
    const std::int16_t pixels = pixelCount(handle);
    closeFile(handle);
    // The single-precision 0.55 lies a little above 0.55; the product is
    // formed wider than float so that P = 30 still rounds up to 17.
    const double words = static_cast<double>(pixels) * static_cast<double>(0.55f);
    return static_cast<std::int16_t>(std::nearbyint(words));
}

void loadSprite(const std::string& fileName, Sprite& buffer) {
    const std::int16_t handle = openRawFile(fileName);
    // The file begins with four bytes of its own, and the block behind them carries a second
    // four-byte header, hence the 4 added here and the read from offset 4. A count that wrapped
    // far below zero becomes an empty block.
    const std::int32_t blockBytes = std::max<std::int32_t>(pixelCount(handle) + 4, 0);
    std::vector<std::uint8_t> block(static_cast<std::size_t>(blockBytes));
    readRawBytes(handle, 4, block.data(), blockBytes);
    // The sizing rule leaves small sprites up to two bytes short: what does
    // not fit stays out, and drawing such a block is refused.
    const std::int32_t kept = std::min(blockBytes, bufferBytes(buffer));
    for (std::int32_t k = 0; k < kept; ++k) {
        setSpriteByte(buffer, k, block[static_cast<std::size_t>(k)]);
    }
    closeFile(handle);
}

void drawSprite(int x, int y, const Sprite& sprite, DrawMode mode) {
    // The header takes four bytes, so a shorter buffer must be refused before width and height are
    // read from it.
    if (bufferBytes(sprite) < 4) {
        fatalError("Illegal function call", "sprite buffer without a header at " + position(x, y));
    }
    // The width is stored in bits, eight a pixel: 344 means 43 pixels.
    const int width = static_cast<std::int16_t>(spriteByte(sprite, 0) | (spriteByte(sprite, 1) << 8)) / 8;
    const int height = static_cast<std::int16_t>(spriteByte(sprite, 2) | (spriteByte(sprite, 3) << 8));
    // The last column and row must lie on the screen too: 43 pixels fit at x = 277, ending at 319,
    // but not at 278. This comes before the test for an empty block, so even an empty one is
    // refused at a negative position.
    if (x < 0 || y < 0 || x + width - 1 > screenWidth - 1 || y + height - 1 > screenHeight - 1) {
        fatalError("Illegal function call", placedSprite(width, height, x, y));
    }
    if (width <= 0 || height <= 0) {
        return;
    }
    // Checked against the header's own size, since loadSprite may have left out the end of a block
    // that did not fit.
    const std::int32_t needed = 4 + static_cast<std::int32_t>(width) * height;
    if (needed > bufferBytes(sprite)) {
        fatalError("Illegal function call", placedSprite(width, height, x, y) + " needs " +
                                                std::to_string(needed) + " bytes, its buffer holds " +
                                                std::to_string(bufferBytes(sprite)));
    }
    std::uint8_t* screen = videoMemory();
    for (int r = 0; r < height; ++r) {
        for (int c = 0; c < width; ++c) {
            const std::uint8_t s = spriteByte(sprite, 4 + r * width + c);
            std::uint8_t& d = screen[(y + r) * screenWidth + x + c];
            // The modes combine palette indexes, not colours. And with a mask clears the pixels
            // where the mask is 0 and keeps those where it is 0xFF; Or then fills the cleared
            // ones. Xor with the same sprite twice gives the old pixels back.
            switch (mode) {
            case DrawMode::Copy: d = s; break;
            case DrawMode::And: d = d & s; break;
            case DrawMode::Or: d = d | s; break;
            case DrawMode::Xor: d = d ^ s; break;
            }
        }
    }
}

void grabRect(int x1, int y1, int x2, int y2, Sprite& buffer) {
    // The corners may come in any order; sorted, they give a width and height of at least 1.
    const int left = std::min(x1, x2);
    const int right = std::max(x1, x2);
    const int top = std::min(y1, y2);
    const int bottom = std::max(y1, y2);
    const auto rect = [&] { return "grab of " + position(left, top) + " to " + position(right, bottom); };
    if (left < 0 || top < 0 || right > screenWidth - 1 || bottom > screenHeight - 1) {
        fatalError("Illegal function call", rect() + " off the screen");
    }
    const int width = right - left + 1;
    const int height = bottom - top + 1;
    // Both edges count: (168, 30) to (210, 61) is 43 x 32 pixels, so 4 + 1376 = 1380 bytes or 690
    // words.
    const std::int32_t needed = 4 + static_cast<std::int32_t>(width) * height;
    if (needed > bufferBytes(buffer)) {
        fatalError("Illegal function call", rect() + " needs " + std::to_string(needed) +
                                                " bytes, its buffer holds " + std::to_string(bufferBytes(buffer)));
    }
    // Written in the form drawSprite reads, width times 8, so a grabbed block can be drawn back
    // with Copy to restore the screen.
    buffer[0] = static_cast<std::int16_t>(8 * width);
    buffer[1] = static_cast<std::int16_t>(height);
    const std::uint8_t* screen = videoMemory();
    // Pixels follow the header row by row without gaps. A larger buffer keeps its old bytes behind
    // them, which drawSprite does not reach because it goes by the header.
    std::int32_t k = 4;
    for (int r = top; r <= bottom; ++r) {
        for (int c = left; c <= right; ++c) {
            setSpriteByte(buffer, k++, screen[r * screenWidth + c]);
        }
    }
}
