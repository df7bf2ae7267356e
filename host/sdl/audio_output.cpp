#include "host/sdl/audio_output.h"

#include <dlfcn.h>
#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "host/sdl/real_time_link.h"
#include "host/sdl/thread_priority.h"
#include "pc/machine.h"

namespace host {
namespace {

constexpr int wantedRate = 48000;
constexpr int bufferFrames = 128;
// The card's samples are written ahead of time; what the program does to
// the card is written over them when it does it, within a millisecond of
// the tick or key that made it act (the machine thread serves its host at
// least that often while the program works).
constexpr std::int64_t cardDelayNs = 1'500'000;
// Longest input one callback can ask for: SDL buffers are far shorter.
constexpr std::size_t maxInput = 1 << 14;
constexpr double lagWindowSeconds = 0.1;
// What is left of the lag is taken up over about this long, the pitch
// moving by three per cent at most (half a semitone).
constexpr double lagSeconds = 0.5;
// The cushion beyond the delay: a step at each shortfall, shrinking again
// after a clean stretch, so a quiet machine keeps the latency low and a
// busy one stops clicking.
constexpr std::int64_t cushionStepNs = 500'000;
constexpr std::int64_t maxCushionNs = 8'000'000;
// Never less: a wake-up of the machine thread on a loaded machine.
constexpr std::int64_t minCushionNs = 500'000;
constexpr double cleanSecondsToShrink = 10.0;
constexpr std::int64_t cushionSettleNs = 100'000'000;
constexpr double maxCorrection = 0.03;
// Further behind than this the callback jumps to where it should be; while
// the card is silent, from this far either way.
constexpr double behindJumpSeconds = 0.012;
constexpr double quietJumpSeconds = 0.0005;
// Every callback this far behind for this long: the device lost time (a
// stalled server), which the pitch would take a quarter of a second or
// more to make up, every sound late meanwhile. Skipped at once instead;
// a server that catches up by itself (a burst of callbacks) is not
// behind that long.
constexpr double stayedBehindSeconds = 0.0015;
constexpr std::int64_t stayedBehindForNs = 20'000'000;
constexpr std::int64_t catchUpNs = 300'000'000;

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

// A stream whose second buffer comes later than this after its start has a
// server that keeps silence queued, which a new stream cannot cut into
// (PulseAudio's null sink: up to two seconds while no stream plays). The
// sound that wakes a closed device there would be as late.
constexpr std::int64_t slowStartNs = 30'000'000;
}  // namespace

bool SdlAudio::open(CardSampleRing& cardRing, std::string& problem) {
    silenceAlsaReports();
    // SDL's audio thread asks for real-time scheduling where the system
    // grants it (directly or through RealtimeKit), not just a better nice value.
    SDL_SetHint(SDL_HINT_THREAD_FORCE_REALTIME_TIME_CRITICAL, "1");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        problem = SDL_GetError();
        return false;
    }
    ring = &cardRing;
    delay = cardDelayNs;
    SDL_AudioSpec wanted{};
    wanted.freq = wantedRate;
    wanted.samples = bufferFrames;
    // SDL's dummy and disk drivers sleep whole milliseconds a buffer and
    // play nothing: 256 frames at 51200 Hz are 5 ms, few wake-ups.
    const char* driver = SDL_GetCurrentAudioDriver();
    if (driver != nullptr && (std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "disk") == 0)) {
        wanted.samples = 256;
        wanted.freq = 256 * 200;
    }
    wanted.format = AUDIO_S16SYS;
    wanted.channels = 1;
    wanted.callback = &SdlAudio::callback;
    wanted.userdata = this;
    // Whatever the device plays natively, buffer size included, so SDL puts
    // no converter or queue of its own (with its own buffering) in between.
    allowed = SDL_AUDIO_ALLOW_ANY_CHANGE;
    device = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, allowed);
    if (device != 0 && !written(obtained.format)) {
        SDL_CloseAudioDevice(device);
        allowed = SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE | SDL_AUDIO_ALLOW_SAMPLES_CHANGE;
        device = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, allowed);
    }
    asked = wanted;
    if (device == 0) {
        problem = SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    frameBytes = SDL_AUDIO_BITSIZE(obtained.format) / 8 * obtained.channels;
    resampler = std::make_unique<CardResampler>(pc::outputRate, obtained.freq);
    // Room for one buffer's frames and the few an input sample may add.
    frames.reserve(std::max<std::size_t>(obtained.samples, 8192) * 2 + 64);
    input.assign(maxInput, 128);
    // Silence until `start`: how soon the stream got going shows how the
    // server starts a new one.
    startedAt = steadyNs();
    callbacksSinceStart.store(0, std::memory_order_relaxed);
    SDL_PauseAudioDevice(device, 0);
    return true;
}

