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

int framesAskedFor(const char* value, bool& refused) {
    refused = false;
    if (value == nullptr || *value == '\0') return 0;
    int frames = 0;
    for (const char* c = value; *c != '\0'; ++c) {
        if (*c < '0' || *c > '9' || frames > 8192) {
            refused = true;
            return 0;
        }
        frames = frames * 10 + (*c - '0');
    }
    refused = frames < 64 || frames > 8192;
    return refused ? 0 : frames;
}

int bufferFramesFor(const std::string& driver, bool realTime) {
    // From the window benchmark, 128 to 1024 frames side by side on each
    // server: the smallest that played without a gap, doubled (PulseAudio:
    // quadrupled) where the callback's thread waits for a core like any other.
    if (driver == "pipewire") return realTime ? 256 : 512;
    // PulseAudio at 256 frames with the server keeping 8 ms (pulseLatencyMs):
    // 11 ms from key to device against 19 ms at 512 frames, no gap either.
    if (driver == "pulseaudio") return realTime ? 256 : 1024;
    return realTime ? 256 : 512;
}

int grownFrames(int frames) {
    return std::min(frames * 2, std::max(frames, largestFrames));
}

int pulseLatencyMs(int frames, int rate, bool listening) {
    if (listening) return listeningServerMs;
    // SDL asks PulseAudio for one buffer in all, the sink's share, the
    // stream's queue and the server's request size each a quarter of it:
    // at 256 frames (5.3 ms) the server asks every 1.3 ms and the stream
    // ran dry in the benchmark; at 8 ms it did not.
    constexpr int leastMs = 8;
    return static_cast<std::int64_t>(frames) * 1000 < static_cast<std::int64_t>(leastMs) * rate ? leastMs : 0;
}

int pipewireQuantumFor(int frames) {
    return frames >= listeningFramesFor("pipewire") ? frames / 2 : frames;
}

int playingCallback(int frames, int rate, int serverMs) {
    const std::int64_t queued = static_cast<std::int64_t>(serverMs) * rate / 1000;
    const std::int64_t buffers = std::max<std::int64_t>(1, (queued + frames - 1) / frames);
    return static_cast<int>(buffers) + 1;
}

std::int64_t streamLatencyNs(int frames, int rate, int serverMs) {
    const std::int64_t queued = std::max<std::int64_t>(static_cast<std::int64_t>(serverMs) * rate / 1000, frames);
    return (queued + frames) * 1'000'000'000 / rate;
}

std::int64_t handoverFadeNs(int oldFrames, int newFrames, int rate) {
    constexpr std::int64_t leastNs = 20'000'000;
    return leastNs + 2 * static_cast<std::int64_t>(std::max(oldFrames, newFrames)) * 1'000'000'000 / rate;
}

float handoverGain(std::int64_t heardNs, std::int64_t fromNs, std::int64_t lengthNs) {
    if (heardNs <= fromNs) return 0.0f;
    if (heardNs >= fromNs + lengthNs) return 1.0f;
    return static_cast<float>(static_cast<double>(heardNs - fromNs) / static_cast<double>(lengthNs));
}

int listeningFramesFor(const std::string& driver) {
    return driver == "pulseaudio" || driver == "pipewire" ? 2048 : 1024;
}

void BufferLadder::played(std::int64_t soundNs, bool late) {
    sinceHalvingNs += soundNs;
    onTimeNs = late ? 0 : onTimeNs + soundNs;
}

int BufferLadder::grow() {
    const int larger = grownFrames(now);
    if (larger == now) return now;
    if (halved) backOff = sinceHalvingNs < tooSoonNs ? std::min(backOff * 2, mostBackOff) : 1;
    halved = false;
    onTimeNs = 0;
    now = larger;
    return now;
}

int BufferLadder::halve() {
    if (now <= floor) return now;
    now = std::max(now / 2, floor);
    halved = true;
    sinceHalvingNs = 0;
    onTimeNs = 0;
    return now;
}

void BufferLadder::resume(int frames) {
    now = std::max(now, frames);
    onTimeNs = 0;
}

int BufferSizes::grow() {
    lastWhy = BufferWhy::grown;
    return inUse().grow();
}

int BufferSizes::halve() {
    lastWhy = BufferWhy::halved;
    return inUse().halve();
}

int BufferSizes::toListening() {
    // A buffer the keys had to grow beyond the listening size stays as large.
    listen.resume(keys.now);
    atListening = true;
    lastWhy = BufferWhy::listening;
    return listen.now;
}

int BufferSizes::toKeys() {
    keys.resume(keys.now);
    atListening = false;
    lastWhy = BufferWhy::keys;
    return keys.now;
}

int bufferChange(BufferSizes& sizes, const LateCallbacks& late, std::int64_t wallNs, bool quiet, bool handover,
                 std::int64_t sinceKeyNs) {
    const int was = sizes.frames();
    const bool keysNow = sinceKeyNs < listenAfterNs;
    int next = 0;
    if (sizes.listening() && keysNow) {
        // At once, so that the next hits are quick; a reopening at a silence.
        if (handover || quiet) next = sizes.toKeys();
    } else if (!sizes.listening() && sizes.canListen() && !keysNow && (handover ? !quiet : quiet)) {
        next = sizes.toListening();
    }
    if (next != 0) return next != was ? next : 0;
    if (handover ? late.wantsLarger() : late.growNow(wallNs, quiet)) {
        next = sizes.grow();
    } else if (sizes.wantsSmaller() && (handover || quiet)) {
        next = sizes.halve();
    }
    return next != was ? next : 0;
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
