// An output file written as the run goes. Blocks of bytes are handed over
// and written on a thread of its own, so that a slow disk never holds up
// the machine or the sound; about once a second what is written is made
// durable and then the file's header is brought up to date, so that a
// file cut off by a crash or a power cut is valid up to about a second
// before its end. A write that fails stops the output there: what was
// written before it stays, and the file is finished as far as it got.
// Nothing reaches the file before begin(): a run that ends first leaves
// it as it was.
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
    // Empties the file and writes its header, before the first write.
    virtual bool begin(std::string& problem) {
        (void)problem;
        return true;
    }
    virtual bool write(const std::vector<std::uint8_t>& bytes, std::string& problem) = 0;
    // Makes what is written durable, then has the header say so.
    virtual bool keep(std::string& problem) = 0;
    // After a failed write: drops whatever part of it reached the file.
    virtual void cutBack() = 0;
    // The final header; closes the file.
    virtual bool close(std::string& problem) = 0;
    // Instead of begin() and close(), for a run that never began.
    virtual void discard() {}
    // Called from another thread: a write that waits for a reader fails
    // from now on.
    virtual void stopWaiting() {}
};

class OutputWriter {
public:
    explicit OutputWriter(std::unique_ptr<OutputFormat> format);
    ~OutputWriter();
    OutputWriter(const OutputWriter&) = delete;
    OutputWriter& operator=(const OutputWriter&) = delete;

    // The run is under way: the file may be emptied and written.
    void begin();
    // Waits while much is still unwritten, so that memory stays bounded;
    // that much held back before begin() begins the file.
    void push(std::vector<std::uint8_t> bytes);
    bool failed() const;
    // Writes what is left and closes: "" when everything was written, else
    // what went wrong. Later calls give the same answer. Without begin()
    // the file is left as it was. After stopOutputWaits() a write that
    // waits for a reader (a full pipe) fails, so that this never hangs.
    std::string finish();

private:
    // As each build writes: on a thread of its own (native/), or as the
    // bytes come (page/).
    struct Writing;
    std::unique_ptr<Writing> writing;
};

// Asked from an end signal's handler (it only sets a flag): every writer
// stops waiting for pipes that nobody empties.
void stopOutputWaits(bool stop = true);

// Whether stopOutputWaits() was asked: a write that would wait gives up.
bool outputWaitsStopped();

}  // namespace host
