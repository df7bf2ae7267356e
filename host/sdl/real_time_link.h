// Machine time on the monotonic clock (host/realtime/machine_time), for
// the window.
//
// Where the program would spin (waiting for the clock, a key or the
// retrace) the host sleeps instead, until the next moment at which the
// machine or the host must act: the PIT tick the program waits for, the
// retrace it polls, or what the host asks for (its next frame, the sound
// device's next buffer, a scripted event), or until an input event comes.
// Only a poll the program waits on is slept on (host/realtime/poll_rule);
// one it only looks at once runs on. A program that polls the keyboard and
// nothing else can only change when a key comes, so it sleeps until one
// does. Machine time wakes exactly at the moment it slept for, so steps
// stay on their ticks.
//
// Nothing here knows the window system: the host supplies the wait for
// input events and what it does when it wakes.
#pragma once

#include <cstdint>
#include <functional>

#include "host/realtime/machine_time.h"
#include "host/realtime/poll_rule.h"
#include "pc/machine.h"

namespace host {

std::int64_t steadyNs();
// Sleeps until the monotonic clock reads `wakeNs`.
void sleepUntilSteady(std::int64_t wakeNs);

struct RealTimeLink : pc::HostLink {
    RealTimeLink(pc::Machine& pc, std::int64_t originNs) : pc(pc), origin(originNs) {}

    void elapse(std::int64_t nanoseconds) override;
    void idle(pc::Idle what) override;

    // Wall time in the machine's terms: ns since the machine's time 0.
    std::int64_t wall() const { return steadyNs() - origin; }

    // Events, sound and frames: after every sleep, after the program has
    // worked and then polls, and every `servicePeriodNs` while it works.
    // May throw ProgramExit.
    std::function<void(std::int64_t wallNs)> service;
    // The next wall time (machine terms) at which the host must act itself,
    // INT64_MAX for none.
    std::function<std::int64_t()> hostMoment;
    // Waits until wall time `until` or until input events came (and have
    // been taken); without it the link just sleeps.
    std::function<void(std::int64_t until)> waitForEvents;

    // True once the program did more than poll since the host last cleared it.
    bool worked = true;

    pc::Machine& pc;
    std::int64_t origin;
    MachineTime time;
    std::int64_t servicePeriodNs = 1'000'000;
    // The longest sleep, so that the host looks round now and then even
    // when nothing is due.
    std::int64_t longestSleepNs = 500'000'000;

private:
    void serve(std::int64_t wallNs);
    void serviceIfDue(std::int64_t wallNs);
    // Serves what is due without sleeping.
    void serveOnTheWay(std::int64_t wallNs);
    // Sleeps until wall time `until`, waking for what the host must do on the way.
    void waitUntil(std::int64_t until);
    std::int64_t nextHostMoment() const { return hostMoment ? hostMoment() : INT64_MAX; }
    std::int64_t nextService = 0;
    PollRule polls;
    bool unserved = false;  // the program did more than poll since the last service
};

}  // namespace host
