#include "host/sdl/audio_output.h"

#include <dlfcn.h>
#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "host/sdl/real_time_link.h"
#include "host/sdl/device/thread_priority.h"
#include "pc/machine.h"

namespace host {
namespace {

constexpr int wantedRate = 48000;
// The card's samples are written ahead of time; what the program does to
// the card is written over them when it does it, within a millisecond of
// the tick or key that made it act (the machine thread serves its host at
// least that often while the program works).
constexpr std::int64_t cardDelayNs = 1'500'000;
// Longest input one callback can ask for: SDL buffers are far shorter.
constexpr std::size_t maxInput = 1 << 14;

bool written(SDL_AudioFormat format) {
    return format == AUDIO_S16SYS || format == AUDIO_F32SYS || format == AUDIO_S32SYS || format == AUDIO_U8;
}
// ALSA prints its own lines for every device it cannot open; with no sound
// device at all the user should see our one warning, with SDL's reason.
void quietAlsa(const char*, int, const char*, int, const char*, ...) {}

void silenceAlsaReports() {
    void* alsa = dlopen("libasound.so.2", RTLD_LAZY);
    if (alsa == nullptr) return;
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
    auto setHandler = reinterpret_cast<int (*)(Handler)>(dlsym(alsa, "snd_lib_error_set_handler"));
    if (setHandler != nullptr) setHandler(&quietAlsa);
    // Kept loaded: SDL loads the same library and the handler must stay.
}

// A stream whose buffer after those the server queues at once (see
// playingCallback) comes later than this after its start has a server that
// keeps silence queued, which a new stream cannot cut into
// (PulseAudio's null sink: up to two seconds while no stream plays). The
// sound that wakes a closed device there would be as late.
constexpr std::int64_t slowStartNs = 30'000'000;
// The silent stream kept while another opens goes at the latest after this.
constexpr std::int64_t bridgeMostNs = 500'000'000;
}  // namespace

bool SdlAudio::open(CardSampleRing& cardRing, std::string& problem) {
    silenceAlsaReports();
    // SDL's audio thread asks for real-time scheduling where the system
    // grants it directly, not just a better nice value.
    SDL_SetHint(SDL_HINT_THREAD_FORCE_REALTIME_TIME_CRITICAL, "1");
    // PipeWire's own driver where PipeWire runs, rather than its PulseAudio
    // service: a step less between the callback and the sink.
    const std::string server = serverDriver(SDL_getenv("XDG_RUNTIME_DIR"));
    if (SDL_getenv("SDL_AUDIODRIVER") == nullptr && !server.empty()) SDL_SetHint(SDL_HINT_AUDIODRIVER, server.c_str());
    pulseLatency.claim();
    const char* named = SDL_getenv("SDL_AUDIODRIVER");
    if (server == "pipewire" || (named != nullptr && std::string(named) == "pipewire")) pipewireQuantum.claim();
    bool up = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    if (!up && SDL_GetHint(SDL_HINT_AUDIODRIVER) != nullptr && SDL_getenv("SDL_AUDIODRIVER") == nullptr) {
        SDL_ResetHint(SDL_HINT_AUDIODRIVER);
        up = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    }
    if (!up) {
        problem = SDL_GetError();
        return false;
    }
    ring = &cardRing;
    for (SdlStream& stream : streams) stream.audio = this;
    SDL_AudioSpec wanted{};
    chooseBuffer(wanted);
    wanted.format = AUDIO_S16SYS;
    wanted.channels = 1;
    wanted.callback = &SdlAudio::callback;
    wanted.userdata = &streams[0];
    // Whatever the device plays natively, buffer size included, so SDL puts
    // no converter or queue of its own (with its own buffering) in between.
    allowed = SDL_AUDIO_ALLOW_ANY_CHANGE;
    const int serverMs = askServerLatency(wanted.samples);
    device() = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, allowed);
    if (device() != 0 && !written(obtained.format)) {
        SDL_CloseAudioDevice(device());
        allowed = SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE | SDL_AUDIO_ALLOW_SAMPLES_CHANGE;
        device() = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, allowed);
    }
    asked = wanted;
    if (device() == 0) {
        problem = SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    playFrames = obtained.samples;
    sizes = BufferSizes(playFrames, listeningFramesFor(driverName));
    // No key yet: the stretch without keys counts from the start.
    lastKey.store(steadyNs(), std::memory_order_relaxed);
    frameBytes = SDL_AUDIO_BITSIZE(obtained.format) / 8 * obtained.channels;
    cardDelay = cardDelayNs;
    // Silence until `start`: how soon the stream got going shows how the
    // server starts a new one.
    startedAt = steadyNs();
    prepare(streams[0], obtained.samples, serverMs, startedAt);
    SDL_PauseAudioDevice(device(), 0);
    return true;
}

