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

// The machine's thread (which makes the card's samples), and the device's
// callback above it.
constexpr int machineThreadPriority = 10;

}  // namespace host
