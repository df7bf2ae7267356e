/*
 * Brings the program from nothing to a drawn screen and a chosen song. Buffers, sprites and the
 * default arrangement are made ready before the switch to graphics mode; the picture then appears
 * through a fade, and the start values are set before the controls are drawn from them. The
 * command tail finally decides whether the step clock starts out running.
 */
#include "program/app/start_up.h"

#include "platform/platform.h"
#include "program/app/asset_table.h"
#include "program/app/function_keys.h"
#include "program/app/main_loop.h"
#include "program/app/number_display.h"
#include "program/graphics/background.h"
#include "program/graphics/palette.h"
#include "program/graphics/sprite.h"
#include "program/sequencer/item_reader.h"
#include "program/sound/sound_card.h"
#include "program/sound/wave_playback.h"
#include "program/state/machine_state.h"

namespace {

const char* const defaultFileName = "default.txt";

}  // namespace

std::string songFileNameFromTail(const std::string& tail) {
    // A tail of blanks alone leaves `start` at its size; substr then gives an empty string, which
    // startUp takes as no song named.
    std::size_t start = 0;
    while (start < tail.size() && tail[start] == ' ') {
        ++start;
    }
    return upperCaseKey(tail.substr(start));
}

void readDefaultArrangement() {
    MachineState& m = machineState;
    const std::int16_t handle = openTextFile(defaultFileName);
    if (handle < 0) {
        fatalError("File not found", defaultFileName);
    }
    startItemReading(handle);
    // Slots count from 1, as `currentSlot` does when the step clock runs it from 1 to 4 and back.
    for (int slot = 1; slot <= 4; ++slot) {
        m.arrangement[slot] = readTextItem(handle, defaultFileName);
    }
    closeFile(handle);
}

void setStartValues() {
    MachineState& m = machineState;
    m.currentSlot = 1;
    // One tick short of a step, so the first counted tick strikes: with 6 ticks a step the count
    // starts at 5.
    m.tickCount = static_cast<std::int16_t>(m.stepTicks - 1);
    m.meterX = 240;
    m.meterY = 125;
    m.variantX = 261;
    m.variantY = 146;
    m.columnX = 239;
    m.columnY = 19;
    m.variantMode = 4;
    m.cursorColumn = 1;
    // -1 stands for no instrument: no burst is erased for it, and the step clock opens the song
    // file when it finds it as the current one.
    m.previousInstrument = -1;
    m.currentInstrument = -1;
}

void drawInitialScreen() {
    MachineState& m = machineState;
    drawSprite(m.columnX, m.columnY, m.columnSprite[1], DrawMode::Copy);
    drawSprite(m.meterX, m.meterY, m.meterSprite[1], DrawMode::Copy);
    drawSprite(m.variantX, m.variantY, m.variantSprite[4], DrawMode::Copy);
    drawSprite(badgeX, badgeY, m.stopSprite, DrawMode::Copy);
    for (int column = 1; column <= 4; ++column) {
        // The marker's row is the instrument number held in the slot. Drawn with Xor, a marker
        // disappears when it is drawn again at the same place.
        drawSprite(cellX(column), cellY(m.arrangement[column]), m.markerSprite, DrawMode::Xor);
    }
    for (int row = 0; row <= 9; ++row) {
        drawSprite(cellX(m.cursorColumn), cellY(row), m.highlightSprite, DrawMode::Xor);
    }
}

void startUp() {
    MachineState& m = machineState;
    seedRandom(timeOfDay());
    makeWaveBuffer();
    configureSoundCard();
    makePictureBuffer();
    loadAssets();
    readDefaultArrangement();
    // Needed before setStartValues, which derives the tick count from it, and before the tempo is
    // drawn: 101 - 6 shows 95.
    m.stepTicks = 6;
    m.quitRequested = 0;
    setVideoMode(0x13);
    loadPalette(m.dataDir + "ketoba.pal");
    // Records the loaded colours and darkens them, so the picture is copied in unseen and fadeIn
    // has colours to climb back to.
    fadeOut();
    showBackground(m.dataDir + "ketoba.bmp");
    fadeIn();
    setStartValues();
    drawInitialScreen();
    armTrap(1, toggleSongFileMode);
    armTrap(2, cycleVariant);
    const std::string tail = songFileNameFromTail(commandTail());
    if (tail.empty()) {
        m.songFileName = "demo.txt";
        m.playState = 0;
    } else {
        m.songFileName = tail;
        toggleSongFileMode();
        m.playState = 1;
    }
    drawNumber(tempoX, tempoY, static_cast<std::int16_t>(101 - m.stepTicks));
}
