// How large a buffer the sound device is opened with, and when it grows.
//
// Every callback is a wake of SDL's thread and of the server, and a
// callback that comes later than its buffer lets the server play silence.
// A short buffer is quick to answer a key, a long one rides out a busy
// machine: the buffer is chosen by the server and by whether the callback's
// thread runs in real time, and grows when callbacks keep coming late;
// while no key is played it is a longer one, for listening.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>

namespace host {

// SDL's driver for the sound server that runs, where SDL_AUDIODRIVER names
// none: "pipewire" where PipeWire's socket is in XDG_RUNTIME_DIR, else ""
// (SDL's own order, PulseAudio first).
std::string serverDriver(const char* runtimeDir);

// Device frames a buffer at 48 kHz for `driver` (SDL's name), the callback
// in real time or not.
int bufferFramesFor(const std::string& driver, bool realTime);
// The buffer the user fixes through KETOBA_SOUND_FRAMES (`value`, may be
// null): a whole number of frames from 64 to 8192, else 0 (none fixed; a
// value that is set but not such a number also sets `refused`).
int framesAskedFor(const char* value, bool& refused);
// The next size up, or `frames` when it is the largest.
int grownFrames(int frames);
// What PulseAudio is asked to keep queued for a buffer of `frames` at
// `rate`, in whole milliseconds; 0 where SDL's own request (one buffer) is
// kept. A stream for listening keeps as much as the idle buffer: the
// server's requests come a quarter of it apart (libpulse's), half the wakes
// of the listening buffer's own, and a stall that long is ridden out.
int pulseLatencyMs(int frames, int rate, bool listening = false);
constexpr int listeningServerMs = 85;
// The quantum a stream of `frames` asks PipeWire's graph for. When the
// keys' stream leaves, the graph's quantum grows to the next stream's, and
// a stream whose buffer is one quantum loses that first longer cycle,
// heard as a gap of one quantum; one that holds two rides it out. So a
// buffer for listening, and any as large, asks for half of itself.
int pipewireQuantumFor(int frames);
// The callback of a new stream that comes only once the server plays it:
// the one after those whose buffers fill what it keeps queued, `serverMs`
// (0: one buffer).
int playingCallback(int frames, int rate, int serverMs);
// While the card is idle and the device cannot be closed: few wakes.
constexpr int idleBufferFrames = 4096;  // 85 ms

// From handing a frame over to hearing it: the buffer being handed and
// what the server keeps queued, `serverMs` (0: one buffer).
std::int64_t streamLatencyNs(int frames, int rate, int serverMs);
// The crossfade from one stream to the next at a change of buffer, in the
// wall time the sink plays at: the new stream's gain for a frame heard at
// `heardNs` where the fade starts at `fromNs` and lasts `lengthNs` (the old
// one's is 1 less it). A stream's first frames may be heard later than
// guessed, behind silence it queued before the server played it (a buffer
// or two on PipeWire, seen as gaps of one new buffer at the change): the
// old one fades out over that long too, so that it still sounds meanwhile.
std::int64_t handoverFadeNs(int oldFrames, int newFrames, int rate);
float handoverGain(std::int64_t heardNs, std::int64_t fromNs, std::int64_t lengthNs);

// The callbacks of one stream: a callback later than its buffer plus a
// margin (a quarter of it, 2 ms at least), while the card plays, let the
// server run dry, heard as a gap.
struct LateCallbacks {
    explicit LateCallbacks(std::int64_t bufferNs = 0) : bufferNs(bufferNs) {}

    // A callback at `wallNs`; `loud` when what the one before handed over
    // was sound. True when it came late.
    bool note(std::int64_t wallNs, bool loud);
    // Late ones came repeatedly: a larger buffer would ride them out.
    bool wantsLarger() const { return recent >= lateToGrow; }
    // And the time to reopen for it: the card is silent now (a reopening
    // is a gap of its own), or it never was for a while since.
    bool growNow(std::int64_t wallNs, bool quiet) const {
        return wantsLarger() && (quiet || wallNs - wantedAt >= growAnywayNs);
    }
    std::int64_t count() const { return total; }