void SdlAudio::start(std::int64_t originNs) {
    if (device == 0) return;
    origin = originNs;
    openedAt = originNs;
    playing.store(true, std::memory_order_release);
}

void SdlAudio::rest() {
    if (device == 0 || !mayRest) return;
    // The device's last start (the first open or a wake) was late: the
    // device stays open from now on.
    const std::int64_t second = secondCallbackAt.load(std::memory_order_acquire);
    if (second == 0 || second - startedAt > slowStartNs) {
        mayRest = false;
        return;
    }
    SDL_CloseAudioDevice(device);
    device = 0;
    asleep = true;
}

void SdlAudio::wake(std::int64_t soundFrom) {
    if (!asleep) return;
    const std::int64_t begin = steadyNs();
    SDL_AudioSpec again{};
    // SDL's new threads take the caller's policy; they start as at the first open.
    int policyWas = 0;
    sched_param paramWas{};
    pthread_getschedparam(pthread_self(), &policyWas, &paramWas);
    const sched_param normal{};
    if (policyWas != SCHED_OTHER) pthread_setschedparam(pthread_self(), SCHED_OTHER, &normal);
    device = SDL_OpenAudioDevice(nullptr, 0, &asked, &again, allowed);
    if (policyWas != SCHED_OTHER) pthread_setschedparam(pthread_self(), policyWas, &paramWas);
    // The same device gives the same format; one that changed meanwhile is
    // left closed rather than played wrong.
    if (device != 0 && (again.freq != obtained.freq || again.format != obtained.format ||
                        again.channels != obtained.channels || again.samples > obtained.samples * 4)) {
        SDL_CloseAudioDevice(device);
        device = 0;
    }
    // A device that cannot come back stays closed: the run goes on silent.
    asleep = false;
    if (device == 0) return;
    obtained.samples = again.samples;
    resetCallbackState();
    resumeFrom = soundFrom;
    openedAt = steadyNs();
    wakeCost = openedAt - begin;
    startedAt = openedAt;
    callbacksSinceStart.store(0, std::memory_order_relaxed);
    secondCallbackAt.store(0, std::memory_order_relaxed);
    SDL_PauseAudioDevice(device, 0);
}

void SdlAudio::resetCallbackState() {
    // The callback is not running: the device is closed or not started.
    resampler = std::make_unique<CardResampler>(pc::outputRate, obtained.freq);
    started = false;
    frames.clear();
    windowLowest = 1e300;
    windowFrames = 0;
    lagHeld = 0.0;
    behindSince = 0;
    rateMarks = 0;
    framesHanded = 0;
    trim = 0.0;
    lastHandover.store(0, std::memory_order_relaxed);
}

SdlAudio::~SdlAudio() {
    close();
}

void SdlAudio::close() {
    if (device != 0) {
        SDL_CloseAudioDevice(device);
        device = 0;
    }
}

void SdlAudio::callback(void* self, Uint8* out, int length) {
    auto* audio = static_cast<SdlAudio*>(self);
    if (audio->playing.load(std::memory_order_acquire)) {
        audio->fill(out, length);
    } else {
        std::memset(out, audio->obtained.silence, static_cast<std::size_t>(length));
    }
    // When the stream got going (see rest).
    if (audio->callbacksSinceStart.load(std::memory_order_relaxed) < 2 &&
        audio->callbacksSinceStart.fetch_add(1, std::memory_order_relaxed) == 1) {
        audio->secondCallbackAt.store(steadyNs(), std::memory_order_release);
    }
}

