// Machine time on the wall clock.
//
// Machine time starts with the program and follows the monotonic clock.
// The program's costs (1 us a port access, 50 us a service call) move it on
// as on the virtual clock; when they run more than a millisecond ahead of
// the wall clock the host sleeps the difference away, so a palette fade
// takes as long as it did on the PC and is seen. When the program is slower
// than its costs, machine time catches up with the wall clock.
//
// Where the program would spin (waiting for the clock, a key or the
// retrace) the host sleeps instead: never past the next PIT tick, the next
// retrace, or 1 ms at a time, so steps stay on their tick and keys and traps
// are served within a millisecond. Between sleeps it takes events, feeds
// the sound device and presents frames at the display's pace.
#pragma once

#include <cstdint>
#include <functional>

#include "machine/machine.h"

namespace host {

std::int64_t steadyNs();
// Sleeps until the monotonic clock reads `wakeNs`.
void sleepUntilSteady(std::int64_t wakeNs);

struct RealTimeLink : machine::HostLink {
    RealTimeLink(machine::Machine& pc, std::int64_t originNs) : pc(pc), origin(originNs) {}

    void elapse(std::int64_t nanoseconds) override;
    void idle(machine::Idle what) override;

    // Wall time in the machine's terms: ns since the machine's time 0.
    std::int64_t wall() const { return steadyNs() - origin; }

    // Events, sound and frames; called at most every `servicePeriodNs`
    // from the hooks. May throw ProgramExit.
    std::function<void(std::int64_t wallNs)> service;
    // When the sound device will next want a buffer (wall time): the host
    // serves just before it, so that the buffer holds the freshest sound.
    std::function<std::int64_t()> feedDeadline;
    std::int64_t feedLeadNs = 500'000;

    machine::Machine& pc;
    std::int64_t origin;
    // How far the costs may run ahead of the wall clock before a sleep.
    std::int64_t aheadLimitNs = 1'000'000;
    // How far machine time may fall behind before it jumps to the wall
    // clock; a short lag is kept so that a poll of the 64 us retrace after
    // a late wake-up does not jump over it.
    std::int64_t lagLimitNs = 2'000'000;
    std::int64_t servicePeriodNs = 1'000'000;

private:
    void serviceIfDue(std::int64_t wallNs);
    // Sleeps until wall time `until`, waking at least every millisecond to serve.
    void waitUntil(std::int64_t until);
    // The next moment to serve: the 1 ms pace, or just before a device buffer.
    std::int64_t nextWake(std::int64_t wallNs) const;
    std::int64_t nextService = 0;
    std::int64_t nextFeed = INT64_MAX;
};

}  // namespace host