    static constexpr int lateToGrow = 3;
    static constexpr std::int64_t growWindowNs = 10'000'000'000;
    static constexpr std::int64_t growAnywayNs = 2'000'000'000;

private:
    std::int64_t bufferNs;
    std::int64_t last = 0;
    std::int64_t total = 0;
    int recent = 0;               // late ones within the window
    std::int64_t windowFrom = 0;
    std::int64_t wantedAt = 0;    // when the last of them came
};

// While keys are played the buffer is short, to answer them quickly; once
// none has come for this long while the card sounds, the song is being
// listened to, and a longer buffer rides out a busy machine at fewer wakes.
// Longer than a step at the slowest tempo (5.5 s), so that a player who
// strikes along with a slow song keeps the short one.
constexpr std::int64_t listenAfterNs = 10'000'000'000;
// Device frames a buffer for listening with `driver`: the size at which
// the half-hour runs heard no gap (PipeWire's graph at 1024, the buffer two
// of its quanta; PulseAudio, which keeps one buffer queued, had gaps at
// 1024 and none at 2048).
int listeningFramesFor(const std::string& driver);

// Why the buffer changes: callbacks late, on time for long, the song being
// listened to, or keys played again.
enum class BufferWhy : int { none, grown, halved, listening, keys };

// One way of using the device (keys played, or the song listened to) and
// its buffer: doubled when callbacks came late again and again
// (LateCallbacks says when), halved again after a long stretch of sound
// with every callback on time, never below its floor. A size that had to
// grow again soon after a halving waits twice as long before the next try,
// so that a machine busy for long does not swing between the two.
struct BufferLadder {
    explicit BufferLadder(int floorFrames = 0) : floor(floorFrames), now(floorFrames) {}
    void played(std::int64_t soundNs, bool late);
    bool wantsSmaller() const { return now > floor && onTimeNs >= onTimeToHalveNs * backOff; }
    int grow();
    int halve();
    // Taken up again: its stretch on time starts over, at `frames` at least.
    void resume(int frames);

    static constexpr std::int64_t onTimeToHalveNs = 30'000'000'000;
    // Growing again within this much sound after a halving backs off.
    static constexpr std::int64_t tooSoonNs = 60'000'000'000;
    static constexpr int mostBackOff = 16;

    int floor;
    int now;
    std::int64_t onTimeNs = 0;       // sound played since the last late callback or change
    std::int64_t sinceHalvingNs = 0;
    bool halved = false;             // the size now came of a halving
    int backOff = 1;
};

// The buffer's size over a run: the keys' ladder from the size it started
// at, and where a listening size is given (`listenFrames`), the listening
// one from that size; the one in use grows and halves.
struct BufferSizes {
    explicit BufferSizes(int startFrames = 0, int listenFrames = 0)
        : keys(startFrames), listen(std::max(startFrames, listenFrames)), listens(listenFrames > 0) {}

    int frames() const { return inUse().now; }
    // A callback of the stream at this size that played `soundNs` of the
    // card's sound (0 while the card is silent, which proves nothing);
    // `late` when it came late.
    void played(std::int64_t soundNs, bool late) { inUse().played(soundNs, late); }
    // On time for long enough at a grown size.
    bool wantsSmaller() const { return inUse().wantsSmaller(); }
    // The size after growing or halving (the same where it can't).
    int grow();
    int halve();
    // How many times the base stretch the next halving waits for.
    int waitFactor() const { return inUse().backOff; }
    // The listening size (no smaller than the keys' grew to), or back to the keys' size.
    bool canListen() const { return listens; }
    bool listening() const { return atListening; }
    int toListening();
    int toKeys();
    int keysFrames() const { return keys.now; }
    BufferWhy why() const { return lastWhy; }

private:
    BufferLadder& inUse() { return atListening ? listen : keys; }
    const BufferLadder& inUse() const { return atListening ? listen : keys; }

    BufferLadder keys;
    BufferLadder listen;
    bool listens;
    bool atListening = false;
    BufferWhy lastWhy = BufferWhy::none;
};

// After a callback: the size the buffer should change to, 0 for none
// (`sizes` takes it as changed, and says why). Where two streams can take
// over from each other unheard (`handover`) a change is made at once; a
// reopening is heard where the card sounds, so there it waits for a
// silence (`quiet`), or, growing, two seconds. `sinceKeyNs`: since the
// last key the program read; the listening size comes after
// listenAfterNs of them while the card sounds (a reopening: at a silence),
// the keys' size back at the next key.
int bufferChange(BufferSizes& sizes, const LateCallbacks& late, std::int64_t wallNs, bool quiet, bool handover,
                 std::int64_t sinceKeyNs = 0);

}  // namespace host
