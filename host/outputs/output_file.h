// The plain file calls that every output shares.
#pragma once

#include <mutex>
#include <string>

namespace host {

// One output's descriptor, opened write-only. An existing file is written
// in place (through a link to it, if the name is one) but left as it was
// until begin(); a new name is created without following a final link;
// a regular file is locked for the run, so that a second run writing it
// is refused.
struct OutputFile {
    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile();

    // False with `problem` set when the file cannot be made or is taken.
    bool open(const std::string& path, std::string& problem);
    // A regular file that was there before the run: it is emptied only by
    // begin(), once the run is under way.
    bool holdsEarlier() const { return regular && !created; }
    bool begin(std::string& problem);
    // For a run that never began: closes the file, left as it was.
    void discard();
    // False with `problem` set when closing reports a failed write.
    bool close(std::string& problem);
    // From now on a write that would wait for a reader fails instead.
    // Asked from another thread than the writing one, at any time.
    void stopWaiting() const;

    int descriptor = -1;
    bool regular = false;
    bool created = false;

private:
    // Held while the descriptor is closed, so that stopWaiting() never
    // meets a number that is closed, or given to another file since.
    mutable std::mutex closing;
};

// Makes what is written to `descriptor` durable. A device or pipe that has
// nothing to make durable counts as done.
bool syncOutputFile(int descriptor, std::string& problem);

// What errno says, as a short text.
std::string errorText(int error);

}  // namespace host
