#include "host/outputs/output_writer.h"

#include <chrono>

namespace host {

namespace {

constexpr std::size_t mostUnwritten = 16 << 20;
constexpr auto keepInterval = std::chrono::seconds(1);

}  // namespace

OutputWriter::OutputWriter(std::unique_ptr<OutputFormat> format)
    : format(std::move(format)), worker([this] { run(); }) {}

OutputWriter::~OutputWriter() { finish(); }

void OutputWriter::push(std::vector<std::uint8_t> bytes) {
    if (bytes.empty()) return;
    std::unique_lock<std::mutex> held(lock);
    changed.wait(held, [&] { return queuedBytes < mostUnwritten || failed() || closing; });
    if (failed() || closing) return;
    queuedBytes += bytes.size();
    queue.push_back(std::move(bytes));
    changed.notify_all();
}

std::string OutputWriter::finish() {
    {
        std::lock_guard<std::mutex> held(lock);
        if (finished) return problem;
        closing = true;
        changed.notify_all();
    }
    worker.join();
    finished = true;
    return problem;
}

void OutputWriter::run() {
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
            if (!failed()) {
                if (format->write(bytes, trouble)) {
                    unkept = true;
                } else {
                    format->cutBack();
                    failure = true;
                }
            }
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
