// A change of the device's buffer while the card plays: the stream at the
// new size opened beside the playing one, silent until the server plays
// it, then the two crossfaded at the moment the new one's first frames
// are heard, and the old one closed off the program's thread.

#include "host/sdl/audio_output.h"
#include "host/sdl/real_time_link.h"

namespace host {
namespace {

// The new stream takes over at the latest this long after it was opened,
// or after its fade began (a server that never played one of the two).
constexpr std::int64_t handoverMostNs = 500'000'000;

}  // namespace

bool SdlAudio::beginHandover(int frames) {
    finishClosing();
    const int other = 1 - current;
    SdlStream& next = streams[other];
    SDL_AudioSpec wanted = asked;
    wanted.samples = static_cast<Uint16>(frames);
    wanted.userdata = &next;
    SDL_AudioSpec got{};
    const int serverMs = askServerLatency(frames);
    next.id = openWithoutPolicy(wanted, got);
    if (next.id == 0) return false;
    next.clock = DeviceClock();
    prepare(next, got.samples, serverMs, steadyNs());
    fadeFrom.store(0, std::memory_order_relaxed);
    fadeLength = handoverFadeNs(streams[current].bufferFrames, next.bufferFrames, obtained.freq);
    next.fade.store(SdlStream::waiting, std::memory_order_release);
    handingOver = true;
    handoverBegan = steadyNs();
    SDL_PauseAudioDevice(next.id, 0);
    return true;
}

void SdlAudio::stepHandover() {
    SdlStream& old = streams[current];
    SdlStream& next = streams[1 - current];
    const std::int64_t now = steadyNs();
    if (next.fade.load(std::memory_order_acquire) == SdlStream::waiting) {
        // Until the server plays the new stream: its fade starts with its first frames heard.
        if (next.goingAt.load(std::memory_order_acquire) == 0) {
            if (now - handoverBegan >= handoverMostNs) abandonHandover();
            return;
        }
        next.fade.store(SdlStream::fadingIn, std::memory_order_release);
        old.fade.store(SdlStream::fadingOut, std::memory_order_release);
        handoverBegan = now;
        return;
    }
    if (old.fade.load(std::memory_order_acquire) != SdlStream::done && now - handoverBegan < handoverMostNs) return;
    // A new stream never heard keeps the old one.
    if (fadeFrom.load(std::memory_order_acquire) == 0) abandonHandover();
    else endHandover();
}

void SdlAudio::abandonHandover() {
    // The device reopens at the new size instead, as where it can't play two streams.
    SdlStream& old = streams[current];
    SdlStream& next = streams[1 - current];
    old.fade.store(SdlStream::whole, std::memory_order_release);
    next.fade.store(SdlStream::done, std::memory_order_release);
    closeOffThread(next.id);
    next.id = 0;
    handingOver = false;
    handoverWorks.store(false, std::memory_order_relaxed);
}

void SdlAudio::endHandover() {
    SdlStream& old = streams[current];
    SdlStream& next = streams[1 - current];
    old.fade.store(SdlStream::done, std::memory_order_release);
    next.fade.store(SdlStream::whole, std::memory_order_release);
    closeOffThread(old.id);
    old.id = 0;
    current = 1 - current;
    handingOver = false;
    obtained.samples = static_cast<Uint16>(next.bufferFrames);
    fromClosed = false;
    startedAt = handoverBegan;
    framesWanted.store(0, std::memory_order_relaxed);
    changedTo(next.bufferFrames, handoverWhy);
}

bool SdlAudio::fadeBuffer(SdlStream& stream, std::int64_t now, int wantedFrames, int fade) {
    std::int64_t from = fadeFrom.load(std::memory_order_acquire);
    if (fade == SdlStream::fadingIn && from == 0) {
        // Its first frames: heard once what the server keeps before them has played.
        from = now + stream.latencyNs;
        fadeFrom.store(from, std::memory_order_release);
    }
    // Until the new stream is heard the old one plays whole.
    if (from == 0) return false;
    const std::int64_t heard = now + stream.latencyNs;
    const double frameNs = 1e9 / obtained.freq;
    for (int i = 0; i < wantedFrames; ++i) {
        const float gain = handoverGain(heard + static_cast<std::int64_t>(i * frameNs), from, fadeLength);
        stream.frames[static_cast<std::size_t>(i)] *= fade == SdlStream::fadingIn ? gain : 1.0f - gain;
    }
    // Faded out with this buffer: the new stream plays alone from the next.
    return fade == SdlStream::fadingOut && heard + static_cast<std::int64_t>(wantedFrames * frameNs) >= from + fadeLength;
}

void SdlAudio::handOver(SdlStream& stream) {
    // The last this stream's callback touches of what the two share.
    streams[&stream == &streams[0] ? 1 : 0].fade.store(SdlStream::whole, std::memory_order_release);
    stream.fade.store(SdlStream::done, std::memory_order_release);
}

}  // namespace host
