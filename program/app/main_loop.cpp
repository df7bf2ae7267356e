/*
 * Runs the program's passes: pending traps, one key, then the step clock. The key goes first to
 * dispatchKey for editing, tempo and playback, and then to liveHit, which plays an instrument when
 * the key reads as a positive number. Everything is shared through machineState. The marker and
 * highlight are drawn with XOR, so each must be erased with the same position it was drawn with.
 */
#include "program/app/main_loop.h"

#include <cmath>

#include "platform/platform.h"
#include "program/app/number_display.h"
#include "program/graphics/sprite.h"
#include "program/sequencer/hit_dispatch.h"
#include "program/sequencer/item_reader.h"
#include "program/sequencer/step_clock.h"
#include "program/state/machine_state.h"

namespace {

// The explicit length is needed because the first byte is 0; a plain literal would give an empty
// string.
const std::string upKey("\0H", 2);
const std::string downKey("\0P", 2);
const std::string leftKey("\0K", 2);
const std::string rightKey("\0M", 2);
const std::string enterKey("\r");
const std::string escKey("\x1b");

// A second call with the same column and arrangement value removes the marker again.
void drawMarker(int column) {
    drawSprite(cellX(column), cellY(machineState.arrangement[column]), machineState.markerSprite, DrawMode::Xor);
}

void drawHighlight(int column) {
    for (int row = 0; row <= 9; ++row) {
        drawSprite(cellX(column), cellY(row), machineState.highlightSprite, DrawMode::Xor);
    }
}

void moveMarker(int by) {
    MachineState& m = machineState;
    std::int16_t& value = m.arrangement[m.cursorColumn];
    // Erases at the old row, so it has to run before the value changes.
    drawMarker(m.cursorColumn);
    value = static_cast<std::int16_t>(value + by);
    // Only the side moved towards is limited: a value from "default.txt"
    // beyond the other side comes back one row at a time.
    if (by < 0 && value < 0) {
        // A value of 12 moved up becomes 11, not 9, because only the lower limit is tested in this
        // direction.
        value = 0;
    }
    if (by > 0 && value > 9) {
        value = 9;
    }
    drawMarker(m.cursorColumn);
}

void moveColumn(int by) {
    MachineState& m = machineState;
    // Taken off the old column before the limits apply; at an edge it is simply redrawn in place.
    drawHighlight(m.cursorColumn);
    m.cursorColumn = static_cast<std::int16_t>(m.cursorColumn + by);
    if (m.cursorColumn < 1) {
        m.cursorColumn = 1;
    }
    if (m.cursorColumn > 4) {
        m.cursorColumn = 4;
    }
    drawHighlight(m.cursorColumn);
    drawSprite(m.columnX, m.columnY, m.columnSprite[m.cursorColumn], DrawMode::Copy);
}

void showTempo() {
    // Fewer ticks per step means a faster tempo, so 1 tick shows as 100 and 100 ticks show as 1.
    drawNumber(tempoX, tempoY, static_cast<std::int16_t>(101 - machineState.stepTicks));
}

}  // namespace

// Changes only a to z. The second bytes of the arrow keys are already capitals and pass unchanged.
std::string upperCaseKey(const std::string& key) {
    std::string upper = key;
    for (char& c : upper) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return upper;
}

void dispatchKey(const std::string& key) {
    MachineState& m = machineState;
    if (key == upKey) {
        moveMarker(-1);
    } else if (key == downKey) {
        moveMarker(+1);
    } else if (key == leftKey) {
        moveColumn(-1);
    } else if (key == rightKey) {
        moveColumn(+1);
    } else if (key == "+") {
        m.stepTicks = static_cast<std::int16_t>(m.stepTicks - 1);
        if (m.stepTicks < 1) {
            m.stepTicks = 1;
        }
        // Keeps tickCount below the shortened step. With both at 9 after the key, tickCount drops
        // to 8. The minus key lengthens the step and needs no such correction.
        if (m.stepTicks <= m.tickCount) {
            m.tickCount = static_cast<std::int16_t>(m.stepTicks - 1);
        }
        showTempo();
    } else if (key == "-") {
        m.stepTicks = static_cast<std::int16_t>(m.stepTicks + 1);
        if (m.stepTicks > 100) {
            m.stepTicks = 100;
        }
        showTempo();
    } else if (key == enterKey) {
        m.currentSlot = 1;
        // Leaves the count one tick short of a full step, unlike the song-file switch, which sets
        // it to 0.
        m.tickCount = static_cast<std::int16_t>(m.stepTicks - 1);
        drawSprite(m.meterX, m.meterY, m.meterSprite[1], DrawMode::Copy);
        m.playState = -1;
        drawSprite(badgeX, badgeY, m.stopSprite, DrawMode::Copy);
    } else if (key == escKey) {
        m.quitRequested = 1;
    } else if (key == " ") {
        // Only playing turns into paused; both paused (0) and stopped (-1) turn into playing.
        if (m.playState == 1) {
            drawSprite(badgeX, badgeY, m.pauseSprite, DrawMode::Copy);
            m.playState = 0;
        } else {
            drawSprite(badgeX, badgeY, m.playSprite, DrawMode::Copy);
            m.playState = 1;
        }
    }
}

void liveHit(const std::string& key) {
    MachineState& m = machineState;
    std::size_t start = 0;
    while (start < key.size() && (key[start] == ' ' || key[start] == '\t' || key[start] == '\n')) {
        ++start;
    }
    const double number = decimalValue(key.substr(start));
    // Written as a negated comparison so that a NaN is refused too. Live hits are also ignored
    // while a song file is playing.
    if (!(number > 0) || (m.songFileMode != 0 && m.playState == 1)) {
        return;
    }
    // Runs while currentInstrument still holds the last hit, before the next line overwrites it.
    takePreviousInstrument();
    m.currentInstrument = static_cast<std::int16_t>(std::nearbyint(number));
    triggerHit(m.currentInstrument, m.previousInstrument, m.variantMode);
}

// readKey does not wait, so the step clock is reached even without a key. Because dispatchKey runs
// before liveHit, liveHit sees the play state that this key has just set.
void mainLoopPass() {
    checkPoint();
    const std::string key = upperCaseKey(readKey());
    dispatchKey(key);
    liveHit(key);
    stepClock();
}

// The quit flag is tested after a pass, so the pass that reads Esc still runs its step clock.
void mainLoop() {
    do {
        mainLoopPass();
    } while (machineState.quitRequested != 1);
}
