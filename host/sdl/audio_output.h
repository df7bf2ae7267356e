// The sound device. Its callback takes the card's samples of the machine
// time it is playing from a CardSampleRing, resamples them to the device's
// rate and writes them in the device's format. Which samples those are, and
// how fast they are read, its DeviceClock says.
//
// A sample the machine has not made in time is played as silence, it alone.
//
// The callback allocates nothing and takes no lock.
#pragma once

#include <SDL.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "host/realtime/card_resampler.h"
#include "host/sdl/card_sample_ring.h"
#include "host/sdl/device/device_buffer.h"
#include "host/sdl/device/server_variable.h"
#include "host/sdl/device/thread_priority.h"
#include "host/sdl/device_clock.h"
#include "host/sdl/window_observer.h"

namespace host {

struct SdlAudio;

// One stream on the device and its callback's state. While the buffer
// changes two play at once for a moment: the new one, opened beside the
// old, fades in as the old one fades out, so that the sink never goes
// silent where the card sounds.
struct SdlStream {
    enum Fade : int { waiting, fadingIn, whole, fadingOut, done };
    SdlAudio* audio = nullptr;
    SDL_AudioDeviceID id = 0;
    int bufferFrames = 0;
    // From handing a frame over to hearing it, as the server keeps it.
    std::int64_t latencyNs = 0;
    std::unique_ptr<CardResampler> resampler;
    DeviceClock clock;
    bool started = false;
    bool threadTold = false;
    // After a wake: the first card sample to play.
    std::int64_t resumeFrom = -1;
    std::vector<float> frames;            // made but not handed over yet
    std::vector<std::uint8_t> input;      // one callback's card samples
    std::int64_t lateSeen = 0;            // the ring's late samples already counted
    LateCallbacks lateness;
    bool lastQuiet = true;
    // Callbacks since the last unpausing (counted to the one that shows
    // the stream plays), and when that one came.
    int goingCallback = 2;  // set before unpausing
    std::atomic<int> callbacksSinceStart{2};
    std::atomic<std::int64_t> goingAt{0};
    std::atomic<int> fade{whole};
};


struct SdlAudio {
    // False when there is no device: `problem` says why and the run goes on silent.
    // The callback will read `ring`.
    bool open(CardSampleRing& ring, std::string& problem);
    // Starts the device; `originNs` is the monotonic clock at machine time 0.
    void start(std::int64_t originNs);
    ~SdlAudio();
    void close();

    // Closes the device while the card is idle (SDL's thread and the server
    // would otherwise keep waking to play silence); `wake` opens it again,
    // its first buffer starting at card sample `soundFrom` so that the sound
    // that woke it is heard whole, a little late, until the next silence.
    // Where a stream opened on a closed device started late (the first open
    // shows it, and every wake again) the sound would be as late: a second
    // device plays silence at a long idle buffer instead, a stream the server
    // keeps going, so that the one the wake opens starts at once; closing is
    // tried again some idle stretches later.
    void rest();
    void wake(std::int64_t soundFrom);
    // Closes the silent stream once the one opened after it runs, and
    // takes a change of buffer on to its end (closing the old stream off
    // this thread: SDL's close waits two of its buffers, up to 170 ms, for
    // the stream to drain, and the card's sound must be written on meanwhile).
    void settle();
    bool resting() const { return asleep || idling; }
    // Callbacks came late again and again: a larger buffer. On time for
    // long at a grown buffer: half of it. The new stream is opened beside
    // the playing one and takes over from it with a short crossfade. Where
    // the device can't play two streams at once, it is opened again
    // instead, going on from where it stopped, at the next silence (growing:
    // or two seconds on). A line on stderr says each change.
    bool wantsOtherBuffer() const { return framesWanted.load(std::memory_order_relaxed) != 0 && !handingOver; }
    void changeBuffer();
    // A key reached the program at `steadyNowNs`. Once none has come for a
    // while as the card sounds, the buffer goes to a listening size; this
    // one takes it back to the keys' size at once (where a reopening is
    // heard, at the next silence).
    void keyCame(std::int64_t steadyNowNs);
    bool handingOverNow() const { return handingOver; }
    // The callback's thread to real time once it runs (again after a
    // reopening): the first time, what it was given. Never on the callback.
    bool raiseCallbackThread(Priority& given);
    // How long the last wake took to open the device.
    std::int64_t wakeNs() const { return wakeCost; }

