#include "host/sdl/device/pipewire_quantum.h"

#include <cstdio>
#include <cstdlib>

namespace host {
namespace {
constexpr const char* variable = "PIPEWIRE_LATENCY";
}  // namespace

void PipewireQuantum::claim() {
    if (claimed || std::getenv(variable) != nullptr) return;
    // Added now, before the sound's threads start (adding a variable may
    // move the environment under a thread reading it; replacing a value
    // does not), as PipeWire's own default; every open asks for its own.
    claimed = setenv(variable, "1024/48000", 1) == 0;
}

void PipewireQuantum::ask(int frames, int rate) const {
    if (!claimed) return;
    char value[32];
    std::snprintf(value, sizeof value, "%d/%d", frames, rate);
    setenv(variable, value, 1);
}

}  // namespace host
