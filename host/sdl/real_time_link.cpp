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

void RealTimeLink::serviceIfDue(std::int64_t wallNs) {
    if (wallNs < nextService && wallNs < nextFeed) return;
    nextService = wallNs + servicePeriodNs;
    if (service) service(wallNs);
    nextFeed = INT64_MAX;
    if (feedDeadline) {
        const std::int64_t wanted = feedDeadline();
        if (wanted != INT64_MAX) {
            // Just before the device's next buffer; when that is already
            // past, the 1 ms pace serves until the device has taken it.
            const std::int64_t feed = wanted - feedLeadNs;
            nextFeed = feed > wallNs ? feed : INT64_MAX;
        }
    }
}

std::int64_t RealTimeLink::nextWake(std::int64_t wallNs) const {
    return std::min(wallNs + servicePeriodNs, nextFeed);
}

void RealTimeLink::waitUntil(std::int64_t until) {
    for (std::int64_t w = wall(); w < until; w = wall()) {
        sleepUntilSteady(origin + std::min(until, nextWake(w)));
        const std::int64_t after = wall();
        pc.advanceTo(std::min(after, until));
        serviceIfDue(after);
    }
}

void RealTimeLink::elapse(std::int64_t nanoseconds) {
    std::int64_t target = pc.now() + nanoseconds;
    std::int64_t w = wall();
    if (target > w + aheadLimitNs) {
        waitUntil(target);
        w = wall();
    }
    if (target < w - lagLimitNs) target = w;
    pc.advanceTo(target);
    serviceIfDue(w);
}

void RealTimeLink::idle(machine::Idle what) {
    const std::int64_t now = pc.now();
    const std::int64_t nextTick = machine::Machine::tickTime(pc.ticksSinceStart() + 1);
    std::int64_t until = nextTick;
    if (what == machine::Idle::retrace) {
        // During the retrace itself the program's own polls pace it.
        if (machine::inVerticalRetrace(now)) return;
        until = std::min(until, machine::nextRetraceStart(now));
    }
    const std::int64_t w = wall();
    // One slice of at most a millisecond: the program polls again after it,
    // which is where a key or a trap that came in is served.
    until = std::min({until, std::max(w, now) + servicePeriodNs, std::max(w, nextFeed)});
    if (until > w) sleepUntilSteady(origin + until);
    const std::int64_t after = wall();
    pc.advanceTo(std::min(std::max(after, now), until));
    serviceIfDue(after);
}

}  // namespace host