void SdlAudio::fill(Uint8* out, int length) {
    const int wantedFrames = length / frameBytes;
    const std::int64_t now = steadyNs();
    const double framesToInput = pc::outputRate / obtained.freq;
    if (!started) {
        started = true;
        // Above the machine thread, which makes what this thread plays.
        const int given = sched_getscheduler(0);
        policy.store(given == SCHED_FIFO || given == SCHED_RR ? given : preferRealTime(callbackPriority));
        // The first buffer ends at the sample of machine time now - delay - cushion.
        const double aim = static_cast<double>(now - origin - delay - cushion) / pc::outputSampleNs;
        inputBase = static_cast<std::int64_t>(std::floor(aim - wantedFrames * framesToInput));
        if (resumeFrom >= 0 && resumeFrom < inputBase) {
            inputBase = resumeFrom;
            catchingUp = true;
        }
        resumeFrom = -1;
    }

    bool missing = false;
    std::size_t missingCount = 0;
    while (static_cast<int>(frames.size()) < wantedFrames) {
        const double stillWanted = (wantedFrames - static_cast<int>(frames.size())) * framesToInput * (1.0 + trim);
        const auto count = std::min<std::size_t>(static_cast<std::size_t>(std::ceil(stillWanted)) + 1, maxInput);
        const std::int64_t next = inputBase + resampler->inputCount();
        const std::size_t notMade = ring->read(next, count, input.data());
        missingCount += notMade;
        missing = notMade > 0 || missing;
        resampler->convert(input.data(), count, frames);
    }
    encode(frames.data(), wantedFrames, out);
    std::memset(out + wantedFrames * frameBytes, obtained.silence, static_cast<std::size_t>(length - wantedFrames * frameBytes));
    frames.erase(frames.begin(), frames.begin() + wantedFrames);
    const std::int64_t framesBefore = framesHanded;
    framesHanded += wantedFrames;
    // Samples written over after they were handed over were heard wrong:
    // as short as samples not made at all.
    const std::int64_t late = ring->lateSamples();
    const auto lateNow = static_cast<std::int32_t>(late - lateSeen);
    if (lateNow > 0) {
        missingCount += static_cast<std::size_t>(lateNow);
        lateSeen = late;
        missing = true;
    }
    if (missing) underrunCount.fetch_add(1, std::memory_order_relaxed);

    steer(now, framesBefore, missing);

    lastHandover.store(now, std::memory_order_relaxed);
    const std::size_t logged = handoverCount.load(std::memory_order_relaxed);
    if (logged < handoverLog.size()) {
        handoverLog[logged] = AudioHandover{inputBase + resampler->inputCount(), now, missing,
                                            static_cast<std::int32_t>(missingCount), lateNow, ring->end(), cushion};
        handoverCount.store(logged + 1, std::memory_order_release);
    }
}