    bool isOpen() const { return device() != 0 || asleep || idling; }
    int deviceRate() const { return obtained.freq; }
    int deviceBufferFrames() const { return playFrames; }
    const std::string& driver() const { return driverName; }
    // Whether the callback's thread was expected to run in real time when the buffer was chosen.
    bool realTimeExpected() const { return realTimeOffered; }
    // Samples missing or late, and callbacks later than their buffer while the card played.
    std::int64_t underruns() const { return underrunCount.load(); }
    std::int64_t lateCallbacks() const { return lateCount.load(); }
    int timesGrown() const { return grown; }
    int timesHalved() const { return halvedCount; }
    std::int64_t delayNs() const { return cardDelay; }
    // What the callback keeps beyond the delay, grown by shortfalls.
    std::int64_t cushionNs() const { return cushionNow.load(std::memory_order_relaxed); }
    // The monotonic clock at the device's last callback (0 before the first).
    std::int64_t lastHandoverNs() const { return lastHandover.load(std::memory_order_relaxed); }
    // The scheduling policy of the thread that runs the callback (SCHED_*), -1 before it ran.
    int callbackPolicy() const { return policy.load(); }
    // The device's rate as measured against the wall clock.
    double measuredRate() const { return rateMeasured.load(); }

    // Tests and benchmarks: the change the callbacks ask for when their
    // figures call for one, asked for them (none where the user fixed the buffer).
    void askBuffer(int frames, BufferWhy why = BufferWhy::none) {
        if (askFrames == 0) framesWanted.store(frames + static_cast<int>(why) * wantedWhyUnit, std::memory_order_relaxed);
    }

    // Benchmarks only, before `open`: sees every callback's handover.
    WindowObserver* observer = nullptr;
    // Benchmarks only, before `open`: the buffer to play with, kept as it
    // is (0: chosen by the server, and grown).
    int askFrames = 0;

private:
    static void callback(void* self, Uint8* stream, int length);
    static void silence(void* self, Uint8* stream, int length);
    SDL_AudioDeviceID& device() { return streams[current].id; }
    SDL_AudioDeviceID device() const { return streams[current].id; }
    // Opens the silent stream kept while the device is closed and opened again.
    void openBridge();
    // Until the stream closed off this thread has: before SDL's audio is
    // touched again.
    void finishClosing();
    void closeOffThread(SDL_AudioDeviceID id);
    SDL_AudioDeviceID openWithoutPolicy(const SDL_AudioSpec& wanted, SDL_AudioSpec& got) const;
    void fill(SdlStream& stream, Uint8* out, int length);
    void begin(SdlStream& stream, std::int64_t now, int wantedFrames);
    // The stream that plays alone, or the one fading out: its callbacks are
    // the device's figures, and say when the buffer should change.
    void account(SdlStream& stream, std::int64_t now, bool quiet, bool late);
    void exportFigures(SdlStream& stream, std::int64_t now, bool missing, std::int32_t missingCount, std::int32_t lateNow,
                       bool late, bool quiet, int wantedFrames);
    // The crossfade's gains on what the stream hands over; true when the
    // stream fading out is silent after this buffer.
    bool fadeBuffer(SdlStream& stream, std::int64_t now, int wantedFrames, int fade);
    void handOver(SdlStream& stream);
    std::size_t read(SdlStream& stream, int wantedFrames);
    void encode(const float* frames, int count, Uint8* out) const;
    // A stream's callback state for a device just opened at `frames`.
    void prepare(SdlStream& stream, int frames, int serverMs, std::int64_t openedNs);
    void chooseBuffer(SDL_AudioSpec& wanted);
    // What PulseAudio is to keep queued for the next stream opened at
    // `frames`, in ms (0: one buffer).
    int askServerLatency(int frames) const;
    // The next stream opened is one for listening (the server keeps more).
    bool listeningStream = false;
    // The device opened again at `frames` a buffer, the stream started;
    // false (and closed) when it would play another format.
    bool reopen(int frames, std::int64_t soundFrom);
    // The stream at `frames` opened beside the playing one; false where the
    // device would not open twice.
    bool beginHandover(int frames);
    void stepHandover();
    void endHandover();
    void abandonHandover();
    // The buffer played with is now `frames`, for `why` (none: larger or smaller).
    void changedTo(int frames, BufferWhy why);
    // Whether the last stream opened on a closed device started late: the
    // idle stretches to wait before trying to close it again.
    void judgeClosedStart();

