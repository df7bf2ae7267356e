// Where the program draws on the screen, and the panel built around it.
#pragma once

namespace layout {
constexpr int panelLeft = 212;

constexpr int gridX = 240, gridY = 23;  // top-left of column 1, row 0
constexpr int cellW = 13, cellH = 10;
constexpr int columns = 4, rows = 10;

constexpr int columnX = 239, columnY = 19;  // column indicator strip
constexpr int columnW = 54, columnH = 4;

constexpr int badgeX = 273, badgeY = 12, badgeW = 28, badgeH = 6;  // song badge

// The meter sits in the grid's frame as a row of its own, as wide as the
// grid: its lamps under the cells, its dark columns under the grid lines.
constexpr int meterX = 240, meterY = 125, meterW = 53, meterH = 6;
constexpr int transportX = 218, transportY = 128, transportW = 17, transportH = 12;

constexpr int tempoX = 228, tempoY = 147;  // digits at tempoX + 5, + 10, + 15
constexpr int digitW = 5, digitH = 8;

constexpr int variantX = 261, variantY = 146, variantW = 30, variantH = 11;

constexpr int burstW = 43, burstH = 32;
}  // namespace layout
