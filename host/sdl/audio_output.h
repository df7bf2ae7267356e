// The sound device: the card's 8-bit mono output at its own rate, converted
// by SDL's audio stream to the device's rate and format, handed to the
// device's callback through a small single-producer ring.
//
// The ring is kept just deep enough that the callback always finds one
// device buffer waiting (plus a margin for the main thread's own hiccups).
// The machine follows the wall clock and the device follows its own crystal,
// so the depth drifts; a frame is dropped or repeated now and then to hold it.
#pragma once

#include <SDL.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace host {

struct AudioHandover {
    std::int64_t endFrame;  // ring frames taken by the device up to this callback
    std::int64_t wallNs;    // when the callback ran
    bool underrun;          // it found less than a whole buffer waiting
};

struct SdlAudio {
    // False when there is no device: `problem` says why and the run goes on silent.
    bool open(std::string& problem);
    ~SdlAudio();
    void close();

    // The card's samples made since the last push, at machine::outputRate.
    void push(const std::vector<std::uint8_t>& samples, std::int64_t wallNs);

    // Benchmarks: note card sample `sample` (not pushed yet); once pushed, its
    // ring frame is found in markedFrames() at the index this returned.
    std::size_t markSample(std::int64_t sample);
    const std::vector<std::int64_t>& markedFrames() const { return marked; }

    bool isOpen() const { return device != 0; }
    int deviceRate() const { return obtained.freq; }
    int deviceBufferFrames() const { return obtained.samples; }
    std::int64_t underruns() const { return underrunCount.load(); }

    // Benchmarks only: every callback's handover, kept in a list made here.
    void keepHandovers(std::size_t capacity);
    std::vector<AudioHandover> handovers() const;

    // The wall clock the handovers are measured on.
    std::int64_t (*wallClock)() = nullptr;

private:
    static void callback(void* self, Uint8* stream, int length);
    void fill(Uint8* stream, int length);
    void write(const std::uint8_t* bytes, std::size_t count);
    void regulate();

    SDL_AudioDeviceID device = 0;
    SDL_AudioSpec obtained{};
    SDL_AudioStream* stream = nullptr;
    int frameBytes = 2;

    std::vector<std::uint8_t> ring;
    std::atomic<std::uint64_t> writtenBytes{0};
    std::atomic<std::uint64_t> readBytes{0};
    std::atomic<bool> primed{false};
    std::atomic<std::int64_t> lowestFill{INT64_MAX};
    std::atomic<std::int64_t> underrunCount{0};
    std::int64_t targetFrames = 0;

    std::vector<std::uint8_t> converted;
    std::vector<std::uint8_t> lastFrame;
    std::int64_t samplesIn = 0;
    std::int64_t adjustFrames = 0;     // > 0: frames to drop, < 0: frames to repeat
    std::int64_t nextRegulation = 0;

    double framesPerSample = 1.0;
    double streamDelayFrames = 0.0;    // the resampler holds a little back
    std::vector<std::int64_t> marked;
    std::vector<std::pair<std::int64_t, std::size_t>> pendingMarks;

    std::vector<AudioHandover> handoverLog;
    std::atomic<std::size_t> handoverCount{0};
};

}  // namespace host
