/*
 * Writes port accesses as text lines through a large buffer and remembers any failed write until
 * finish reports it.
 */
#include "host/common/port_trace_file.h"

#include "machine/port_trace.h"

namespace host {

bool PortTraceFile::open(const std::string& path) {
    file = std::fopen(path.c_str(), "w");
    if (file) std::setvbuf(file, nullptr, _IOFBF, 1 << 16);
    return file != nullptr;
}

void PortTraceFile::record(const machine::PortAccess& access) {
    if (!file) return;
    std::string line = machine::formatPortAccess(access);
    line += '\n';
    if (std::fwrite(line.data(), 1, line.size(), file) != line.size()) failed = true;
}

bool PortTraceFile::finish() {
    // The destructor calls finish again, so a closed file just repeats the earlier result.
    if (!file) return !failed;
    if (std::fclose(file) != 0) failed = true;
    file = nullptr;
    return !failed;
}

}  // namespace host
