#include "program/sequencer/hit_dispatch.h"

#include <cmath>

#include "platform/platform.h"
#include "program/graphics/sprite.h"
#include "program/sound/wave_playback.h"
#include "program/state/machine_state.h"

namespace {

constexpr std::int32_t hitRate = 22050;

// The closed and the open hi-hat share one place; the middle tom's
// rectangle is three rows taller than the others.
constexpr FlashPlace flashPlaces[9] = {
    {0, 0, 0, 0},
    {102, 125, 144, 156},
    {130, 70, 172, 101},
    {168, 30, 210, 61},
    {168, 30, 210, 61},
    {25, 15, 67, 46},
    {122, 48, 164, 79},
    {80, 48, 122, 82},
    {58, 70, 100, 101},
};

}  // namespace

bool hasFlash(std::int16_t instrument) {
    return instrument >= 1 && instrument <= 8;
}

FlashPlace flashPlace(std::int16_t instrument) {
    return flashPlaces[instrument];
}

void triggerHit(std::int16_t& currentInstrument, std::int16_t previousInstrument, std::int16_t& variantMode) {
    MachineState& m = machineState;
    bool restore = false;
    if (currentInstrument == 9) {
        const float r = randomUniform();
        currentInstrument = static_cast<std::int16_t>(std::floor(r * 8.0f) + 1);
    }
    if (variantMode == 4) {
        const float r = randomUniform();
        variantMode = static_cast<std::int16_t>(std::floor(r * 3.0f) + 1);
        restore = true;
    }
    // Erase before grab: the one background buffer gives back the old
    // background first, then takes the new one.
    if (hasFlash(previousInstrument)) {
        const FlashPlace old = flashPlaces[previousInstrument];
        drawSprite(old.x, old.y, m.flashBackground, DrawMode::Copy);
    }
    if (hasFlash(currentInstrument)) {
        const FlashPlace place = flashPlaces[currentInstrument];
        grabRect(place.x, place.y, place.right, place.bottom, m.flashBackground);
        drawSprite(place.x, place.y, m.powMaskSprite, DrawMode::And);
        drawSprite(place.x, place.y, m.powSprite, DrawMode::Or);
        playWave(m.waveFileNames[currentInstrument][variantMode], hitRate);
    }
    if (restore) {
        variantMode = 4;
    }
}
