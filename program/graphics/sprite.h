// Sprite files and drawing. A Sprite is an image block in a buffer of 16-bit
// words: `widthBits` (width x 8), `height`, then one palette index a pixel,
// row by row, stored byte for byte from the buffer's first byte.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

using Sprite = std::vector<std::int16_t>;

enum class DrawMode { Copy, And, Or, Xor };

constexpr int screenWidth = 320;
constexpr int screenHeight = 200;

// Buffer size in words, less one, that the sprite file needs.
std::int16_t spriteWords(const std::string& fileName);
// Fills `buffer` with the file's image block; never writes past the buffer.
void loadSprite(const std::string& fileName, Sprite& buffer);
// Draws with the top-left pixel at (x, y). Off the screen, or a block that
// does not fit its buffer: "Illegal function call".
void drawSprite(int x, int y, const Sprite& sprite, DrawMode mode);
// Saves the rectangle with corners (x1, y1) and (x2, y2), both included.
void grabRect(int x1, int y1, int x2, int y2, Sprite& buffer);

// Byte k of a buffer, as the block lies in it.
std::uint8_t spriteByte(const Sprite& sprite, std::int32_t k);
void setSpriteByte(Sprite& sprite, std::int32_t k, std::uint8_t value);
