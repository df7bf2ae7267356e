// The one record of program state that every part reads and writes.
#pragma once

#include <cstdint>
#include <string>

#include "program/graphics/sprite.h"

struct MachineState {
    // Transport and sequencing.
    std::int16_t arrangement[5] = {};  // slots 1..4; index 0 stays 0
    std::int16_t stepTicks = 0;
    std::int16_t tickCount = 0;
    std::int16_t currentSlot = 0;
    std::int16_t cursorColumn = 0;
    std::int16_t playState = 0;        // 1 playing, 0 paused, -1 stopped
    std::int16_t songFileMode = 0;
    std::string songFileName;
    std::int16_t songFile = -1;        // text handle, -1 when none is open
    std::int16_t currentInstrument = 0;
    std::int16_t previousInstrument = 0;
    std::int16_t variantMode = 0;
    std::int16_t flashErased = 0;
    std::int16_t quitRequested = 0;

    // Assets, filled once by loadAssets.
    std::string dataDir;
    std::string waveFileNames[9][4];   // [instrument 1..8][variant 1..3]
    Sprite meterSprite[5];             // 1..4
    Sprite powSprite;
    Sprite powMaskSprite;
    Sprite flashBackground;
    Sprite demoSprite;
    Sprite demoMaskSprite;
    Sprite demoBackground;
    Sprite playSprite;
    Sprite stopSprite;
    Sprite pauseSprite;
    Sprite digitSprite[10];
    Sprite hashSprite;
    Sprite variantSprite[5];           // 1..4
    Sprite markerSprite;
    Sprite columnSprite[5];            // 1..4
    Sprite highlightSprite;

    // Screen positions.
    std::int16_t meterX = 0;
    std::int16_t meterY = 0;
    std::int16_t variantX = 0;
    std::int16_t variantY = 0;
    std::int16_t columnX = 0;
    std::int16_t columnY = 0;
};

extern MachineState machineState;

constexpr int badgeX = 218;
constexpr int badgeY = 128;
constexpr int tempoX = 228;
constexpr int tempoY = 147;

// Back to the state of a program that has just been loaded.
void resetMachineState();

// Top-left corner of the arrangement-grid cell of column c, row r.
inline int cellX(int column) { return 13 * column + 227; }
inline int cellY(int row) { return 10 * row + 23; }