    SdlStream streams[2];
    int current = 0;               // the stream that plays, or fades out
    bool handingOver = false;
    std::int64_t handoverBegan = 0;
    SDL_AudioDeviceID bridge = 0;  // silence at the idle buffer
    std::thread closing;           // closes a stream no longer wanted
    SDL_AudioSpec obtained{};
    SDL_AudioSpec asked{};
    int allowed = 0;
    std::string driverName;
    bool realTimeOffered = false;
    bool playsSomewhere = true;  // not SDL's dummy or disk driver
    int playFrames = 0;      // the buffer played with (the idle one aside)
    int grown = 0;
    int halvedCount = 0;
    // "0": libpulse's own request; PipeWire's default quantum.
    ServerVariable pulseLatency{"PULSE_LATENCY_MSEC", "0"};
    ServerVariable pipewireQuantum{"PIPEWIRE_LATENCY", "1024/48000"};
    bool asleep = false;
    bool idling = false;     // closed, the bridge playing
    bool fromClosed = true;  // the stream playing was opened on a closed device
    int closeWait = 0;       // idle stretches at the idle buffer before closing is tried again
    int restsWaited = 0;
    pid_t raisedThread = 0;
    bool raisedOnce = false;
    std::int64_t startedAt = 0;  // when the device was last unpaused
    std::int64_t wakeCost = 0;
    std::int64_t origin = 0;
    std::int64_t cardDelay = 0;
    int frameBytes = 2;
    CardSampleRing* ring = nullptr;

    BufferSizes sizes;  // across streams; the callback's while one plays
    std::atomic<std::int64_t> underrunCount{0};
    std::atomic<std::int64_t> lateCount{0};
    // The size the callback asks the buffer to change to (0: none), and
    // why, as frames + why * wantedWhyUnit.
    std::atomic<int> framesWanted{0};
    static constexpr int wantedWhyUnit = 1 << 16;
    BufferWhy handoverWhy = BufferWhy::none;
    // When the program last read a key; while the buffer is at the
    // listening size, the keys' size to go back to (else 0).
    std::atomic<std::int64_t> lastKey{0};
    std::atomic<int> keysFramesBack{0};
    // False once the device would not open a second stream.
    std::atomic<bool> handoverWorks{true};
    // Where the crossfade starts, in the wall time the sink plays at (0: not yet).
    std::atomic<std::int64_t> fadeFrom{0};
    std::int64_t fadeLength = 0;  // set before the new stream plays
    std::atomic<pid_t> callbackThread{0};
    std::atomic<std::int64_t> lastHandover{0};
    std::atomic<int> policy{-1};
    std::atomic<double> rateMeasured{0.0};
    std::atomic<std::int64_t> cushionNow{0};
    // Silence until `start`.
    std::atomic<bool> playing{false};
};

}  // namespace host
