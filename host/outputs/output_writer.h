// An output file written as the run goes. Blocks of bytes are handed over
// and written on a thread of its own, so that a slow disk never holds up
// the machine or the sound; about once a second what is written is made
// durable and then the file's header is brought up to date, so that a
// file cut off by a crash or a power cut is valid up to about a second
// before its end. A write that fails stops the output there: what was
// written before it stays, and the file is finished as far as it got.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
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
    bool failed() const;
    // Writes what is left and closes: "" when everything was written, else
    // what went wrong. Later calls give the same answer.
    std::string finish();

private:
    // As each build writes: on a thread of its own (native/), or as the
    // bytes come (page/).
    struct Writing;
    std::unique_ptr<Writing> writing;
};

}  // namespace host
