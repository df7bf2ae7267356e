// The page host: the virtual PC in a browser page, on the wall clock, with
// the canvas as its screen, the page's keys and an AudioWorklet as its
// speaker. Returns the exit status: the program's own, or 2 when an option
// cannot be served.
#pragma once

#include "host/run/options.h"
#include "host/web/page_observer.h"

namespace host {

// `observer` (the page's benchmark only) sees where transfers start.
int runWeb(const HostOptions& options, void (*program)(), PageObserver* observer = nullptr);

}  // namespace host
