#include "host/run/end_signals.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>

#include "host/outputs/output_writer.h"
#include "platform/platform.h"

namespace host {

namespace {

std::atomic<int> caught{0};
static_assert(std::atomic<int>::is_always_lock_free);

void onEndSignal(int number) {
    int none = 0;
    if (!caught.compare_exchange_strong(none, number)) _exit(128 + caught.load());
    stopOutputWaits();
}

}  // namespace

void catchEndSignals() {
    struct sigaction action {};
    action.sa_handler = onEndSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int number : {SIGTERM, SIGINT, SIGHUP}) sigaction(number, &action, nullptr);
    // A reader that left and a file size limit are failed writes, with
    // an error of their own, instead of the end of the process.
    signal(SIGPIPE, SIG_IGN);
    signal(SIGXFSZ, SIG_IGN);
}

int endSignal() { return caught.load(std::memory_order_relaxed); }

void endRunIfSignalled() {
    if (int number = endSignal()) throw ProgramExit{128 + number, ""};
}

int statusAfterSignals(int status) {
    const int number = endSignal();
    return number && status != 128 + number ? 128 + number : status;
}

}  // namespace host
