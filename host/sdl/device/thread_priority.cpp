/*
 * Raises threads by asking the kernel directly first and rtkit only when that falls short. The two
 * `prefer` functions stay with plain system calls, while the `raise` functions add the bus and
 * report the outcome in a Priority, which `describe` turns into text.
 */
#include "host/sdl/device/thread_priority.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <thread>

#include "host/sdl/device/rtkit.h"

namespace host {

int preferRealTime(int priority) {
    sched_param param{};
    param.sched_priority = priority;
    if (pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0) return SCHED_FIFO;
    return preferBetterNice();
}

int preferBetterNice() {
    // A better nice value still shortens the wait for a core.
    const auto thread = static_cast<id_t>(syscall(SYS_gettid));
    // Tries -10, then -5, and stops at the first the kernel accepts. On Linux a thread id here
    // changes that thread alone.
    for (int nice = programNice; nice < 0; nice += 5) {
        if (setpriority(PRIO_PROCESS, thread, nice) == 0) break;
    }
    return SCHED_OTHER;
}

pid_t currentThread() {
    return static_cast<pid_t>(syscall(SYS_gettid));
}

Priority raiseToRealTime(pid_t thread, int priority) {
    Priority given;
    // rtkit's threads are reset on fork, a flag beside the policy.
    const int policy = sched_getscheduler(thread) & ~SCHED_RESET_ON_FORK;
    sched_param param{};
    // A failed policy query gives a negative number that matches neither policy, so the attempts
    // below still run.
    if ((policy == SCHED_FIFO || policy == SCHED_RR) && sched_getparam(thread, &param) == 0) {
        // Already (the server's own client library may see to its thread).
        return Priority{true, param.sched_priority, false, ""};
    }
    param.sched_priority = priority;
    if (sched_setscheduler(thread, SCHED_FIFO, &param) == 0) return Priority{true, priority, false, ""};
    given.level = rtkitRealTime(thread, priority, given.problem);
    // rtkitRealTime returns 0 for failure, which leaves `level` reading as normal priority beside
    // the reason.
    given.realTime = given.level > 0;
    given.throughRtkit = given.realTime;
    return given;
}

Priority raiseNice() {
    preferBetterNice();
    const pid_t self = currentThread();
    Priority given;
    // preferBetterNice does not tell whether a value was taken, so it is read back. At -5 rtkit is
    // still asked for -10.
    given.level = getpriority(PRIO_PROCESS, static_cast<id_t>(self));
    if (given.level <= programNice) return given;
    std::string problem;
    const int nice = rtkitBetterNice(self, programNice, problem);
    if (nice < 0) {
        given.level = getpriority(PRIO_PROCESS, static_cast<id_t>(self));
        given.throughRtkit = true;
    } else if (given.level >= 0) {
        // Kept only when no better nice was had at all; a thread left at -5 reports no problem.
        given.problem = problem;
    }
    return given;
}

Priority realTimeOnOffer(int priority) {
    Priority given;
    // The raise is real, so it is spent on a thread that ends, and the caller keeps its own
    // scheduling. A lowered RLIMIT_RTTIME stays, being the whole process's.
    std::thread probe([&] { given = raiseToRealTime(currentThread(), priority); });
    probe.join();
    return given;
}

std::string describe(const Priority& given) {
    if (given.realTime) {
        return std::string("real time") + (given.throughRtkit ? " through rtkit" : "") + " (priority " +
               std::to_string(given.level) + ")";
    }
    // Past the real-time case `level` is a nice value, so -5 gives "nice -5" and 0 gives "normal
    // priority" with any reason.
    if (given.level < 0) {
        return "nice " + std::to_string(given.level) + (given.throughRtkit ? " through rtkit" : "");
    }
    return "normal priority" + (given.problem.empty() ? std::string() : " (" + given.problem + ")");
}

}  // namespace host
