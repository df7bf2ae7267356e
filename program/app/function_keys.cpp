/*
 * Carries out two key actions on the shared machineState and redraws the affected sprites at once.
 * Switching song-file mode opens or closes the song, shows or removes its badge, and sets the play
 * state. Either direction restarts from slot 1. Stepping the variant changes only variantMode and
 * its sprite.
 */
#include "program/app/function_keys.h"

#include "program/graphics/sprite.h"
#include "program/sequencer/hit_dispatch.h"
#include "program/sequencer/song_file.h"
#include "program/state/machine_state.h"

namespace {

constexpr int songBadgeX = 273;
constexpr int songBadgeY = 12;
constexpr int songBadgeRight = 300;
constexpr int songBadgeBottom = 17;

}  // namespace

void toggleSongFileMode() {
    MachineState& m = machineState;
    if (m.songFileMode == 0) {
        openSongFile();
        m.songFileMode = 1;
        // The screen under the badge must be saved before drawing, since leaving the mode copies
        // it back.
        grabRect(songBadgeX, songBadgeY, songBadgeRight, songBadgeBottom, m.demoBackground);
        // The mask is ANDed in before the sprite is ORed over it; the other order would let the
        // mask cut into the sprite.
        drawSprite(songBadgeX, songBadgeY, m.demoMaskSprite, DrawMode::And);
        drawSprite(songBadgeX, songBadgeY, m.demoSprite, DrawMode::Or);
        m.playState = 1;
        drawSprite(badgeX, badgeY, m.playSprite, DrawMode::Copy);
    } else {
        closeSongFile();
        drawSprite(songBadgeX, songBadgeY, m.demoBackground, DrawMode::Copy);
        m.songFileMode = 0;
        m.playState = -1;
        drawSprite(badgeX, badgeY, m.stopSprite, DrawMode::Copy);
        // After the end marker the burst on screen is the previous one.
        const std::int16_t shown = m.currentInstrument != -1 ? m.currentInstrument : m.previousInstrument;
        if (hasFlash(shown)) {
            const FlashPlace place = flashPlace(shown);
            drawSprite(place.x, place.y, m.flashBackground, DrawMode::Copy);
        }
        // Records that no burst is left on screen.
        m.flashErased = 1;
    }
    m.currentSlot = 1;
    m.tickCount = 0;
    drawSprite(m.meterX, m.meterY, m.meterSprite[1], DrawMode::Copy);
}

void cycleVariant() {
    MachineState& m = machineState;
    m.variantMode = static_cast<std::int16_t>(m.variantMode + 1);
    // Variant modes run from 1 to 4, and 4 steps on to 1.
    if (m.variantMode > 4) {
        m.variantMode = 1;
    }
    drawSprite(m.variantX, m.variantY, m.variantSprite[m.variantMode], DrawMode::Copy);
}
