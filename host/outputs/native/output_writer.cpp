/*
 * Moves the writing of an output to a thread of its own, so that a slow disk or reader does not
 * hold up the caller until the queue is full. push() queues blocks; run() takes them out in order
 * and hands them to the format with the lock released. Callers and thread share the state in
 * Writing under one mutex and announce changes through one condition variable. Nothing is written
 * before begin() is asked for, and finish() lets the queue drain, joins the thread and returns the
 * first failure, or an empty text.
 */
#include "host/outputs/output_writer.h"

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "host/outputs/output_file.h"

namespace host {

namespace {

// Checked before a block is added, so the queue can pass these 16 MiB by that block's size.
constexpr std::size_t mostUnwritten = 16 << 20;
constexpr auto keepInterval = std::chrono::seconds(1);
// How often a waiting caller looks whether the run was asked to end.
constexpr auto endLook = std::chrono::milliseconds(50);
// Sent to a writer's thread to break a write that waits for a reader.
const int wakeSignal = SIGURG;

std::atomic<bool> waitsStopped{false};
// A signal handler may touch an atomic only if it is lock-free; this keeps stopOutputWaits()
// usable from one.
static_assert(std::atomic<bool>::is_always_lock_free);

// Has nothing to do: SIGURG is ignored by default, and only a caught signal makes a blocked write
// return.
void onWake(int) {}

void catchWakeSignal() {
    static const bool caught = [] {
        struct sigaction action {};
        action.sa_handler = onWake;
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0;  // no restart: the write returns
        return sigaction(wakeSignal, &action, nullptr) == 0;
    }();
    (void)caught;
}

}  // namespace

void stopOutputWaits(bool stop) { waitsStopped.store(stop); }

bool outputWaitsStopped() { return waitsStopped.load(); }

struct OutputWriter::Writing {
    explicit Writing(std::unique_ptr<OutputFormat> format) : format(std::move(format)) {}
    bool failed() const { return failure.load(std::memory_order_relaxed); }
    void run();
    // Waits for begin(); false when the run ended first and the file was
    // left as it was.
    bool start(std::unique_lock<std::mutex>& held);
    // Hands one block to the format, unless the output has failed already.
    void write(const std::vector<std::uint8_t>& bytes, bool& unkept, std::string& trouble);
    // Waits on `held` until `ready`; after stopOutputWaits() a thread that
    // hangs in a write is made to give up.
    template <typename Ready>
    void waitFor(std::unique_lock<std::mutex>& held, Ready ready);

