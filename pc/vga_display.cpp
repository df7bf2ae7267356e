/*
 * Draws text into emulated video memory and turns that memory into a picture. setMode fills the
 * memory and the colour table and homes the cursor. printText then moves the cursor, sending
 * printable bytes to putCharacter, which wraps through newLine; newLine scrolls once the last row
 * is passed. The field mode decides which memory layout these steps and shownScreen use, so it
 * must match what setMode last prepared.
 */
#include "pc/vga_display.h"

#include <algorithm>
#include <cstring>

#include "pc/font8x8.h"

namespace pc {

namespace {

// The 64 colours of the EGA-compatible table that mode 3 loads: bits 0-2
// are blue, green, red at two thirds, bits 3-5 the same at one third.
void loadEgaColours(VgaDac& dac) {
    for (int i = 0; i < 64; ++i) {
        auto component = [i](int high, int low) {
            // Colour 20 is binary 010100: bit 2 gives red 42, bit 4 gives green 21 and blue stays
            // 0, which is brown.
            return static_cast<std::uint8_t>(42 * ((i >> high) & 1) + 21 * ((i >> low) & 1));
        };
        dac.load(i, component(2, 5), component(1, 4), component(0, 3));
    }
    // Clears what the mode 0x13 table may have left above the 64 colours.
    for (int i = 64; i < 256; ++i) dac.load(i, 0, 0, 0);
}

// Where the attribute controller sends the 16 text colours.
constexpr std::uint8_t textColourIndex[16] = {0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};

// Mode 0x13 starts with a table of ours: the 16 text colours, a grey ramp,
// a 6 x 6 x 6 colour cube, then black.
void loadGraphicsColours(VgaDac& dac) {
    // Loaded first because the text colours are picked out of this table; entries 0 to 247 are
    // then replaced.
    loadEgaColours(dac);
    std::array<std::uint8_t, 48> text{};
    for (int i = 0; i < 16; ++i)
        for (int c = 0; c < 3; ++c) text[i * 3 + c] = dac.colours[textColourIndex[i] * 3 + c];
    for (int i = 0; i < 16; ++i) dac.load(i, text[i * 3], text[i * 3 + 1], text[i * 3 + 2]);
    for (int i = 0; i < 16; ++i) {
        // Spreads 0 to 15 over the 6-bit range: step 5 gives 21 and step 15 gives 63.
        auto grey = static_cast<std::uint8_t>(i * 63 / 15);
        dac.load(16 + i, grey, grey, grey);
    }
    // Red changes slowest and blue fastest. For i = 100 the steps are 2, 4 and 4, so entry 132
    // becomes 25, 50, 50.
    for (int i = 0; i < 216; ++i)
        dac.load(32 + i, static_cast<std::uint8_t>(i / 36 * 63 / 5), static_cast<std::uint8_t>(i / 6 % 6 * 63 / 5),
                 static_cast<std::uint8_t>(i % 6 * 63 / 5));
    for (int i = 248; i < 256; ++i) dac.load(i, 0, 0, 0);
}

constexpr int graphicsWidth = 320;
constexpr int graphicsRows = 25;

}  // namespace

void VgaDisplay::setMode(int newMode) {
    if (newMode == 0x13) {
        std::memset(memory.at(videoMemoryAddress), 0, 64000);
        loadGraphicsColours(dac);
    } else if (newMode == 3) {
        std::uint8_t* text = memory.at(textMemoryAddress);
        for (int i = 0; i < textColumns * textRows; ++i) {
            text[i * 2] = ' ';
            text[i * 2 + 1] = 0x07;
        }
        loadEgaColours(dac);
    } else {
        // Leaves before the mode, pixel mask and cursor are touched.
        return;
    }
    mode = newMode;
    dac.pixelMask = 0xFF;
    cursorRow = cursorColumn = 0;
}

void VgaDisplay::scrollUp() {
    if (mode == 0x13) {
        std::uint8_t* pixels = memory.at(videoMemoryAddress);
        // Source and destination overlap, so this must be memmove. One character row is 320 x 8 =
        // 2560 bytes.
        std::memmove(pixels, pixels + graphicsWidth * 8, graphicsWidth * 8 * (graphicsRows - 1));
        std::memset(pixels + graphicsWidth * 8 * (graphicsRows - 1), 0, graphicsWidth * 8);
    } else {
        std::uint8_t* text = memory.at(textMemoryAddress);
        std::memmove(text, text + textColumns * 2, textColumns * 2 * (textRows - 1));
        // The freed row gets the same blanks as setMode writes: spaces with attribute 0x07.
        for (int i = 0; i < textColumns; ++i) {
            text[(textRows - 1) * textColumns * 2 + i * 2] = ' ';
            text[(textRows - 1) * textColumns * 2 + i * 2 + 1] = 0x07;
        }
    }
}

void VgaDisplay::newLine() {
    cursorColumn = 0;
    // The cursor row never stays at 25; the picture moves up instead and the cursor remains on row
    // 24.
    if (++cursorRow == textRows) {
        scrollUp();
        cursorRow = textRows - 1;
    }
}

// In mode 0x13 the colour is a table index and the unset pixels of the cell are painted 0. In text
// mode it is the whole attribute byte, background bits included.
void VgaDisplay::putCharacter(std::uint8_t c, std::uint8_t colour) {
    if (mode == 0x13) {
        const auto& rows = glyph(c);
        std::uint8_t* cell = memory.at(videoMemoryAddress) + cursorRow * 8 * graphicsWidth + cursorColumn * 8;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) cell[y * graphicsWidth + x] = (rows[y] >> (7 - x)) & 1 ? colour : 0;
    } else {
        std::uint8_t* cell = memory.at(textMemoryAddress) + (cursorRow * textColumns + cursorColumn) * 2;
        cell[0] = c;
        cell[1] = colour;
    }
    // Wraps as soon as the last column is filled, so 80 characters followed by a line feed in text
    // mode move the cursor down two rows.
    if (++cursorColumn == columns()) newLine();
}

