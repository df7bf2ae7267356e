// Real-time scheduling for the threads that keep the sound going, where the
// system grants it (root, CAP_SYS_NICE, or an RLIMIT_RTPRIO such as the
// audio group's): on a busy machine a thread at normal priority can wait
// tens of milliseconds for a core, far longer than a device buffer.
#pragma once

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

// The device's callback: short, and the one thread whose lateness is heard.
constexpr int callbackPriority = 20;

}  // namespace host
