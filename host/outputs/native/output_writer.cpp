#include "host/outputs/output_writer.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace host {

namespace {

constexpr std::size_t mostUnwritten = 16 << 20;
constexpr auto keepInterval = std::chrono::seconds(1);

}  // namespace

struct OutputWriter::Writing {
    explicit Writing(std::unique_ptr<OutputFormat> format) : format(std::move(format)) {}
    bool failed() const { return failure.load(std::memory_order_relaxed); }
    void run();
    // Hands one block to the format, unless the output has failed already.
    void write(const std::vector<std::uint8_t>& bytes, bool& unkept, std::string& trouble);

    std::unique_ptr<OutputFormat> format;
    std::mutex lock;
    std::condition_variable changed;
    std::deque<std::vector<std::uint8_t>> queue;
    std::size_t queuedBytes = 0;
    bool closing = false;
    bool finished = false;
    std::atomic<bool> failure{false};
    std::string problem;
    std::thread worker;
};

OutputWriter::OutputWriter(std::unique_ptr<OutputFormat> format)
    : writing(std::make_unique<Writing>(std::move(format))) {
    writing->worker = std::thread([w = writing.get()] { w->run(); });
}

OutputWriter::~OutputWriter() { finish(); }

bool OutputWriter::failed() const { return writing->failed(); }

void OutputWriter::push(std::vector<std::uint8_t> bytes) {
    if (bytes.empty()) return;
    Writing& w = *writing;
    std::unique_lock<std::mutex> held(w.lock);
    w.changed.wait(held, [&] { return w.queuedBytes < mostUnwritten || w.failed() || w.closing; });
    if (w.failed() || w.closing) return;
    w.queuedBytes += bytes.size();
    w.queue.push_back(std::move(bytes));
    w.changed.notify_all();
}

std::string OutputWriter::finish() {
    Writing& w = *writing;
    {
        std::lock_guard<std::mutex> held(w.lock);
        if (w.finished) return w.problem;
        w.closing = true;
        w.changed.notify_all();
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
        failure = true;
    }
}

void OutputWriter::Writing::run() {
    auto lastKeep = std::chrono::steady_clock::now();
    bool unkept = false;
    std::string trouble;
    std::unique_lock<std::mutex> held(lock);
    for (;;) {
        changed.wait_until(held, lastKeep + keepInterval, [&] { return !queue.empty() || closing; });
        if (!queue.empty()) {
            std::vector<std::uint8_t> bytes = std::move(queue.front());
            queue.pop_front();
            queuedBytes -= bytes.size();
            changed.notify_all();
            held.unlock();
            write(bytes, unkept, trouble);
            held.lock();
        } else if (closing) {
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
    changed.notify_all();
}

}  // namespace host
