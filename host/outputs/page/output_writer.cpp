// The page has no threads of its own: its outputs are written as they come,
// into the page's memory, where no disk can hold the machine up.
#include "host/outputs/output_writer.h"

namespace host {

OutputWriter::OutputWriter(std::unique_ptr<OutputFormat> format) : format(std::move(format)) {}

OutputWriter::~OutputWriter() { finish(); }

void OutputWriter::push(std::vector<std::uint8_t> bytes) {
    if (bytes.empty() || failed() || closing) return;
    if (!format->write(bytes, problem)) {
        format->cutBack();
        failure = true;
    }
}

std::string OutputWriter::finish() {
    if (finished) return problem;
    closing = true;
    finished = true;
    std::string closeTrouble;
    if (!format->close(closeTrouble) && !failed()) problem = closeTrouble;
    return problem;
}

void OutputWriter::run() {}

}  // namespace host
