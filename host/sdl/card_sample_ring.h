// The card's output samples, handed from the thread that runs the machine
// to the thread that feeds the sound device, without a lock.
//
// Samples are numbered from the machine's start (sample k covers machine
// time [45k, 45k + 45) us), so the reader asks for the samples of the time
// it is playing, not for "the next ones": a reader that is ahead of the
// writer finds those samples missing and plays silence for them alone, and
// a late writer's samples that the reader has already passed are not heard.
//
// The writer may write ahead what the card will play if the program leaves
// it alone, and write those samples again once they are made for real: a
// sample is the last one written at its number. A rewrite that changes a
// sample the reader has already taken is counted as late.
//
// The writer also says whether the card is idle after the last sample it
// wrote: an idle card can only play silence until the machine starts a new
// transfer, so the reader makes that silence itself and the writer need not
// wake to feed it.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

namespace host {

struct CardSampleRing {
    // Holds the last `capacity` samples (a power of two).
    explicit CardSampleRing(std::size_t capacity = 1 << 16);

    // Writer: samples `first` to `first + count`, `first` at most end();
    // whatever was written beyond them is withdrawn. `idleAfter`: the card
    // is idle after them.
    void write(std::int64_t first, const std::uint8_t* samples, std::size_t count, bool idleAfter);
    // Writer: the samples that follow the last written.
    void write(const std::uint8_t* samples, std::size_t count, bool idleAfter) { write(end(), samples, count, idleAfter); }
    // Writer: samples written so far.
    std::int64_t end() const { return static_cast<std::int64_t>(published.load(std::memory_order_relaxed) >> 1); }

    // Reader: sample `first` and the `count` after it into `out`; a sample
    // not written yet is 128, as is one beyond an idle end. Returns how many
    // of them were missing (not written, card not idle).
    std::size_t read(std::int64_t first, std::size_t count, std::uint8_t* out);

    // Reader: true when sample `first` on can only be silence for now: the
    // samples written from there on are silence and the card is idle after them.
    bool silentFrom(std::int64_t first) const {
        const std::uint64_t state = published.load(std::memory_order_acquire);
        return (state & 1) != 0 && lastSound.load(std::memory_order_relaxed) < first;
    }

    // Samples changed by a rewrite after the reader had taken them.
    std::int64_t lateSamples() const { return late.load(std::memory_order_relaxed); }

private:
    std::vector<std::atomic<std::uint8_t>> bytes;  // both threads may be at one sample
    std::size_t mask;
    // Samples written (high bits) and the idle flag (bit 0), stored together
    // so that the reader always sees the two as they were written.
    std::atomic<std::uint64_t> published{1};  // nothing written, idle
    std::atomic<std::int64_t> lastSound{-1};    // the last sample written that is not silence
    std::atomic<std::int64_t> taken{0};         // the reader has read every sample before this
    std::atomic<std::int64_t> late{0};
};

}  // namespace host
