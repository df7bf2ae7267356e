// Which of the program's polls are waits, for a host on a wall clock.
//
// A poll that finds nothing is not always a wait: the program may look
// once and go on (a key between two fade steps, the retrace before a
// step). A host sleeps on a poll only where the program is waiting: on the
// clock it has seen, on the keyboard once it has seen the tick it is in,
// or on what it polls again straight after.
#pragma once

#include <cstdint>

#include "pc/machine.h"

namespace host {

struct PollRule {
    // Every cost of the program counts one call, a poll's own included.
    void called() { ++callsSincePoll; }
    // The program did something (drew, played) since its last poll.
    bool workedSincePoll() const { return callsSincePoll > 1; }
    // `what` is polled straight after the last poll, with nothing between.
    bool repeats(pc::Idle what) const { return what == lastPoll && callsSincePoll <= 1; }
    // Whether this poll, which found nothing, is a wait; `tick` is the PIT
    // tick machine time is in. Counts it as the last poll.
    bool waiting(pc::Idle what, std::int64_t tick);

private:
    int callsSincePoll = 0;
    pc::Idle lastPoll = pc::Idle::clock;
    std::int64_t tickSeen = -1;  // the tick the program last found unchanged
};

}  // namespace host
