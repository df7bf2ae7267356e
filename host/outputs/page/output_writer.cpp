// The page has no threads of its own: its outputs are written as they come,
// into the page's memory, where no disk can hold the machine up.
#include "host/outputs/output_writer.h"

namespace host {

struct OutputWriter::Writing {
    explicit Writing(std::unique_ptr<OutputFormat> format) : format(std::move(format)) {}
    std::unique_ptr<OutputFormat> format;
    bool closing = false;
    bool finished = false;
    bool failure = false;
    std::string problem;
};

OutputWriter::OutputWriter(std::unique_ptr<OutputFormat> format)
    : writing(std::make_unique<Writing>(std::move(format))) {}

OutputWriter::~OutputWriter() { finish(); }

bool OutputWriter::failed() const { return writing->failure; }

void OutputWriter::push(std::vector<std::uint8_t> bytes) {
    Writing& w = *writing;
    if (bytes.empty() || w.failure || w.closing) return;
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
    std::string closeTrouble;
    if (!w.format->close(closeTrouble) && !w.failure) w.problem = closeTrouble;
    return w.problem;
}

}  // namespace host
