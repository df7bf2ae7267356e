/*
 * Opens an output by first trying to create the name and, only if it is taken, opening what is
 * there without emptying it. After a successful open(), begin() empties an earlier regular file,
 * and close() or discard() gives the descriptor back. close() and stopWaiting() share a mutex
 * because they may run on different threads.
 */
#include "host/outputs/output_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace host {

std::string errorText(int error) { return std::strerror(error); }

namespace {

constexpr int writeFlags = O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

// An existing name, links followed; a FIFO that nothing reads refuses at
// once instead of holding the run before it starts.
int openExisting(const std::string& path, std::string& problem) {
    const int descriptor = ::open(path.c_str(), writeFlags);
    if (descriptor < 0) problem = errno == ENXIO ? "nothing reads that FIFO; start its reader first" : errorText(errno);
    return descriptor;
}

}  // namespace

OutputFile::~OutputFile() { discard(); }

bool OutputFile::open(const std::string& path, std::string& problem) {
    // O_EXCL makes creation and the test for an existing name one step, so `created` is true only
    // for a file this call made.
    descriptor = ::open(path.c_str(), writeFlags | O_CREAT | O_EXCL | O_NOFOLLOW, 0666);
    created = descriptor >= 0;
    if (!created) {
        struct stat link {};
        if (errno != EEXIST) {
            problem = errorText(errno);
            return false;
        }
        // O_EXCL gives EEXIST for a link even when its target is missing. lstat() looks at the
        // link itself and access() follows it, so together they pick out a dangling one.
        if (lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode) && access(path.c_str(), F_OK) != 0) {
            problem = "is a link to nothing; a run never creates a file through a link";
            return false;
        }
        descriptor = openExisting(path, problem);
        if (descriptor < 0) return false;
    }
    // Writes wait for a slow reader as usual, until stopWaiting().
    (void)fcntl(descriptor, F_SETFL, fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
    struct stat status {};
    if (fstat(descriptor, &status) != 0) {
        problem = errorText(errno);
        return false;
    }
    regular = S_ISREG(status.st_mode);
    // LOCK_NB refuses at once instead of queueing behind the other run. The lock goes when the
    // descriptor is closed; after a failure here the destructor does that.
    if (regular && flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
        problem = errno == EWOULDBLOCK ? "another run is writing that file" : errorText(errno);
        return false;
    }
    return true;
}

bool OutputFile::begin(std::string& problem) {
    if (!holdsEarlier()) return true;
    // ftruncate() does not move the file offset, so it is set back to the start separately.
    if (ftruncate(descriptor, 0) != 0 || lseek(descriptor, 0, SEEK_SET) != 0) {
        problem = errorText(errno);
        return false;
    }
    return true;
}

void OutputFile::discard() {
    std::string ignored;
    (void)close(ignored);
}

bool OutputFile::close(std::string& problem) {
    std::lock_guard<std::mutex> held(closing);
    const int open = descriptor;
    // Cleared before the result is known, so a later call, such as the destructor's, finds -1 and
    // does not close the number twice.
    descriptor = -1;
    if (open >= 0 && ::close(open) != 0) {
        problem = errorText(errno);
        return false;
    }
    return true;
}

void OutputFile::stopWaiting() const {
    std::lock_guard<std::mutex> held(closing);
    if (descriptor >= 0) (void)fcntl(descriptor, F_SETFL, fcntl(descriptor, F_GETFL) | O_NONBLOCK);
}

bool syncOutputFile(int descriptor, std::string& problem) {
    if (fdatasync(descriptor) == 0 || errno == EINVAL || errno == EROFS) return true;
    problem = errorText(errno);
    return false;
}

}  // namespace host