void SdlAudio::steer(std::int64_t now, std::int64_t framesBefore, bool missing) {
    // A callback that found samples missing moves the aim back by a step
    // (the device asks in bursts that the machine thread cannot be ahead
    // of); a long clean run of sound takes a half step off again. Silence
    // of an idle card cannot come short, so it proves nothing: a pause
    // keeps the cushion the play before it needed.
    const std::int64_t handed = framesHanded - framesBefore;
    const std::int64_t next = inputBase + resampler->inputCount();
    const bool quiet = ring->silentFrom(next);
    // One step a shortfall, not one a callback: the aim moves back slowly
    // (by the pitch's three per cent), so the next callbacks may still
    // come short of the same one.
    if (missing && now - lastCushionStep >= cushionSettleNs) {
        cushion = std::min(cushion + cushionStepNs, maxCushionNs);
        cleanFrames = 0;
        lastCushionStep = now;
    } else if (missing) {
        cleanFrames = 0;
    } else if (!quiet && (cleanFrames += handed) >= obtained.freq * cleanSecondsToShrink) {
        cushion = std::max<std::int64_t>(cushion - cushionStepNs / 2, minCushionNs);
        cleanFrames = 0;
    }
    cushionNow.store(cushion, std::memory_order_relaxed);

    // How far the samples handed over lag behind the ones of machine time
    // now - delay - cushion. Callbacks come with jitter; the smallest lag
    // of each window is what must not go below zero, so that is what is
    // held at zero.
    const double aim = static_cast<double>(now - origin - delay - cushion) / pc::outputSampleNs;
    const double lag = aim - static_cast<double>(next);
    // Far behind (the device stalled, then asks in a rush; catching up by
    // the pitch would keep every sound late for a second or more), or ahead
    // of the machine by a whole delay (every sample read would be missing):
    // to the aim at once.
    // Behind on purpose after a wake: the sound plays on and the aim is
    // taken at its end, in silence, or after a drum's length when the
    // sounds go on (then as after any stall).
    if (catchingUp && quiet) {
        catchingUp = false;
        jump(lag);
        return;
    }
    if (catchingUp && now - openedAt < catchUpNs) return;
    catchingUp = false;
    if (lag > behindJumpSeconds * pc::outputRate || lag < -static_cast<double>(delay) / pc::outputSampleNs) {
        jump(lag);
        return;
    }
    if (lag > stayedBehindSeconds * pc::outputRate) {
        if (behindSince == 0) {
            behindSince = now;
            behindLowest = lag;
        }
        behindLowest = std::min(behindLowest, lag);
        if (now - behindSince >= stayedBehindForNs) {
            jump(behindLowest);
            return;
        }
    } else {
        behindSince = 0;
    }
    windowLowest = std::min(windowLowest, lag);
    windowFrames += handed;
    if (windowFrames >= obtained.freq * lagWindowSeconds) {
        lagHeld = windowLowest;
        windowLowest = 1e300;
        windowFrames = 0;
        // While the card is silent a jump is not heard: the aim is taken at once.
        if (std::abs(lagHeld) > quietJumpSeconds * pc::outputRate && quiet) jump(lagHeld);
    }

    // The device's own rate against the wall clock over the last seconds
    // (leaving out the first half second, when the callbacks come in a
    // burst that fills the server's buffer).
    if (now - openedAt >= 500'000'000 && (rateMarks == 0 || now - markWall[(rateMarks - 1) % rateMarkCount] >= 500'000'000)) {
        markWall[rateMarks % rateMarkCount] = now;
        markFrames[rateMarks % rateMarkCount] = framesHanded;
        ++rateMarks;
    }
    double rate = obtained.freq;
    if (rateMarks >= 3) {
        const std::size_t oldest = rateMarks > rateMarkCount ? rateMarks % rateMarkCount : 0;
        const std::size_t newest = (rateMarks - 1) % rateMarkCount;
        const double seconds = static_cast<double>(markWall[newest] - markWall[oldest]) / 1e9;
        const double measured = static_cast<double>(markFrames[newest] - markFrames[oldest]) / seconds;
        // SDL's dummy driver runs some per cent slow.
        rate = std::clamp(measured, obtained.freq * 0.9, obtained.freq * 1.1);
        rateMeasured.store(rate, std::memory_order_relaxed);
    }
    // A proportional hold of what lag is left, on top of the measured rate.
    const double correction =
        std::clamp(2.0 * lagHeld / (pc::outputRate * lagSeconds), -maxCorrection, maxCorrection);
    trim = obtained.freq / rate * (1.0 + correction) - 1.0;
    resampler->setTrim(trim);
}

void SdlAudio::jump(double lag) {
    inputBase += static_cast<std::int64_t>(std::llround(lag));
    behindSince = 0;
    lagHeld = 0.0;
    windowLowest = 1e300;
    windowFrames = 0;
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

std::int64_t SdlAudio::bufferNs() const {
    return obtained.freq > 0 ? static_cast<std::int64_t>(obtained.samples) * 1'000'000'000 / obtained.freq : 0;
}

void SdlAudio::keepHandovers(std::size_t capacity) {
    // Made outside the lock: the device plays on meanwhile (its start is timed).
    std::vector<AudioHandover> log(capacity);
    if (device != 0) SDL_LockAudioDevice(device);
    handoverLog.swap(log);
    handoverCount.store(0);
    if (device != 0) SDL_UnlockAudioDevice(device);
}

std::vector<AudioHandover> SdlAudio::handovers() const {
    const std::size_t count = handoverCount.load(std::memory_order_acquire);
    return std::vector<AudioHandover>(handoverLog.begin(), handoverLog.begin() + static_cast<std::ptrdiff_t>(count));
}

}  // namespace host
