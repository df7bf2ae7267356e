// RealtimeKit on the system bus: the daemon desktops run so that an
// ordinary user's sound threads may have real-time scheduling (capped,
// and only while they do not hog a core) or a better nice value.
#pragma once

#include <sys/types.h>

#include <string>

namespace host {

// The thread `thread` of this process to SCHED_RR at `priority`, or at
// the most rtkit allows when that is less; the priority given, or 0 with
// `problem` saying why not. Sets the process's RLIMIT_RTTIME to what rtkit
// asks for first. Blocks on the bus for a moment: never on the audio thread.
int rtkitRealTime(pid_t thread, int priority, std::string& problem);

// The thread `thread` to nice `nice`, or the best rtkit allows; the nice
// value given, or 0 with `problem` saying why not.
int rtkitBetterNice(pid_t thread, int nice, std::string& problem);

}  // namespace host