void VgaDisplay::printText(const std::string& text, std::uint8_t colour) {
    // Kept as passed in, control characters included, whatever the mode.
    printed += text;
    for (char ch : text) {
        auto c = static_cast<std::uint8_t>(ch);
        if (c == '\n') {
            newLine();
        } else if (c == '\r') {
            cursorColumn = 0;
        } else {
            putCharacter(c, colour);
        }
    }
}

Screen VgaDisplay::shownScreen() const {
    Screen screen;
    screen.rgb.resize(256 * 3);
    for (int i = 0; i < 256 * 3; ++i) {
        std::uint8_t v = dac.colours[i];
        // Widens 6 bits to 8 by repeating the top two bits at the bottom, so 63 becomes 255 and 42
        // becomes 170.
        screen.rgb[i] = static_cast<std::uint8_t>((v << 2) | (v >> 4));
    }
    if (mode == 0x13) {
        const std::uint8_t* pixels = memory.at(videoMemoryAddress);
        screen.indices.assign(pixels, pixels + 64000);
    } else {
        // 80 x 25 cells of 8 x 8 pixels; the blink bit is ignored.
        screen.width = textColumns * 8;
        screen.height = textRows * 8;
        screen.indices.resize(static_cast<std::size_t>(screen.width) * screen.height);
        const std::uint8_t* text = memory.at(textMemoryAddress);
        for (int row = 0; row < textRows; ++row)
            for (int column = 0; column < textColumns; ++column) {
                const std::uint8_t* cell = text + (row * textColumns + column) * 2;
                const auto& rows = glyph(cell[0]);
                // Attribute 0x1E has foreground 14, sent to entry 62, and background 1, sent to
                // entry 1.
                std::uint8_t fore = textColourIndex[cell[1] & 15];
                std::uint8_t back = textColourIndex[(cell[1] >> 4) & 7];
                for (int y = 0; y < 8; ++y)
                    for (int x = 0; x < 8; ++x)
                        screen.indices[(row * 8 + y) * screen.width + column * 8 + x] = (rows[y] >> (7 - x)) & 1 ? fore : back;
            }
    }
    // The mask changes the indices only; rgb still holds the full table.
    for (auto& index : screen.indices) index &= dac.pixelMask;
    return screen;
}

}  // namespace pc
