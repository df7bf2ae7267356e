// Which of the program's polls a host on a wall clock sleeps on: the
// program's own loops, poll by poll.
#include <gtest/gtest.h>

#include <vector>

#include "host/realtime/poll_rule.h"

namespace {

using pc::Idle;

struct Poll {
    Idle what;
    int calls;  // the program's costs since the last poll, the poll's own included
    std::int64_t tick;
    bool waits;
};

TEST(PollRule, SleepsOnlyWhereTheProgramWaits) {
    struct Case {
        const char* what;
        std::vector<Poll> polls;
    };
    const std::vector<Case> cases = {
        // The clock it has seen unchanged is what it waits for.
        {"the clock", {{Idle::clock, 1, 5, true}, {Idle::clock, 1, 5, true}, {Idle::clock, 3, 6, true}}},
        // A fade step: the key looked at in a fresh tick, then the clock waited on.
        {"a fade step",
         {{Idle::clock, 1, 4, true}, {Idle::keyboard, 800, 5, false}, {Idle::clock, 2, 5, true},
          {Idle::retrace, 3, 6, false}, {Idle::keyboard, 800, 6, false}, {Idle::clock, 2, 6, true}}},
        // The key polled in a tick whose clock it has already seen is the wait.
        {"the key after the clock", {{Idle::clock, 1, 7, true}, {Idle::keyboard, 40, 7, true}}},
        // Paused: nothing but the keyboard, again and again.
        {"paused",
         {{Idle::retrace, 1, 9, false}, {Idle::keyboard, 5, 9, false}, {Idle::keyboard, 1, 9, true},
          {Idle::keyboard, 1, 10, true}}},
        // Something done between two key polls makes the second a look again.
        {"a key's work between", {{Idle::keyboard, 1, 2, false}, {Idle::keyboard, 1, 2, true}, {Idle::keyboard, 30, 2, false}}},
        // The retrace: one look goes on; polling it again straight after is a wait.
        {"the retrace",
         {{Idle::retrace, 1, 3, false}, {Idle::retrace, 1, 3, true}, {Idle::retrace, 1, 3, true},
          {Idle::retrace, 2, 3, false}}},
    };
    for (const Case& c : cases) {
        host::PollRule rule;
        for (std::size_t i = 0; i < c.polls.size(); ++i) {
            const Poll& poll = c.polls[i];
            for (int k = 0; k < poll.calls; ++k) rule.called();
            EXPECT_EQ(rule.workedSincePoll(), poll.calls > 1) << c.what << ", poll " << i;
            EXPECT_EQ(rule.waiting(poll.what, poll.tick), poll.waits) << c.what << ", poll " << i;
        }
    }
}

}  // namespace
