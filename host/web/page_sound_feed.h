// The card's sound on its way to the page's AudioWorklet, written ahead as
// the window does: what the card will go on to play if the program leaves
// it alone (host/realtime/card_preview) goes into the worklet's ring beside
// what it made, so the page wakes for the sound only when what was written
// ahead runs low. Whatever the program does to the card meanwhile is made
// for real when it does it and written over what was written ahead, before
// the worklet gets there. Once the card is idle (or waits for a DMA channel
// that will give it nothing) nothing more is sent: the worklet runs dry.
//
// The worklet plays on the sound card's clock, the machine follows
// performance.now(): each feed finds where the worklet plays and keeps
// machine time `now` a lead ahead of it, by a small trim of the resampler;
// after the worklet has run dry the next sound is placed there afresh.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "host/realtime/card_resampler.h"
#include "host/web/page_observer.h"
#include "pc/machine.h"

namespace host {

struct PageSoundFeed {
    // `made`: the card's samples drained since the last feed. What was
    // written ahead stands until it runs low, unless the program ran and
    // changed what the card goes on to play.
    void feed(const pc::Machine& pc, const std::vector<std::uint8_t>& made, std::int64_t wallNs, bool programRan);
    // The program read or wrote `port`.
    void portAccessed(std::uint16_t port, const pc::Machine& pc);
    // A transfer has just started at card sample `sample`.
    void transferStarted(std::int64_t sample);
    // The machine time at which to feed again to write further ahead,
    // INT64_MAX when the card is idle after what was written, or is now
    // idle or waiting for its DMA channel.
    std::int64_t nextWake() const;

    PageObserver* observer = nullptr;  // the benchmark's marks
    std::int64_t aheadNs = 150'000'000;
    std::int64_t refillNs = 30'000'000;
    // How far ahead of the worklet's playing machine time `now` is put:
    // more than the worklet's bursts of blocks, so that a sound written at
    // once is never played from its middle.
    std::int64_t leadNs = 12'000'000;
    // Further off than this (a stall of the page), the sound is placed afresh.
    std::int64_t jumpNs = 80'000'000;

private:
    void place(std::int64_t nowFrame, std::int64_t wallNs);
    void giveMarks(std::int64_t writtenTo);
    bool takeWrittenAhead(const std::vector<std::uint8_t>& made);
    bool goesOnAsWritten(const std::vector<std::uint8_t>& ahead) const;
    bool untouched(const pc::Machine& pc) const;
    std::int64_t framesOf(std::int64_t ns) const { return static_cast<std::int64_t>(static_cast<double>(ns) * rate / 1e9); }

    std::optional<CardResampler> resampler;
    double rate = 0;
    std::int64_t samplesBefore = 0;  // card samples drained before the worklet ran
    std::int64_t offset = 0;         // the worklet frame of the resampler's frame 0
    std::int64_t writtenEnd = -1;    // the worklet frame the last write ended at
    std::int64_t aheadUntil = 0;     // the machine time the last preview reached
    bool sounded = false;            // the card played at the last feed
    bool idleAhead = true;           // and was idle at the end of what was written
    std::int64_t nextTrim = 0;
    std::vector<float> frames;
    std::vector<std::uint8_t> writtenAhead;  // the card's samples written ahead, from the end of the last drain
    bool cardTouched = false;                // its ports or its DMA channel's, since the last write
    std::int64_t dmaLeft = 0;                // the bytes the channel had left then
    std::vector<std::uint8_t> dmaAhead;      // and those it was to give next
    std::vector<std::int64_t> pendingMarks;  // transfers' first frames not yet written
};

}  // namespace host
