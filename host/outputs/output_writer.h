// An output file written as the run goes. Blocks of bytes are handed over
// and written on a thread of its own, so that a slow disk never holds up
// the machine or the sound; about once a second what is written is made
// durable and then the file's header is brought up to date, so that a
// file cut off by a crash or a power cut is valid up to about a second
// before its end. A write that fails stops the output there: what was
// written before it stays, and the file is finished as far as it got.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace host {

// What one kind of output does with its bytes, on the writer's thread.
// Each step returns false with `problem` set when the file could not be
// written.
struct OutputFormat {
    virtual ~OutputFormat() = default;
    virtual bool write(const std::vector<std::uint8_t>& bytes, std::string& problem) = 0;
    // Makes what is written durable, then has the header say so.
    virtual bool keep(std::string& problem) = 0;
    // After a failed write: drops whatever part of it reached the file.
    virtual void cutBack() = 0;
    // The final header; closes the file.
    virtual bool close(std::string& problem) = 0;
};

class OutputWriter {
public:
    explicit OutputWriter(std::unique_ptr<OutputFormat> format);
    ~OutputWriter();
    OutputWriter(const OutputWriter&) = delete;
    OutputWriter& operator=(const OutputWriter&) = delete;

    // Waits while much is still unwritten, so that memory stays bounded.
    void push(std::vector<std::uint8_t> bytes);
    bool failed() const { return failure.load(std::memory_order_relaxed); }
    // Writes what is left and closes: "" when everything was written, else
    // what went wrong. Later calls give the same answer.
    std::string finish();

private:
    void run();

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

}  // namespace host
