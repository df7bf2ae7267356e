/*
 * Works straight on the VGA colour registers through ports. A fade reads each entry back from the
 * hardware, moves its components by one and writes it again, so the registers themselves hold the
 * fade's progress. Fading out first records the present colours in `savedPalette`, and fading in
 * climbs towards that record, so a fade-in needs an earlier fade-out.
 */
#include "program/graphics/palette.h"

#include "platform/platform.h"

// The colours as they stood when fadeOutSteps was last called; fadeIn takes them as its goal.
DacColour savedPalette[256];

namespace {

constexpr std::uint16_t pixelMask = 0x3C6;
constexpr std::uint16_t readIndex = 0x3C7;
constexpr std::uint16_t writeIndex = 0x3C8;
constexpr std::uint16_t dacData = 0x3C9;
constexpr std::uint16_t inputStatus = 0x3DA;
constexpr std::uint8_t verticalRetrace = 0x08;

void recordPalette() {
    for (std::int16_t i = 0; i < 256; ++i) readDacColour(i, savedPalette[i]);
}

// A step only keeps from starting inside a retrace; it does not wait for one.
void waitOutOfRetrace() {
    while ((portIn(inputStatus) & verticalRetrace) != 0) {
    }
}

void fadeOutStep() {
    waitOutOfRetrace();
    for (std::int16_t i = 0; i < 256; ++i) {
        DacColour colour;
        readDacColour(i, colour);
        // Components drop by equal amounts and stop at 0, so the darker ones finish first: (10,
        // 40, 0) is (0, 30, 0) after ten steps.
        if (colour.red > 0) --colour.red;
        if (colour.green > 0) --colour.green;
        if (colour.blue > 0) --colour.blue;
        writeDacColour(i, colour);
    }
}

void fadeInStep() {
    waitOutOfRetrace();
    for (std::int16_t i = 0; i < 256; ++i) {
        DacColour colour;
        readDacColour(i, colour);
        // Stops at the recorded value, so steps beyond it change nothing and dim colours arrive
        // before bright ones.
        if (colour.red < savedPalette[i].red) ++colour.red;
        if (colour.green < savedPalette[i].green) ++colour.green;
        if (colour.blue < savedPalette[i].blue) ++colour.blue;
        writeDacColour(i, colour);
    }
}

}  // namespace

void loadPalette(const std::string& fileName) {
    std::int16_t handle = openRawFile(fileName);
    std::int32_t offset = 0;
    for (std::int16_t i = 0; i < 256; ++i) {
        portOut(writeIndex, static_cast<std::uint8_t>(i));
        for (int component = 0; component < 3; ++component) {
            std::uint8_t value = 0;
            // Three bytes an entry with no header, red first: the green of entry 2 is read from
            // offset 2 * 3 + 1 = 7.
            readRawBytes(handle, offset++, &value, 1);
            portOut(dacData, value);
        }
    }
    closeFile(handle);
}

void readDacColour(std::int16_t index, DacColour& colour) {
    // A full mask lets every bit of a pixel's value through to the colour lookup.
    portOut(pixelMask, 0xFF);
    portOut(readIndex, static_cast<std::uint8_t>(index & 0xFF));
    // The port hands out red, green and blue in turn after the index is set, so these three reads
    // must keep their order.
    colour.red = portIn(dacData);
    colour.green = portIn(dacData);
    colour.blue = portIn(dacData);
}

void writeDacColour(std::int16_t index, const DacColour& colour) {
    portOut(pixelMask, 0xFF);
    portOut(writeIndex, static_cast<std::uint8_t>(index & 0xFF));
    portOut(dacData, static_cast<std::uint8_t>(colour.red & 0xFF));
    portOut(dacData, static_cast<std::uint8_t>(colour.green & 0xFF));
    portOut(dacData, static_cast<std::uint8_t>(colour.blue & 0xFF));
}

void fadeOut() {
    // A VGA colour component has 6 bits, 0 to 63, so 64 steps bring even the brightest to black.
    fadeOutSteps(64);
}

void fadeOutSteps(std::int16_t steps) {
    // Recorded anew at each call: after a run of single-step calls the record holds colours
    // already dimmed, and fadeIn would climb no higher than those.
    recordPalette();
    for (std::int16_t step = 0; step < steps; ++step) fadeOutStep();
}

void fadeIn() {
    for (std::int16_t step = 0; step < 64; ++step) fadeInStep();
}
