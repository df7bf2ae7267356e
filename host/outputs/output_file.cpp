#include "host/outputs/output_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace host {

std::string errorText(int error) { return std::strerror(error); }

int createOutputFile(const std::string& path, std::string& problem) {
    int descriptor = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666);
    if (descriptor < 0) problem = errorText(errno);
    return descriptor;
}

bool syncOutputFile(int descriptor, std::string& problem) {
    if (fdatasync(descriptor) == 0 || errno == EINVAL || errno == EROFS) return true;
    problem = errorText(errno);
    return false;
}

}  // namespace host
