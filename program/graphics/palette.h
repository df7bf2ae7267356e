// The VGA colour table: loading it and fading the screen out and in.
#pragma once

#include <cstdint>
#include <string>

struct DacColour {
    std::int16_t red;
    std::int16_t green;
    std::int16_t blue;
};

extern DacColour savedPalette[256];

void loadPalette(const std::string& fileName);
void readDacColour(std::int16_t index, DacColour& colour);
void writeDacColour(std::int16_t index, const DacColour& colour);
void fadeOut();
void fadeOutSteps(std::int16_t steps);
void fadeIn();
