#include "host/sdl/thread_priority.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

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
    for (int nice = -10; nice < 0; nice += 5) {
        if (setpriority(PRIO_PROCESS, thread, nice) == 0) break;
    }
    return SCHED_OTHER;
}

}  // namespace host
