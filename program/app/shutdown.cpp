/*
 * Alternates short waits with single fade steps until the count runs out or a key is read, then
 * darkens the rest at full speed before the mode changes.
 */
#include "program/app/shutdown.h"

#include "platform/platform.h"
#include "program/graphics/palette.h"
#include "program/sequencer/song_file.h"
#include "program/sequencer/step_clock.h"

namespace {

constexpr std::int16_t slowFadeSteps = 64;

}  // namespace

void shutDown() {
    std::int16_t steps = 0;
    for (;;) {
        checkPoint();
        const std::string key = readKey();
        float wait = 0.05f;
        // waitSeconds divides its argument by ten in place, so `wait` is set afresh each pass;
        // 0.05 waits about 0.005 seconds.
        waitSeconds(wait);
        fadeOutSteps(1);
        steps = static_cast<std::int16_t>(steps + 1);
        if (steps >= slowFadeSteps || !key.empty()) {
            break;
        }
    }
    fadeOut();
    setVideoMode(3);
    closeSongFile();
    endProgram(0);
}
