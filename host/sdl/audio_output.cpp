#include "host/sdl/audio_output.h"

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "machine/machine.h"

namespace host {
namespace {

constexpr int wantedRate = 48000;
constexpr int bufferFrames = 256;
constexpr std::size_t ringBytes = 1 << 20;  // over a second in any format
constexpr double regulationSeconds = 0.25;
// Gains for a critically damped hold with a time constant of about a second.
constexpr double proportionalGain = 2.0;
constexpr double integralGain = proportionalGain * proportionalGain / 4.0;
// The cushion beyond one device buffer: it grows by a step at each
// underrun and shrinks slowly again while the sound runs clean, so a quiet
// machine keeps the latency low and a busy one stops clicking.
constexpr double lowestMargin = 0.0015;   // seconds
constexpr double highestMargin = 0.006;
constexpr double marginStep = 0.0005;
constexpr double cleanSecondsToShrink = 10.0;
constexpr double maxTrim = 0.05;             // SDL's dummy driver runs some 2% slow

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

}  // namespace

bool SdlAudio::open(std::string& problem) {
    silenceAlsaReports();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        problem = SDL_GetError();
        return false;
    }
    SDL_AudioSpec wanted{};
    wanted.freq = wantedRate;
    // SDL's dummy and disk drivers pace each buffer by whole milliseconds;
    // 256 frames at 51200 Hz are exactly 5 ms, so they keep real time.
    const char* driver = SDL_GetCurrentAudioDriver();
    if (driver != nullptr && (std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "disk") == 0)) {
        wanted.freq = bufferFrames * 200;
    }
    wanted.format = AUDIO_S16SYS;
    wanted.channels = 1;
    wanted.samples = bufferFrames;
    wanted.callback = &SdlAudio::callback;
    wanted.userdata = this;
    // Whatever the device plays natively, so SDL puts no converter of its
    // own (with its own buffering) between the callback and the device.
    device = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, SDL_AUDIO_ALLOW_ANY_CHANGE & ~SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
    if (device != 0 && !written(obtained.format)) {
        SDL_CloseAudioDevice(device);
        device = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained,
                                     SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE);
    }
    if (device == 0) {
        problem = SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    frameBytes = SDL_AUDIO_BITSIZE(obtained.format) / 8 * obtained.channels;
    resampler = std::make_unique<CardResampler>(machine::outputRate, obtained.freq);
    ring.assign(ringBytes, obtained.silence);
    // One device buffer must be waiting at every callback, and a little more
    // covers a main thread that is a millisecond or so late with the next push.
    marginSeconds = lowestMargin;
    targetFrames.store(obtained.samples + static_cast<std::int64_t>(obtained.freq * marginSeconds));
    SDL_PauseAudioDevice(device, 0);
    return true;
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
    static_cast<SdlAudio*>(self)->fill(out, length);
}

void SdlAudio::fill(Uint8* out, int length) {
    const std::uint64_t written = writtenBytes.load(std::memory_order_acquire);
    std::uint64_t read = readBytes.load(std::memory_order_relaxed);
    const std::uint64_t waiting = written - read;
    const auto waitingFrames = static_cast<std::int64_t>(waiting / frameBytes);

    std::size_t taken = 0;
    bool ranDry = false;
    if (!primed.load(std::memory_order_relaxed) && waitingFrames >= targetFrames.load(std::memory_order_relaxed)) {
        primed.store(true, std::memory_order_relaxed);
    }
    if (primed.load(std::memory_order_relaxed)) {
        if (waitingFrames < lowestFill.load(std::memory_order_relaxed)) {
            lowestFill.store(waitingFrames, std::memory_order_relaxed);
        }
        taken = static_cast<std::size_t>(std::min<std::uint64_t>(waiting, static_cast<std::uint64_t>(length)));
        taken -= taken % frameBytes;
        for (std::size_t i = 0; i < taken;) {
            const std::size_t at = (read + i) % ringBytes;
            const std::size_t run = std::min(taken - i, ringBytes - at);
            std::memcpy(out + i, ring.data() + at, run);
            i += run;
        }
        read += taken;
        readBytes.store(read, std::memory_order_release);
        if (taken < static_cast<std::size_t>(length)) {
            // Ran dry: start again once a full cushion is back, so the
            // next buffers are whole rather than every one of them short.
            underrunCount.fetch_add(1, std::memory_order_relaxed);
            primed.store(false, std::memory_order_relaxed);
            ranDry = true;
        }
    }
    std::memset(out + taken, obtained.silence, static_cast<std::size_t>(length) - taken);

    if (wallClock == nullptr) return;
    const std::int64_t now = wallClock();
    lastHandover.store(now, std::memory_order_relaxed);
    const std::size_t count = handoverCount.load(std::memory_order_relaxed);
    if (count < handoverLog.size()) {
        handoverLog[count] = AudioHandover{static_cast<std::int64_t>(read / frameBytes), now, ranDry};
        handoverCount.store(count + 1, std::memory_order_release);
    }
}

