#include "host/web/page_time_link.h"

#include <algorithm>
#include <limits>

#include "host/web/page_bridge.h"

namespace host {

std::int64_t PageTimeLink::wall() const { return pageNowNs() - origin; }

void PageTimeLink::serviceIfDue(std::int64_t wallNs, bool woken) {
    if (!woken && wallNs < nextService) return;
    nextService = servicePeriodNs > 0 ? wallNs + servicePeriodNs : std::numeric_limits<std::int64_t>::max();
    if (service) service(wallNs);
    // The service may have set a quicker pace (the card has begun to sound).
    if (servicePeriodNs > 0) nextService = std::min(nextService, wallNs + servicePeriodNs);
}

void PageTimeLink::sleepUntil(std::int64_t wallNs) { pageSleepUntil(origin + wallNs); }

void PageTimeLink::waitUntil(std::int64_t until) {
    for (std::int64_t w = wall(); w < until; w = wall()) {
        sleepUntil(std::min(until, std::max(w, nextService)));
        const std::int64_t after = wall();
        pc.advanceTo(std::min(after, until));
        serviceIfDue(after, true);
    }
}

void PageTimeLink::elapse(std::int64_t nanoseconds) {
    const std::int64_t w = time.spend(
        pc, nanoseconds, [this] { return wall(); }, [this](std::int64_t until) { waitUntil(until); });
    serviceIfDue(w, false);
}

void PageTimeLink::idle(pc::Idle what) {
    const std::int64_t now = pc.now();
    std::int64_t until = pc::Machine::tickTime(pc.ticksSinceStart() + 1);
    if (what == pc::Idle::retrace) {
        // During the retrace itself the program's own polls pace it.
        if (pc::inVerticalRetrace(now)) return;
        until = std::min(until, pc::nextRetraceStart(now));
    }
    const std::int64_t w = wall();
    until = std::min(until, std::max({w, now, nextService}));
    if (until > w) sleepUntil(until);
    const std::int64_t after = wall();
    // A key may have woken the sleep early: machine time goes no further
    // than the wall clock, and never past what the program waits for.
    pc.advanceTo(std::min(std::max(after, now), until));
    serviceIfDue(after, true);
}

}  // namespace host
