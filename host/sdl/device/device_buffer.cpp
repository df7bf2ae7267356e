#include "host/sdl/device/device_buffer.h"

#include <sys/stat.h>

#include <algorithm>

namespace host {
namespace {

// A little more than the buffer, or a few milliseconds where it is short:
// callbacks come with that much jitter without the server running dry.
constexpr std::int64_t leastMarginNs = 5'000'000;
constexpr int largestFrames = 2048;

}  // namespace

std::string serverDriver(const char* runtimeDir) {
    if (runtimeDir == nullptr || *runtimeDir == '\0') return "";
    struct stat socket {};
    const std::string path = std::string(runtimeDir) + "/pipewire-0";
    if (stat(path.c_str(), &socket) == 0 && S_ISSOCK(socket.st_mode)) return "pipewire";
    return "";
}

int bufferFramesFor(const std::string& driver, bool realTime) {
    // From the window benchmark, 128 to 1024 frames side by side on each
    // server: the smallest that played without a gap, doubled where the
    // callback's thread waits for a core like any other.
    if (driver == "pipewire") return realTime ? 256 : 512;
    if (driver == "pulseaudio") return realTime ? 512 : 1024;
    return realTime ? 256 : 512;
}

int grownFrames(int frames) {
    return std::min(frames * 2, std::max(frames, largestFrames));
}

bool LateCallbacks::note(std::int64_t wallNs, bool loud) {
    const std::int64_t before = last;
    last = wallNs;
    if (before == 0 || !loud) return false;
    if (wallNs - before <= bufferNs + std::max(bufferNs, leastMarginNs)) return false;
    ++total;
    if (recent == 0 || wallNs - windowFrom > growWindowNs) {
        windowFrom = wallNs;
        recent = 0;
    }
    ++recent;
    return true;
}

}  // namespace host
