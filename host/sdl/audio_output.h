// The sound device: the card's 8-bit mono output at its own rate, resampled
// to the device's rate and written in its format, handed to the device's
// callback through a small single-producer ring.
//
// The ring is kept just deep enough that the callback always finds one
// device buffer waiting (plus a margin for the main thread's own hiccups).
// The machine follows the wall clock and the device follows its own crystal,
// so the depth drifts; the resampling ratio is trimmed to hold it.
#pragma once

#include <SDL.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host/common/card_resampler.h"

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

    // The cushion now kept beyond one device buffer.
    double margin() const { return marginSeconds; }
    // The monotonic clock at the device's last callback (0 before the first).
    std::int64_t lastHandoverNs() const { return lastHandover.load(std::memory_order_relaxed); }
    std::int64_t bufferNs() const;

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
    void encode(const std::vector<float>& frames);

    SDL_AudioDeviceID device = 0;
    SDL_AudioSpec obtained{};
    std::unique_ptr<CardResampler> resampler;
    int frameBytes = 2;

    std::vector<std::uint8_t> ring;
    std::atomic<std::uint64_t> writtenBytes{0};
    std::atomic<std::uint64_t> readBytes{0};
    std::atomic<bool> primed{false};
    std::atomic<std::int64_t> lowestFill{INT64_MAX};
    std::atomic<std::int64_t> underrunCount{0};
    std::atomic<std::int64_t> lastHandover{0};
    std::atomic<std::int64_t> targetFrames{0};
    double marginSeconds = 0.0;
    double cleanSeconds = 0.0;
    std::int64_t underrunsSeen = 0;

    std::vector<float> resampled;
    std::vector<std::uint8_t> encoded;
    double trimIntegral = 0.0;
    std::int64_t nextRegulation = 0;

    std::vector<std::int64_t> marked;
    std::vector<std::pair<std::int64_t, std::size_t>> pendingMarks;

    std::vector<AudioHandover> handoverLog;
    std::atomic<std::size_t> handoverCount{0};
};

}  // namespace host
