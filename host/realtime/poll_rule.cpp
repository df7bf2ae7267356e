/*
 * Judges an empty poll by the poll before it and the last tick seen.
 */
#include "host/realtime/poll_rule.h"

namespace host {

bool PollRule::waiting(pc::Idle what, std::int64_t tick) {
    // Must come before the two assignments below, which overwrite what repeats() compares.
    const bool again = repeats(what);
    lastPoll = what;
    callsSincePoll = 0;
    switch (what) {
    case pc::Idle::clock:
        tickSeen = tick;
        return true;
    case pc::Idle::keyboard:
        return again || tickSeen == tick;
    case pc::Idle::retrace:
        return again;
    }
    return true;
}

}  // namespace host
