#include "host/web/page_time_link.h"

#include <algorithm>
#include <limits>

namespace host {

std::int64_t PageTimeLink::wall() const { return pageNowNs() - origin; }

void PageTimeLink::serviceIfDue(std::int64_t wallNs, bool woken) {
    if (!woken && wallNs < nextService) return;
    nextService = std::numeric_limits<std::int64_t>::max();
    if (service) service(wallNs);
    callsSinceService = 0;
}

void PageTimeLink::sleepUntil(std::int64_t wallNs, PageWake why) { pageSleepUntil(origin + wallNs, why); }

// A browser's timer may end a little early: that counts as on time, and
// machine time, that much ahead, waits it away at a later cost.
constexpr std::int64_t timerSlackNs = 1'000'000;

void PageTimeLink::waitUntil(std::int64_t until) {
    for (std::int64_t w = wall(); w < until - timerSlackNs; w = wall()) {
        const bool forHost = nextService < until;
        sleepUntil(std::max(w, forHost ? nextService : until), forHost ? PageWake::host : PageWake::cost);
        const std::int64_t after = wall();
        pc.advanceTo(std::min(after, until));
        serviceIfDue(after, true);
    }
}

void PageTimeLink::elapse(std::int64_t nanoseconds) {
    polls.called();
    ++callsSinceService;
    const std::int64_t w = time.spend(
        pc, nanoseconds, [this] { return wall(); }, [this](std::int64_t until) { waitUntil(until); });
    serviceIfDue(w, false);
}

void PageTimeLink::idle(pc::Idle what) {
    const std::int64_t now = pc.now();
    // Keys held back until the program reads them go in at once.
    if (what == pc::Idle::keyboard && !keysRead) {
        keysRead = true;
        serveSoon();
    }
    if (!polls.waiting(what, pc.ticksSinceStart())) {
        serviceIfDue(wall(), false);
        return;
    }
    // What the program did before it waits (drew, struck) is shown and
    // sounded before the page sleeps, not after.
    if (callsSinceService > 1) serviceIfDue(wall(), true);
    std::int64_t until = pc::Machine::tickTime(pc.ticksSinceStart() + 1);
    PageWake why = what == pc::Idle::keyboard ? PageWake::keyboard : PageWake::clock;
    if (what == pc::Idle::retrace) {
        // During the retrace itself the program's own polls pace it.
        if (pc::inVerticalRetrace(now)) return;
        until = std::min(until, pc::nextRetraceStart(now));
        why = PageWake::retrace;
    }
    const std::int64_t w = wall();
    if (std::max(w, nextService) < until) why = PageWake::host;
    until = std::min(until, std::max({w, now, nextService}));
    if (until > w) sleepUntil(until, why);
    const std::int64_t after = wall();
    // A key may have woken the sleep early: machine time goes no further
    // than the wall clock, and never past what the program waits for.
    const std::int64_t reached = until - after < timerSlackNs ? until : after;
    pc.advanceTo(std::min(std::max(reached, now), until));
    serviceIfDue(after, until > w);
}

}  // namespace host
