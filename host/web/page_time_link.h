// Machine time on the page's wall clock, performance.now(), as the window
// keeps it (host/realtime/machine_time): while the costs run ahead the host
// gives the thread back until the wall clock has caught up.
//
// Where the program would spin (waiting for the clock, a key or the
// retrace) the page gets the thread back until the next PIT tick or
// retrace, or until the host must act (a frame, the sound written ahead
// running low), whichever comes first; a key that comes in wakes it at once.
//
// The page sleeps on a poll only where the program is waiting
// (host/realtime/poll_rule); one it only looks at once runs on.
//
// A browser's sleeps end late, by a millisecond or more. The lag this
// leaves is worked off by the program running on without sleeping, not
// jumped over, so that a palette fade, paced only by its port accesses,
// takes as long as natively.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>

#include "host/realtime/machine_time.h"
#include "host/realtime/poll_rule.h"
#include "host/web/page_bridge.h"
#include "pc/machine.h"

namespace host {

struct PageTimeLink : pc::HostLink {
    PageTimeLink(pc::Machine& pc, std::int64_t originNs) : pc(pc), origin(originNs) {}

    void elapse(std::int64_t nanoseconds) override;
    void idle(pc::Idle what) override;

    std::int64_t wall() const;
    // The next hook serves.
    void serveSoon() { nextService = 0; }
    // A service is wanted by `wallNs` at the latest.
    void serveBy(std::int64_t wallNs) { nextService = std::min(nextService, wallNs); }

    // Keys, sound and frames: after every sleep, and from the hooks when
    // asked for (serveSoon, serveBy). May throw ProgramExit.
    std::function<void(std::int64_t wallNs)> service;

    pc::Machine& pc;
    std::int64_t origin;
    // Sleeping less than a browser timer's few milliseconds only wakes the
    // page more often; a lag of several sleeps' lateness is worked off.
    MachineTime time{.aheadLimitNs = 3'000'000, .lagLimitNs = 20'000'000};
    // The program has looked for a key (and found none) at least once.
    bool keysRead = false;
    // The program has run since the last service (not only slept).
    bool programRan() const { return callsSinceService > 0; }

private:
    void serviceIfDue(std::int64_t wallNs, bool woken);
    void sleepUntil(std::int64_t wallNs, PageWake why);
    void waitUntil(std::int64_t until);
    std::int64_t nextService = 0;
    int callsSinceService = 0;
    PollRule polls;
};

}  // namespace host
