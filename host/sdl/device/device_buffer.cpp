#include "host/sdl/device/device_buffer.h"

#include <sys/stat.h>

#include <algorithm>

namespace host {
namespace {

// The servers keep little more than one buffer queued (PulseAudio's
// stream as SDL asks for it, PipeWire's quantum): a callback this much
// later than its buffer left them without. Measured against the sink's
// monitor, a wider margin counted a third of the gaps heard or fewer.
constexpr std::int64_t leastMarginNs = 2'000'000;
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
    if (wallNs - before <= bufferNs + std::max(bufferNs / 4, leastMarginNs)) return false;
    ++total;
    if (recent == 0 || wallNs - windowFrom > growWindowNs) {
        windowFrom = wallNs;
        recent = 0;
    }
    if (++recent == lateToGrow) wantedAt = wallNs;
    return true;
}

}  // namespace host
