// The SDL2 host: the virtual PC in a window, with real sound, the real
// keyboard and the wall clock. Returns the exit status: the program's own,
// 2 when there is no display or an option cannot be served, 3 when
// --max-ticks runs out.
#pragma once

#include "host/run/options.h"
#include "host/sdl/window_observer.h"

namespace host {

// `observer` (benchmarks only) sees the run's timings.
int runSdl(const HostOptions& options, void (*program)(), WindowObserver* observer = nullptr);
// The lines --help adds about the window's own keys.
const char* windowKeysHelp();

}  // namespace host
