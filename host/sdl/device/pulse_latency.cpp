#include "host/sdl/device/pulse_latency.h"

#include <cstdio>
#include <cstdlib>

namespace host {
namespace {
constexpr const char* variable = "PULSE_LATENCY_MSEC";
}  // namespace

void PulseLatency::claim() {
    if (claimed || std::getenv(variable) != nullptr) return;
    // Adding a variable may move the environment under the feet of a
    // thread reading it; replacing the value of one already there does not.
    // So it is added now, before the sound's threads start, as "0", which
    // libpulse takes as unset.
    claimed = setenv(variable, "0", 1) == 0;
}

void PulseLatency::ask(int ms) const {
    if (!claimed) return;
    char value[16];
    std::snprintf(value, sizeof value, "%d", ms > 0 ? ms : 0);
    setenv(variable, value, 1);
}

}  // namespace host
