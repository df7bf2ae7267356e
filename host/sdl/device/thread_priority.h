// Real-time scheduling for the threads that keep the sound going, where the
// system grants it: directly (root, CAP_SYS_NICE, or an RLIMIT_RTPRIO such
// as the audio group's) or, for an ordinary user on a desktop, through
// RealtimeKit. On a busy machine a thread at normal priority can wait tens
// of milliseconds for a core, far longer than a device buffer.
#pragma once

#include <sys/types.h>

#include <string>

namespace host {

// The calling thread to SCHED_FIFO at `priority` (1-99); failing that, the
// best nice value allowed. Returns the policy it runs with (SCHED_*).
// Makes no allocation and takes no lock: the audio callback calls it.
int preferRealTime(int priority);

// A better nice value for the calling thread alone, where allowed. The
// machine's thread runs the whole program, which may compute for long
// stretches: at a real-time policy it could starve the rest of the desktop
// (and the display server it draws through), so it gets only this.
int preferBetterNice();

// What a thread was given.
struct Priority {
    bool realTime = false;
    int level = 0;              // the real-time priority, else the nice value
    bool throughRtkit = false;
    std::string problem;        // why not more, when not
};

// Thread `thread` of this process to real time at `priority`: directly
// where allowed, else through rtkit. Blocks on the system bus for a moment.
Priority raiseToRealTime(pid_t thread, int priority);
// The calling thread to a better nice value: directly where allowed, else
// through rtkit.
Priority raiseNice();
// Whether a thread of this process would be given real time: tried on a
// thread of its own that ends at once.
Priority realTimeOnOffer(int priority);
// "real time (SCHED_FIFO 20)", "real time through rtkit (SCHED_RR 20)", "nice -10", "normal (why)".
std::string describe(const Priority& given);

pid_t currentThread();

// The device's callback: short, and the one thread whose lateness is heard.
constexpr int callbackPriority = 20;
// The program's thread, at nice where rtkit gives it.
constexpr int programNice = -10;

}  // namespace host
