#include "host/sdl/real_time_link.h"

#include <time.h>

#include <cerrno>

#include <algorithm>
#include <chrono>

namespace host {

std::int64_t steadyNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void sleepUntilSteady(std::int64_t wakeNs) {
    // std::chrono::steady_clock is CLOCK_MONOTONIC here.
    timespec at{};
    at.tv_sec = static_cast<time_t>(wakeNs / 1'000'000'000);
    at.tv_nsec = static_cast<long>(wakeNs % 1'000'000'000);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
    }
}

void RealTimeLink::serve(std::int64_t wallNs) {
    nextService = wallNs + servicePeriodNs;
    unserved = false;
    if (service) service(wallNs);
}

void RealTimeLink::serviceIfDue(std::int64_t wallNs) {
    if (wallNs >= nextService) serve(wallNs);
}

void RealTimeLink::waitUntil(std::int64_t until) {
    for (std::int64_t w = wall(); w < until; w = wall()) {
        std::int64_t host = nextHostMoment();
        if (host <= w) {
            serve(w);
            host = nextHostMoment();
        }
        // What the host cannot do before the program moves on waits for it.
        sleepUntilSteady(origin + (host > w ? std::min(until, host) : until));
        pc.advanceTo(std::min(wall(), until));
    }
}

void RealTimeLink::elapse(std::int64_t nanoseconds) {
    polls.called();
    const std::int64_t w = time.spend(
        pc, nanoseconds, [this] { return wall(); }, [this](std::int64_t until) { waitUntil(until); });
    serviceIfDue(w);
}

void RealTimeLink::serveOnTheWay(std::int64_t wallNs) {
    if (nextHostMoment() <= wallNs) serve(wallNs);
    else serviceIfDue(wallNs);
}

void RealTimeLink::idle(pc::Idle what) {
    const bool didWork = polls.workedSincePoll();
    const bool keysOnly = what == pc::Idle::keyboard && polls.repeats(what);
    const bool waits = polls.waiting(what, pc.ticksSinceStart());
    if (didWork) worked = unserved = true;
    // A look the program goes on from is no wait: it runs on at its costs.
    if (!waits) {
        serveOnTheWay(wall());
        return;
    }
    // What the program did before it waits (drew, struck, even before a
    // look it went on from) is shown and sounded before the sleep.
    if (unserved) serve(wall());

    const std::int64_t now = pc.now();
    std::int64_t until = pc::Machine::tickTime(pc.ticksSinceStart() + 1);
    if (what == pc::Idle::retrace) {
        // During the retrace itself the program's own polls pace it.
        if (pc::inVerticalRetrace(now)) return;
        until = std::min(until, pc::nextRetraceStart(now));
    } else if (keysOnly) {
        until = INT64_MAX;
    }
    const std::int64_t w = wall();
    until = std::min({until, nextHostMoment(), std::max(w, now) + longestSleepNs});
    if (until <= w) {
        // Already due (machine time lags the wall clock): no sleep.
        pc.advanceTo(std::max(now, until));
        serveOnTheWay(w);
        return;
    }
    if (waitForEvents) waitForEvents(until);
    else sleepUntilSteady(origin + until);
    const std::int64_t after = wall();
    pc.advanceTo(std::min(std::max(after, now), until));
    serve(after);
}

}  // namespace host
