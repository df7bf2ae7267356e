// The VGA as the video BIOS drives it: the mode, the text cursor, and the
// picture as the monitor shows it. Mode 0x13 keeps its 64000 pixels at
// 0xA0000; mode 3 keeps 80 x 25 (character, attribute) pairs at 0xB8000.
#pragma once

#include <cstdint>
#include <string>

#include "pc/machine_types.h"
#include "pc/memory.h"
#include "pc/vga_dac.h"

namespace pc {

constexpr int textColumns = 80;
constexpr int textRows = 25;

struct VgaDisplay {
    VgaDisplay(Memory& memory, VgaDac& dac) : memory(memory), dac(dac) {}

    // Modes other than 3 and 0x13 are not supported and leave all as it is.
    void setMode(int newMode);
    // BIOS teletype output at the cursor; "\n" ends the line. In mode 0x13
    // the characters are drawn with our 8 x 8 font.
    void printText(const std::string& text, std::uint8_t colour);

    Screen shownScreen() const;

    Memory& memory;
    VgaDac& dac;
    int mode = 3;
    int cursorRow = 0;
    int cursorColumn = 0;
    std::string printed;  // every text printed, for hosts without a screen

private:
    int columns() const { return mode == 0x13 ? 40 : textColumns; }
    void putCharacter(std::uint8_t c, std::uint8_t colour);
    void newLine();
    void scrollUp();
};

}  // namespace pc
