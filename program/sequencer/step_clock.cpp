#include "program/sequencer/step_clock.h"

#include "platform/platform.h"
#include "program/graphics/sprite.h"
#include "program/sequencer/hit_dispatch.h"
#include "program/sequencer/song_file.h"
#include "program/state/machine_state.h"

void waitSeconds(float& seconds) {
    seconds = seconds / 10;
    const float start = timeOfDay();
    for (;;) {
        checkPoint();
        const float now = timeOfDay();
        // Past midnight the clock starts again from 0: that is a move too.
        if (now - start >= seconds || now < start) {
            return;
        }
    }
}

void takePreviousInstrument() {
    MachineState& m = machineState;
    if (m.currentInstrument != -1) {
        m.previousInstrument = m.currentInstrument;
    }
    // The F1 handler has already put that burst's background back; the
    // first hit after it, whichever it is, must not do so again.
    if (m.flashErased == 1) {
        m.previousInstrument = -1;
        m.flashErased = 0;
    }
}

void stepClock() {
    MachineState& m = machineState;
    if (m.playState != 1) {
        return;
    }
    if (m.currentInstrument == -1) {
        openSongFile();
    } else {
        float wait = 0.01f;
        waitSeconds(wait);
    }
    m.tickCount = static_cast<std::int16_t>(m.tickCount + 1);
    if (m.tickCount != m.stepTicks) {
        return;
    }
    takePreviousInstrument();
    drawSprite(m.meterX, m.meterY, m.meterSprite[m.currentSlot], DrawMode::Copy);
    if (m.songFileMode == 1) {
        m.currentInstrument = readSongItem();
    } else {
        m.currentInstrument = m.arrangement[m.currentSlot];
    }
    if (m.currentInstrument != -1) {
        triggerHit(m.currentInstrument, m.previousInstrument, m.variantMode);
        m.currentSlot = static_cast<std::int16_t>(m.currentSlot + 1);
        if (m.currentSlot == 5) {
            m.currentSlot = 1;
        }
    }
    m.tickCount = 0;
}