    std::unique_ptr<OutputFormat> format;
    std::mutex lock;
    std::condition_variable changed;
    std::deque<std::vector<std::uint8_t>> queue;
    std::size_t queuedBytes = 0;
    bool beginAsked = false;
    bool closing = false;
    bool finished = false;
    bool done = false;  // the thread has closed the file
    std::atomic<bool> failure{false};
    std::string problem;
    std::thread worker;
};

OutputWriter::OutputWriter(std::unique_ptr<OutputFormat> format)
    : writing(std::make_unique<Writing>(std::move(format))) {
    catchWakeSignal();
    writing->worker = std::thread([w = writing.get()] { w->run(); });
}

OutputWriter::~OutputWriter() { finish(); }

bool OutputWriter::failed() const { return writing->failed(); }

template <typename Ready>
void OutputWriter::Writing::waitFor(std::unique_lock<std::mutex>& held, Ready ready) {
    while (!ready()) {
        if (!waitsStopped.load()) {
            // stopOutputWaits() sets a flag but notifies nobody, so each wait is short and the
            // flag is looked at again.
            changed.wait_for(held, endLook);
            continue;
        }
        format->stopWaiting();
        // Sent again each round, because a signal that lands just before the thread blocks in its
        // write is lost. The thread is not joined yet, so its handle is valid.
        pthread_kill(worker.native_handle(), wakeSignal);
        changed.wait_for(held, endLook);
    }
}

void OutputWriter::begin() {
    Writing& w = *writing;
    std::lock_guard<std::mutex> held(w.lock);
    w.beginAsked = true;
    w.changed.notify_all();
}

void OutputWriter::push(std::vector<std::uint8_t> bytes) {
    if (bytes.empty()) return;
    Writing& w = *writing;
    std::unique_lock<std::mutex> held(w.lock);
    // A full queue starts the output by itself: until begin() is asked for the thread takes
    // nothing out, and the wait below would not end.
    if (w.queuedBytes >= mostUnwritten && !w.beginAsked) {
        w.beginAsked = true;
        w.changed.notify_all();
    }
    w.waitFor(held, [&] { return w.queuedBytes < mostUnwritten || w.failed() || w.closing; });
    if (w.failed() || w.closing) return;
    w.queuedBytes += bytes.size();
    w.queue.push_back(std::move(bytes));
    w.changed.notify_all();
}

std::string OutputWriter::finish() {
    Writing& w = *writing;
    {
        std::unique_lock<std::mutex> held(w.lock);
        if (w.finished) return w.problem;
        w.closing = true;
        w.changed.notify_all();
        // A plain join() could not wake a thread that hangs in a write, so `done` is waited for
        // first.
        w.waitFor(held, [&] { return w.done; });
    }
    w.worker.join();
    w.finished = true;
    return w.problem;
}

void OutputWriter::Writing::write(const std::vector<std::uint8_t>& bytes, bool& unkept, std::string& trouble) {
    if (failed()) return;
    if (format->write(bytes, trouble)) {
        unkept = true;
    } else {
        format->cutBack();
        if (waitsStopped.load() && trouble == errorText(EAGAIN))
            trouble = "nothing read what was left when the run was asked to end";
        failure = true;
    }
}

bool OutputWriter::Writing::start(std::unique_lock<std::mutex>& held) {
    changed.wait(held, [&] { return beginAsked || closing; });
    // Ended before it was begun: blocks still queued are dropped and the format discards its
    // output.
    if (!beginAsked) {
        held.unlock();
        format->discard();
        held.lock();
        done = true;
        changed.notify_all();
        return false;
    }
    held.unlock();
    std::string trouble;
    const bool begun = format->begin(trouble);
    held.lock();
    // A failed start still returns true, so that run() goes on emptying the queue and closes the
    // format.
    if (!begun) {
        problem = trouble;
        failure = true;
    }
    return true;
}

void OutputWriter::Writing::run() {
    std::unique_lock<std::mutex> held(lock);
    if (!start(held)) return;
    auto lastKeep = std::chrono::steady_clock::now();
    bool unkept = false;
    std::string trouble = problem;
    for (;;) {
        changed.wait_until(held, lastKeep + keepInterval, [&] { return !queue.empty() || closing; });
        if (!queue.empty()) {
            std::vector<std::uint8_t> bytes = std::move(queue.front());
            queue.pop_front();
            // The count drops before the write, so a waiting push() can go on while this block is
            // written.
            queuedBytes -= bytes.size();
            changed.notify_all();
            held.unlock();
            write(bytes, unkept, trouble);
            held.lock();
        } else if (closing) {
            // Reached only with an empty queue, so blocks pushed before finish() are still
            // written, unless the output has failed and write() drops them.
            break;
        }
        if (unkept && !failed() && std::chrono::steady_clock::now() >= lastKeep + keepInterval) {
            held.unlock();
            if (!format->keep(trouble)) failure = true;
            held.lock();
            unkept = false;
            lastKeep = std::chrono::steady_clock::now();
        }
    }
    held.unlock();
    std::string closeTrouble;
    const bool closed = format->close(closeTrouble);
    held.lock();
    if (failed()) {
        problem = trouble;
    } else if (!closed) {
        problem = closeTrouble;
        failure = true;
    }
    // Set last, once `problem` is final, because it lets finish() go on to return that text.
    done = true;
    changed.notify_all();
}

}  // namespace host
