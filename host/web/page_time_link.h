// Machine time on the page's wall clock, performance.now(), as the window
// keeps it (host/realtime/machine_time): while the costs run ahead the host
// gives the thread back until the wall clock has caught up.
//
// Where the program would spin (waiting for the clock, a key or the
// retrace) the page gets the thread back until the next PIT tick or
// retrace, or the next service: a browser cannot wake us in less than a
// few milliseconds, so the service (sound, frames) keeps a pace of its own
// and a key that comes in wakes the program at once.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>

#include "host/realtime/machine_time.h"
#include "pc/machine.h"

namespace host {

struct PageTimeLink : pc::HostLink {
    PageTimeLink(pc::Machine& pc, std::int64_t originNs) : pc(pc), origin(originNs) {}

    void elapse(std::int64_t nanoseconds) override;
    void idle(pc::Idle what) override;

    std::int64_t wall() const;
    // The next hook serves, whatever the pace.
    void serveSoon() { nextService = 0; }
    // A service is wanted by `wallNs` at the latest, whatever the pace.
    void serveBy(std::int64_t wallNs) { nextService = std::min(nextService, wallNs); }

    // Keys, sound and frames; called after every sleep, and from the hooks
    // every `servicePeriodNs` (none: only when asked). May throw ProgramExit.
    std::function<void(std::int64_t wallNs)> service;

    pc::Machine& pc;
    std::int64_t origin;
    MachineTime time;
    std::int64_t servicePeriodNs = 5'000'000;  // 0: no pace of its own

private:
    void serviceIfDue(std::int64_t wallNs, bool woken);
    void sleepUntil(std::int64_t wallNs);
    void waitUntil(std::int64_t until);
    std::int64_t nextService = 0;
};

}  // namespace host