void SdlAudio::write(const std::uint8_t* bytes, std::size_t count) {
    std::uint64_t written = writtenBytes.load(std::memory_order_relaxed);
    const std::uint64_t read = readBytes.load(std::memory_order_acquire);
    const std::size_t room = ringBytes - static_cast<std::size_t>(written - read);
    count = std::min(count, room - room % frameBytes);
    for (std::size_t i = 0; i < count;) {
        const std::size_t at = (written + i) % ringBytes;
        const std::size_t run = std::min(count - i, ringBytes - at);
        std::memcpy(ring.data() + at, bytes + i, run);
        i += run;
    }
    writtenBytes.store(written + count, std::memory_order_release);
}

void SdlAudio::regulate() {
    // The lowest depth a callback found lately, against the depth wanted:
    // a proportional and an integral trim of the ratio, the latter taking
    // up the steady difference between the device's clock and ours.
    const std::int64_t underrunsNow = underrunCount.load(std::memory_order_relaxed);
    if (underrunsNow != underrunsSeen) {
        underrunsSeen = underrunsNow;
        marginSeconds = std::min(marginSeconds + marginStep, highestMargin);
        cleanSeconds = 0.0;
    } else if ((cleanSeconds += regulationSeconds) >= cleanSecondsToShrink) {
        marginSeconds = std::max(marginSeconds - marginStep / 2, lowestMargin);
        cleanSeconds = 0.0;
    }
    const std::int64_t target = obtained.samples + static_cast<std::int64_t>(obtained.freq * marginSeconds);
    targetFrames.store(target, std::memory_order_relaxed);

    const std::int64_t lowest = lowestFill.exchange(INT64_MAX, std::memory_order_relaxed);
    if (lowest == INT64_MAX || !resampler) return;
    const double excess = static_cast<double>(lowest - target) / obtained.freq;  // seconds
    trimIntegral = std::clamp(trimIntegral + integralGain * excess * regulationSeconds, -maxTrim, maxTrim);
    resampler->setTrim(std::clamp(trimIntegral + proportionalGain * excess, -maxTrim, maxTrim));
}

void SdlAudio::encode(const std::vector<float>& frames) {
    const int channels = obtained.channels;
    encoded.resize(frames.size() * static_cast<std::size_t>(frameBytes));
    std::uint8_t* out = encoded.data();
    for (float value : frames) {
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
    write(encoded.data(), encoded.size());
}

void SdlAudio::push(const std::vector<std::uint8_t>& samples, std::int64_t wallNs) {
    if (device == 0 || samples.empty()) return;
    if (wallNs >= nextRegulation) {
        regulate();
        nextRegulation = wallNs + static_cast<std::int64_t>(regulationSeconds * 1e9);
    }
    const std::int64_t framesBefore = resampler->outputCount();
    const auto ringFramesBefore = static_cast<std::int64_t>(writtenBytes.load(std::memory_order_relaxed) / frameBytes);
    resampled.clear();
    resampler->convert(samples.data(), samples.size(), resampled);
    encode(resampled);

    // A frame of the resampler is a frame of the ring, less any the full
    // ring refused (never in practice).
    auto it = pendingMarks.begin();
    for (; it != pendingMarks.end() && it->first + 1 < resampler->inputCount(); ++it) {
        marked[it->second] = ringFramesBefore + (resampler->frameOfSample(it->first) - framesBefore);
    }
    pendingMarks.erase(pendingMarks.begin(), it);
}

std::int64_t SdlAudio::bufferNs() const {
    return obtained.freq > 0 ? static_cast<std::int64_t>(obtained.samples) * 1'000'000'000 / obtained.freq : 0;
}

std::size_t SdlAudio::markSample(std::int64_t sample) {
    marked.push_back(-1);
    pendingMarks.emplace_back(sample, marked.size() - 1);
    return marked.size() - 1;
}

void SdlAudio::keepHandovers(std::size_t capacity) {
    if (device != 0) SDL_LockAudioDevice(device);
    handoverLog.assign(capacity, AudioHandover{});
    handoverCount.store(0);
    if (device != 0) SDL_UnlockAudioDevice(device);
}

std::vector<AudioHandover> SdlAudio::handovers() const {
    const std::size_t count = handoverCount.load(std::memory_order_acquire);
    return std::vector<AudioHandover>(handoverLog.begin(), handoverLog.begin() + static_cast<std::ptrdiff_t>(count));
}

}  // namespace host