void SdlAudio::prepare(SdlStream& stream, int frames, int serverMs, std::int64_t openedNs) {
    // The callback is not running: the device is closed or not started.
    stream.bufferFrames = frames;
    stream.latencyNs = streamLatencyNs(frames, obtained.freq, serverMs);
    stream.resampler = std::make_unique<CardResampler>(pc::outputRate, obtained.freq);
    if (stream.clock.delayNs() == 0) {
        stream.clock = DeviceClock(obtained.freq, cardDelayNs);
        stream.clock.start(origin);
        stream.clock.keepCushion(std::max<std::int64_t>(cushionNow.load(std::memory_order_relaxed), stream.clock.cushionNs()));
    }
    stream.clock.restart(openedNs);
    stream.lateness = LateCallbacks(static_cast<std::int64_t>(frames) * 1'000'000'000 / obtained.freq);
    stream.lastQuiet = true;
    stream.started = false;
    stream.threadTold = false;
    stream.resumeFrom = -1;
    stream.lateSeen = ring->lateSamples();
    // Room for the longest buffer's frames and the few an input sample may add.
    stream.frames.reserve(std::max<std::size_t>(idleBufferFrames, 8192) * 2 + 64);
    stream.frames.clear();
    stream.input.assign(maxInput, 128);
    stream.goingCallback = playingCallback(frames, wantedRate, serverMs);
    stream.callbacksSinceStart.store(0, std::memory_order_relaxed);
    stream.goingAt.store(0, std::memory_order_relaxed);
}

void SdlAudio::chooseBuffer(SDL_AudioSpec& wanted) {
    const char* current = SDL_GetCurrentAudioDriver();
    driverName = current != nullptr ? current : "";
    wanted.freq = wantedRate;
    // SDL's dummy and disk drivers sleep whole milliseconds a buffer and
    // play nothing: 256 frames at 51200 Hz are 5 ms, few wake-ups.
    if (driverName == "dummy" || driverName == "disk") {
        // Nothing listens: a late callback is no gap.
        playsSomewhere = false;
        wanted.samples = 256;
        wanted.freq = 256 * 200;
        return;
    }
    realTimeOffered = realTimeOnOffer(callbackPriority).realTime;
    wanted.samples = static_cast<Uint16>(askFrames > 0 ? askFrames : bufferFramesFor(driverName, realTimeOffered));
}

int SdlAudio::askServerLatency(int frames) const {
    const int ms = driverName == "pulseaudio" ? pulseLatencyMs(frames, wantedRate, listeningStream) : 0;
    pulseLatency.set(std::to_string(ms).c_str());
    if (driverName == "pipewire") {
        pipewireQuantum.set((std::to_string(pipewireQuantumFor(frames)) + "/" + std::to_string(wantedRate)).c_str());
    }
    return ms;
}

void SdlAudio::start(std::int64_t originNs) {
    if (device() == 0) return;
    origin = originNs;
    streams[current].clock.start(originNs);
    playing.store(true, std::memory_order_release);
}

void SdlAudio::judgeClosedStart() {
    const std::int64_t going = streams[current].goingAt.load(std::memory_order_acquire);
    const bool slow = going == 0 || going - startedAt > slowStartNs;
    closeWait = !slow ? 0 : std::min(std::max(closeWait * 2, 1), 16);
    restsWaited = 0;
}

void SdlAudio::rest() {
    // A change of buffer goes on to its end first.
    if (device() == 0 || resting() || handingOver) return;
    finishClosing();
    if (fromClosed) judgeClosedStart();
    if (restsWaited >= closeWait) {
        restsWaited = 0;
        closeOffThread(device());
        device() = 0;
        asleep = true;
        return;
    }
    // A stream the server keeps going, waking seldom.
    ++restsWaited;
    openBridge();
    closeOffThread(device());
    device() = 0;
    idling = bridge != 0;
    asleep = !idling;
    fromClosed = false;
}

void SdlAudio::openBridge() {
    finishClosing();
    SDL_AudioSpec wanted = asked;
    wanted.samples = static_cast<Uint16>(idleBufferFrames);
    wanted.callback = &SdlAudio::silence;
    SDL_AudioSpec got{};
    askServerLatency(idleBufferFrames);
    bridge = openWithoutPolicy(wanted, got);
    if (bridge != 0) SDL_PauseAudioDevice(bridge, 0);
}

void SdlAudio::settle() {
    if (handingOver) stepHandover();
    // The stream after a bridge got going: the server has it.
    if (bridge == 0 || idling) return;
    if (streams[current].goingAt.load(std::memory_order_acquire) == 0 && steadyNs() - startedAt < bridgeMostNs) return;
    closeOffThread(bridge);
    bridge = 0;
}

void SdlAudio::closeOffThread(SDL_AudioDeviceID id) {
    finishClosing();
    // Paused here, so that none of its callbacks runs once this returns (one
    // could take the sound that wakes the device); the close, which waits
    // for the server, goes on off this thread.
    SDL_PauseAudioDevice(id, 1);
    closing = std::thread([id] { SDL_CloseAudioDevice(id); });
}

void SdlAudio::finishClosing() {
    if (closing.joinable()) closing.join();
}

void SdlAudio::silence(void* self, Uint8* out, int length) {
    std::memset(out, static_cast<SdlAudio*>(self)->obtained.silence, static_cast<std::size_t>(length));
}

SDL_AudioDeviceID SdlAudio::openWithoutPolicy(const SDL_AudioSpec& wanted, SDL_AudioSpec& got) const {
    // SDL's new threads take the caller's policy; they start as at the first open.
    int policyWas = 0;
    sched_param paramWas{};
    pthread_getschedparam(pthread_self(), &policyWas, &paramWas);
    const sched_param normal{};
    if (policyWas != SCHED_OTHER) pthread_setschedparam(pthread_self(), SCHED_OTHER, &normal);
    const SDL_AudioDeviceID opened = SDL_OpenAudioDevice(nullptr, 0, &wanted, &got, allowed);
    if (policyWas != SCHED_OTHER) pthread_setschedparam(pthread_self(), policyWas, &paramWas);
    // The same device gives the same format; one that changed meanwhile is
    // left closed rather than played wrong.
    if (opened != 0 && (got.freq != obtained.freq || got.format != obtained.format ||
                        got.channels != obtained.channels || got.samples > idleBufferFrames * 2)) {
        SDL_CloseAudioDevice(opened);
        return 0;
    }
    return opened;
}

void SdlAudio::wake(std::int64_t soundFrom) {
    if (!resting()) return;
    const std::int64_t begin = steadyNs();
    fromClosed = asleep;
    asleep = false;
    idling = false;
    // A device that cannot come back stays closed: the run goes on silent.
    if (reopen(playFrames, soundFrom)) wakeCost = steadyNs() - begin;
}

void SdlAudio::changeBuffer() {
    const int value = framesWanted.load(std::memory_order_relaxed);
    if (value == 0 || handingOver || !isOpen()) return;
    const int wanted = value % wantedWhyUnit;
    const auto why = static_cast<BufferWhy>(value / wantedWhyUnit);
    if (why == BufferWhy::listening || why == BufferWhy::keys) listeningStream = why == BufferWhy::listening;
    if (resting() || wanted == playFrames) {
        // The callback is not running; the wake opens at the new size. (Or
        // a key took it there before the callback saw the key.)
        if (wanted != playFrames) changedTo(wanted, why);
        framesWanted.store(0, std::memory_order_relaxed);
        return;
    }
    if (handoverWorks.load(std::memory_order_relaxed) && beginHandover(wanted)) {
        handoverWhy = why;
        return;
    }
    handoverWorks.store(false, std::memory_order_relaxed);
    // The new stream goes on from where the old one stopped, a little
    // late until the next silence, rather than skip what fell between
    // them; the server keeps a stream meanwhile, so that it starts the
    // new one at once.
    openBridge();
    SDL_CloseAudioDevice(device());
    device() = 0;
    SdlStream& stream = streams[current];
    const std::int64_t goOnFrom = stream.started ? stream.clock.inputBase() + stream.resampler->inputCount() : -1;
    fromClosed = false;
    framesWanted.store(0, std::memory_order_relaxed);
    if (reopen(wanted, goOnFrom)) changedTo(wanted, why);
    else playFrames = wanted;
}

void SdlAudio::keyCame(std::int64_t steadyNowNs) {
    lastKey.store(steadyNowNs, std::memory_order_relaxed);
    // Listening: the way back starts now, not at the callback's next look,
    // so that the hits after this one are quick. A reopening waits for
    // the callback to find a silence.
    const int back = keysFramesBack.load(std::memory_order_relaxed);
    if (back == 0 || !isOpen() || (!resting() && !handoverWorks.load(std::memory_order_relaxed))) return;
    int none = 0;
    if (framesWanted.compare_exchange_strong(none, back + static_cast<int>(BufferWhy::keys) * wantedWhyUnit,
                                             std::memory_order_relaxed)) {
        changeBuffer();
    }
}

void SdlAudio::changedTo(int frames, BufferWhy why) {
    if (why == BufferWhy::none) why = frames > playFrames ? BufferWhy::grown : BufferWhy::halved;
    playFrames = frames;
    grown += why == BufferWhy::grown ? 1 : 0;
    halvedCount += why == BufferWhy::halved ? 1 : 0;
    const char* reason = why == BufferWhy::grown       ? "sound callbacks came late again and again"
                         : why == BufferWhy::halved    ? "sound callbacks came on time for a while"
                         : why == BufferWhy::listening ? "no key for a while as the card sounds"
                                                       : "keys are played again";
    std::fprintf(stderr, "ketoba: %s: the device buffer is now %d frames (%.1f ms)\n", reason, playFrames,
                 1000.0 * playFrames / obtained.freq);
}

bool SdlAudio::reopen(int bufferFrames, std::int64_t soundFrom) {
    finishClosing();
    if (device() != 0) SDL_CloseAudioDevice(device());
    SDL_AudioSpec wanted = asked;
    wanted.samples = static_cast<Uint16>(bufferFrames);
    wanted.userdata = &streams[current];
    SDL_AudioSpec again{};
    // Not running: the device is closed.
    const int serverMs = askServerLatency(bufferFrames);
    device() = openWithoutPolicy(wanted, again);
    if (device() == 0) return false;
    obtained.samples = again.samples;
    const std::int64_t openedAt = steadyNs();
    SdlStream& stream = streams[current];
    prepare(stream, again.samples, serverMs, openedAt);
    stream.resumeFrom = soundFrom;
    stream.fade.store(SdlStream::whole, std::memory_order_relaxed);
    lastHandover.store(0, std::memory_order_relaxed);
    startedAt = openedAt;
    SDL_PauseAudioDevice(device(), 0);
    return true;
}

bool SdlAudio::raiseCallbackThread(Priority& given) {
    const pid_t thread = callbackThread.load(std::memory_order_acquire);
    if (thread == 0 || thread == raisedThread) return false;
    raisedThread = thread;
    const Priority now = raiseToRealTime(thread, callbackPriority);
    if (now.realTime) policy.store(sched_getscheduler(thread) & ~SCHED_RESET_ON_FORK);
    if (raisedOnce) return false;
    raisedOnce = true;
    given = now;
    return true;
}

SdlAudio::~SdlAudio() {
    close();
}

void SdlAudio::close() {
    finishClosing();
    for (SdlStream& stream : streams) {
        if (stream.id == 0) continue;
        SDL_CloseAudioDevice(stream.id);
        stream.id = 0;
    }
    handingOver = false;
    if (bridge != 0) {
        SDL_CloseAudioDevice(bridge);
        bridge = 0;
    }
}

void SdlAudio::callback(void* self, Uint8* out, int length) {
    auto& stream = *static_cast<SdlStream*>(self);
    SdlAudio& audio = *stream.audio;
    if (!stream.threadTold) {
        // To be raised to real time, the new stream's thread too.
        stream.threadTold = true;
        audio.callbackThread.store(currentThread(), std::memory_order_release);
    }
    const int fade = stream.fade.load(std::memory_order_acquire);
    if (audio.playing.load(std::memory_order_acquire) && fade != SdlStream::waiting && fade != SdlStream::done) {
        audio.fill(stream, out, length);
    } else {
        std::memset(out, audio.obtained.silence, static_cast<std::size_t>(length));
    }
    // When the stream got going (see rest).
    if (stream.callbacksSinceStart.load(std::memory_order_relaxed) < stream.goingCallback &&
        stream.callbacksSinceStart.fetch_add(1, std::memory_order_relaxed) == stream.goingCallback - 1) {
        stream.goingAt.store(steadyNs(), std::memory_order_release);
    }
}

void SdlAudio::begin(SdlStream& stream, std::int64_t now, int wantedFrames) {
    stream.started = true;
    const int fade = stream.fade.load(std::memory_order_relaxed);
    if (fade == SdlStream::whole || fade == SdlStream::fadingOut) {
        // Above the machine thread, which makes what this thread plays.
        const int given = sched_getscheduler(0) & ~SCHED_RESET_ON_FORK;
        policy.store(given == SCHED_FIFO || given == SCHED_RR ? given : preferRealTime(callbackPriority));
    }
    stream.clock.begin(now, wantedFrames, stream.resumeFrom);
    stream.resumeFrom = -1;
}

void SdlAudio::fill(SdlStream& stream, Uint8* out, int length) {
    const int wantedFrames = length / frameBytes;
    const std::int64_t now = steadyNs();
    if (!stream.started) begin(stream, now, wantedFrames);
    std::size_t missingCount = read(stream, wantedFrames);
    bool missing = missingCount > 0;
    const int fade = stream.fade.load(std::memory_order_acquire);
    const bool fadedOut = fade != SdlStream::whole && fadeBuffer(stream, now, wantedFrames, fade);
    encode(stream.frames.data(), wantedFrames, out);
    std::memset(out + wantedFrames * frameBytes, obtained.silence, static_cast<std::size_t>(length - wantedFrames * frameBytes));
    stream.frames.erase(stream.frames.begin(), stream.frames.begin() + wantedFrames);
    // Samples written over after they were handed over were heard wrong:
    // as short as samples not made at all.
    const std::int64_t late = ring->lateSamples();
    const auto lateNow = static_cast<std::int32_t>(late - stream.lateSeen);
    if (lateNow > 0) {
        missingCount += static_cast<std::size_t>(lateNow);
        stream.lateSeen = late;
        missing = true;
    }
    const std::int64_t next = stream.clock.inputBase() + stream.resampler->inputCount();
    const bool quiet = ring->silentFrom(next);
    // Later than its buffer while the card played: the server ran dry.
    const bool loud = !(quiet && stream.lastQuiet);
    // The stream fading in is not heard whole yet: the other one counts. Its
    // callbacks as the server starts it are no sign of the buffer being short.
    const bool counts = fade == SdlStream::whole || fade == SdlStream::fadingOut;
    const bool cameLate = stream.lateness.note(now, loud && counts) && playsSomewhere;
    stream.lastQuiet = quiet;
    if (counts) {
        if (playsSomewhere) sizes.played(loud ? static_cast<std::int64_t>(wantedFrames) * 1'000'000'000 / obtained.freq : 0, cameLate);
        account(stream, now, quiet, cameLate);
        if (missing || cameLate) underrunCount.fetch_add(1, std::memory_order_relaxed);
    }
    const bool retrim = stream.clock.steer({.wallNs = now, .frames = wantedFrames, .nextSample = next,
                                            .missing = missing, .quiet = quiet});
    if (retrim) stream.resampler->setTrim(stream.clock.trim());
    if (counts) exportFigures(stream, now, missing, static_cast<std::int32_t>(missingCount), lateNow, cameLate, quiet, wantedFrames);
    if (fadedOut) handOver(stream);
}

void SdlAudio::account(SdlStream& stream, std::int64_t now, bool quiet, bool late) {
    if (late) lateCount.fetch_add(1, std::memory_order_relaxed);
    // One change at a time, and none where the user fixed the buffer.
    if (askFrames > 0 || !playsSomewhere || framesWanted.load(std::memory_order_relaxed) != 0) return;
    // The program's thread took the buffer back at a key (the device was
    // resting, or the callback had not looked yet).
    if (sizes.listening() && stream.bufferFrames == sizes.keysFrames() && stream.bufferFrames != sizes.frames()) {
        sizes.toKeys();
    }
    const std::int64_t sinceKey = now - lastKey.load(std::memory_order_relaxed);
    const int next = bufferChange(sizes, stream.lateness, now, quiet, handoverWorks.load(std::memory_order_relaxed), sinceKey);
    if (next != 0) framesWanted.store(next + static_cast<int>(sizes.why()) * wantedWhyUnit, std::memory_order_relaxed);
    keysFramesBack.store(sizes.listening() ? sizes.keysFrames() : 0, std::memory_order_relaxed);
}

void SdlAudio::exportFigures(SdlStream& stream, std::int64_t now, bool missing, std::int32_t missingCount,
                             std::int32_t lateNow, bool cameLate, bool quiet, int wantedFrames) {
    cushionNow.store(stream.clock.cushionNs(), std::memory_order_relaxed);
    if (stream.clock.measuredRate() > 0.0) rateMeasured.store(stream.clock.measuredRate(), std::memory_order_relaxed);
    lastHandover.store(now, std::memory_order_relaxed);
    if (observer) {
        const std::int64_t end = stream.clock.inputBase() + stream.resampler->inputCount();
        observer->handedOver(AudioHandover{end, now, missing, missingCount, lateNow, ring->end(), stream.clock.cushionNs(),
                                           cameLate, quiet, wantedFrames});
    }
}

std::size_t SdlAudio::read(SdlStream& stream, int wantedFrames) {
    // The card samples of at least `wantedFrames` frames, at the clock's
    // trim; how many of them were not made yet.
    const double framesToInput = pc::outputRate / obtained.freq;
    std::size_t missingCount = 0;
    while (static_cast<int>(stream.frames.size()) < wantedFrames) {
        const double stillWanted =
            (wantedFrames - static_cast<int>(stream.frames.size())) * framesToInput * (1.0 + stream.clock.trim());
        const auto count = std::min<std::size_t>(static_cast<std::size_t>(std::ceil(stillWanted)) + 1, maxInput);
        const std::int64_t next = stream.clock.inputBase() + stream.resampler->inputCount();
        missingCount += ring->read(next, count, stream.input.data());
        stream.resampler->convert(stream.input.data(), count, stream.frames);
    }
    return missingCount;
}

void SdlAudio::encode(const float* values, int count, Uint8* out) const {
    const int channels = obtained.channels;
    for (int i = 0; i < count; ++i) {
        const float value = values[i];
        for (int c = 0; c < channels; ++c) {
            switch (obtained.format) {
            case AUDIO_F32SYS: std::memcpy(out, &value, 4); out += 4; break;
            case AUDIO_S32SYS: {
                const auto v = static_cast<std::int32_t>(value * 2147483392.0f);
                std::memcpy(out, &v, 4);
                out += 4;
                break;
            }
            case AUDIO_U8: *out++ = static_cast<std::uint8_t>(std::lround(value * 127.0f + 128.0f)); break;
            default: {
                const auto v = static_cast<std::int16_t>(std::lround(value * 32767.0f));
                std::memcpy(out, &v, 2);
                out += 2;
                break;
            }
            }
        }
    }
}

}  // namespace host
