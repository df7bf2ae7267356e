#include "host/sdl/audio_output.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "machine/machine.h"

namespace host {
namespace {

constexpr int wantedRate = 48000;
constexpr int bufferFrames = 256;
constexpr std::size_t ringBytes = 1 << 18;  // over a second at 48 kHz stereo
constexpr int cardRate = 22222;             // SDL's stream takes whole rates

// Where a lone sample comes out of a fresh stream of the same kind, so that
// card samples can be placed on ring frames for measurements.
double measureStreamDelay(const SDL_AudioSpec& spec, double framesPerSample) {
    SDL_AudioStream* probe = SDL_NewAudioStream(AUDIO_U8, 1, cardRate, AUDIO_F32SYS, 1, spec.freq);
    if (probe == nullptr) return 0.0;
    std::vector<std::uint8_t> input(1201, 128);
    input[1000] = 255;
    SDL_AudioStreamPut(probe, input.data(), static_cast<int>(input.size()));
    std::vector<float> output(static_cast<std::size_t>(input.size() * framesPerSample) + 64);
    const int got = SDL_AudioStreamGet(probe, output.data(), static_cast<int>(output.size() * sizeof(float)));
    SDL_FreeAudioStream(probe);
    const int frames = got > 0 ? got / static_cast<int>(sizeof(float)) : 0;
    if (frames == 0) return 0.0;
    const auto peak = std::max_element(output.begin(), output.begin() + frames) - output.begin();
    const double expected = frames - (input.size() - 1000) * framesPerSample;
    return static_cast<double>(peak) - expected;
}

}  // namespace

bool SdlAudio::open(std::string& problem) {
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
    device = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained,
                                 SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE);
    if (device == 0) {
        problem = SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    stream = SDL_NewAudioStream(AUDIO_U8, 1, cardRate, obtained.format, obtained.channels, obtained.freq);
    if (stream == nullptr) {
        problem = SDL_GetError();
        close();
        return false;
    }
    frameBytes = SDL_AUDIO_BITSIZE(obtained.format) / 8 * obtained.channels;
    framesPerSample = obtained.freq / static_cast<double>(cardRate);
    streamDelayFrames = measureStreamDelay(obtained, obtained.freq / static_cast<double>(cardRate));
    ring.assign(ringBytes, obtained.silence);
    lastFrame.assign(frameBytes, obtained.silence);
    // One device buffer must be waiting at every callback, and a little more
    // covers a main thread that is a millisecond or so late with the next push.
    targetFrames = obtained.samples + obtained.freq * 15 / 10000;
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
    if (stream != nullptr) {
        SDL_FreeAudioStream(stream);
        stream = nullptr;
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
    if (!primed.load(std::memory_order_relaxed) && waitingFrames >= targetFrames) {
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

    const std::size_t count = handoverCount.load(std::memory_order_relaxed);
    if (count < handoverLog.size() && wallClock != nullptr) {
        handoverLog[count] = AudioHandover{static_cast<std::int64_t>(read / frameBytes), wallClock(), ranDry};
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
    // The lowest depth a callback found lately, against the depth wanted.
    const std::int64_t lowest = lowestFill.exchange(INT64_MAX, std::memory_order_relaxed);
    if (lowest == INT64_MAX) return;
    const std::int64_t slack = obtained.freq / 2000;  // half a millisecond either way
    if (lowest > targetFrames + slack) {
        adjustFrames = lowest - targetFrames;
    } else if (lowest < targetFrames - slack) {
        adjustFrames = lowest - targetFrames;
    } else {
        adjustFrames = 0;
    }
}

void SdlAudio::push(const std::vector<std::uint8_t>& samples, std::int64_t wallNs) {
    if (device == 0 || samples.empty()) return;
    if (wallNs >= nextRegulation) {
        regulate();
        nextRegulation = wallNs + 250'000'000;
    }
    SDL_AudioStreamPut(stream, samples.data(), static_cast<int>(samples.size()));
    samplesIn += static_cast<std::int64_t>(samples.size());
    const int available = SDL_AudioStreamAvailable(stream);
    if (available <= 0) return;
    converted.resize(static_cast<std::size_t>(available));
    const int got = SDL_AudioStreamGet(stream, converted.data(), available);
    if (got <= 0) return;
    std::size_t bytes = static_cast<std::size_t>(got);
    std::size_t start = 0;
    // At most a few frames a push, far too few to hear.
    if (adjustFrames > 0 && bytes >= static_cast<std::size_t>(frameBytes) * 2) {
        const std::int64_t drop = std::min<std::int64_t>({adjustFrames, 4, static_cast<std::int64_t>(bytes / frameBytes) - 1});
        start = static_cast<std::size_t>(drop) * frameBytes;
        adjustFrames -= drop;
    }
    write(converted.data() + start, bytes - start);
    std::memcpy(lastFrame.data(), converted.data() + bytes - frameBytes, frameBytes);
    if (adjustFrames < 0) {
        const std::int64_t repeat = std::min<std::int64_t>(-adjustFrames, 4);
        for (std::int64_t i = 0; i < repeat; ++i) write(lastFrame.data(), lastFrame.size());
        adjustFrames += repeat;
    }

    if (!pendingMarks.empty()) {
        const double framesOut = static_cast<double>(writtenBytes.load(std::memory_order_relaxed) / frameBytes);
        auto it = pendingMarks.begin();
        for (; it != pendingMarks.end() && it->first < samplesIn; ++it) {
            const double frame = framesOut - (samplesIn - it->first) * framesPerSample + streamDelayFrames;
            marked[it->second] = static_cast<std::int64_t>(std::floor(frame));
        }
        pendingMarks.erase(pendingMarks.begin(), it);
    }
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
