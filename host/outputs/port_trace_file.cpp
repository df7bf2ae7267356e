/*
 * Gathers formatted lines in `pending` and hands them to the writer as a block once they are many
 * or old enough. The writer drives TraceFormat, which writes to the descriptor and counts the
 * bytes worth keeping. record() does nothing until open() has succeeded, and finish() pushes the
 * remainder before asking for the result.
 */
#include "host/outputs/port_trace_file.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <memory>

#include "host/outputs/output_file.h"
#include "host/outputs/port_trace.h"

namespace host {

namespace {

constexpr std::size_t blockBytes = 1 << 16;
constexpr auto handOverAge = std::chrono::milliseconds(500);

struct TraceFormat : OutputFormat {
    explicit TraceFormat(std::unique_ptr<OutputFile> file) : file(std::move(file)) {}

    bool begin(std::string& problem) override { return file->begin(problem); }
    bool write(const std::vector<std::uint8_t>& bytes, std::string& problem) override {
        std::size_t done = 0;
        while (done < bytes.size()) {
            // A pipe may take only part of a block, so each pass goes on from `done`; a call
            // interrupted by a signal is simply repeated.
            const ssize_t n = ::write(file->descriptor, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                problem = n < 0 ? errorText(errno) : "nothing could be written";
                // Keep the whole lines that did reach the file.
                auto lineEnd = std::find(std::make_reverse_iterator(bytes.begin() + static_cast<std::ptrdiff_t>(done)),
                                         bytes.rend(), '\n');
                // The distance to rend() counts the bytes up to and including the last newline
                // written: with "ab\ncd" written it is 3, and with no newline it is 0.
                length += static_cast<off_t>(bytes.rend() - lineEnd);
                return false;
            }
            done += static_cast<std::size_t>(n);
        }
        length += static_cast<off_t>(done);
        return true;
    }
    bool keep(std::string& problem) override { return syncOutputFile(file->descriptor, problem); }
    // A torn last line is taken off again (where the file can be cut).
    void cutBack() override { (void)ftruncate(file->descriptor, length); }
    bool close(std::string& problem) override { return file->close(problem); }
    void discard() override { file->discard(); }
    void stopWaiting() override { file->stopWaiting(); }

    std::unique_ptr<OutputFile> file;
    // Where cutBack() cuts: the bytes of whole lines written so far.
    off_t length = 0;
};

}  // namespace

bool PortTraceFile::open(const std::string& path, std::string& problem) {
    auto file = std::make_unique<OutputFile>();
    if (!file->open(path, problem)) return false;
    // Asked before the move below, which leaves `file` null.
    const bool holdsEarlier = file->holdsEarlier();
    writer = std::make_unique<OutputWriter>(std::make_unique<TraceFormat>(std::move(file)));
    // A new file has nothing to lose and begins at once; an earlier one stays untouched until the
    // writer is begun elsewhere.
    if (!holdsEarlier) writer->begin();
    lastHandOver = std::chrono::steady_clock::now();
    return true;
}

void PortTraceFile::record(const pc::PortAccess& access) {
    if (!writer) return;
    const std::string line = host::formatPortAccess(access);
    pending.insert(pending.end(), line.begin(), line.end());
    pending.push_back('\n');
    // In real time a block fills slowly; it is handed over by age too.
    bool handOver = pending.size() >= blockBytes;
    // Reading the clock for every line would be wasteful, so age is checked once in 1024 lines; a
    // trace that goes quiet keeps its block until more lines come or finish() is called.
    if (!handOver && ++sinceClockLook >= 1024) {
        sinceClockLook = 0;
        handOver = std::chrono::steady_clock::now() - lastHandOver >= handOverAge;
    }
    if (handOver) {
        writer->push(std::move(pending));
        pending = {};
        // The spare 64 bytes hold the line that crosses the limit, at most 32 with its newline,
        // without growing the vector.
        pending.reserve(blockBytes + 64);
        lastHandOver = std::chrono::steady_clock::now();
    }
}

std::string PortTraceFile::finish() {
    if (!writer) return "";
    writer->push(std::move(pending));
    pending.clear();
    return writer->finish();
}

}  // namespace host
