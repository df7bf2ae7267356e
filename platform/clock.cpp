/*
 * Answers time-of-day calls from the BIOS tick count and lets the host idle when the count has not
 * moved.
 */
#include "platform/installed_machine.h"
#include "platform/platform.h"

float timeOfDay() {
    pc::Machine& pc = installedMachine();
    pc.spend(pc::serviceCallNs);
    std::int64_t ticks = pc.biosTicks();
    ClockMemory& last = clockMemory();
    // lastTicks is empty after an install, so the first call always computes a fresh value.
    if (last.lastTicks == ticks) {
        if (pc.host) pc.host->idle(pc::Idle::clock);
        return last.lastValue;
    }
    last.lastTicks = ticks;
    pc::DosTime time = pc.timeOfDay();
    float seconds = static_cast<float>(time.hours * 3600 + time.minutes * 60 + time.seconds);
    last.lastValue = seconds + static_cast<float>(time.hundredths) / 100.0f;
    return last.lastValue;
}
