// The page has no threads of its own: its outputs are written as they come,
// into the page's memory, where no disk can hold the machine up.
#include "host/outputs/output_writer.h"

namespace host {

struct OutputWriter::Writing {
    explicit Writing(std::unique_ptr<OutputFormat> format) : format(std::move(format)) {}
    std::unique_ptr<OutputFormat> format;
    bool begun = false;
    bool closing = false;
    bool finished = false;
    bool failure = false;
    std::string problem;
};

OutputWriter::OutputWriter(std::unique_ptr<OutputFormat> format)
    : writing(std::make_unique<Writing>(std::move(format))) {}

OutputWriter::~OutputWriter() { finish(); }

bool OutputWriter::failed() const { return writing->failure; }

// The page's files are its own, made in its memory: each begins with its
// first bytes.
void OutputWriter::begin() {}

// Nothing in the page waits for a reader.
void stopOutputWaits(bool) {}
bool outputWaitsStopped() { return false; }

void OutputWriter::push(std::vector<std::uint8_t> bytes) {
    Writing& w = *writing;
    if (bytes.empty() || w.failure || w.closing) return;
    if (!w.begun) {
        w.begun = true;
        w.failure = !w.format->begin(w.problem);
        if (w.failure) return;
    }
    if (!w.format->write(bytes, w.problem)) {
        w.format->cutBack();
        w.failure = true;
    }
}

std::string OutputWriter::finish() {
    Writing& w = *writing;
    if (w.finished) return w.problem;
    w.closing = true;
    w.finished = true;
    if (!w.begun) {
        w.begun = true;
        w.failure = !w.format->begin(w.problem);
    }
    std::string closeTrouble;
    if (!w.format->close(closeTrouble) && !w.failure) w.problem = closeTrouble;
    return w.problem;
}

}  // namespace host
