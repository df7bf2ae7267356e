// What the web host asks of its page (host/web/page/ketoba_page.js): the
// wall clock, giving the thread back, keys, the canvas and the sound, and
// for its benchmark the transfers' marks.
#pragma once

#include <cstdint>
#include <string>

#include "host/web/page_observer.h"

namespace host {

// performance.now(), in ns.
std::int64_t pageNowNs();
// What a sleep waits for; the page counts its sleeps by it.
enum class PageWake { cost, clock, keyboard, retrace, host };
// Gives the thread back to the browser until the wall clock reads
// `wakeNs`, or earlier when a key comes in.
void pageSleepUntil(std::int64_t wakeNs, PageWake why);

struct PageKey {
    std::string code;  // KeyboardEvent.code
    std::string key;   // KeyboardEvent.key
    bool shift = false, ctrl = false, alt = false, altGr = false, numLock = false;
};
// The next key-down the page took, oldest first; false when none is waiting.
bool pageNextKey(PageKey& key);

// Puts the shown screen on the canvas: palette indices and 256 RGB colours.
void pagePresent(const std::uint8_t* indices, const std::uint8_t* rgb, int width, int height);

// The sound: 0 until the page's AudioWorklet runs, then the context's rate.
double pageAudioRate();
// Puts `count` frames into the worklet's ring from its frame `at` on, over
// what was there; what is written ends there. Frames the worklet has
// already played are left out.
void pageWriteAudio(std::int64_t at, const float* frames, std::size_t count);
// The worklet frame being played now, as reckoned from its last report.
std::int64_t pageAudioRead();

// Whether the page was opened to be measured (?measure): only then does it
// keep the benchmark's marks.
bool pageMeasures();
// Hands the transfers' marks to the page, which times each from its DSP
// command to the worklet's output.
struct PageMarks final : PageObserver {
    void transferStarted(std::int64_t frame) override;
    void frameGiven(std::int64_t frame, std::int64_t workletFrame) override;
};

// Whether the page asks the program to end now (its kit was changed, to
// start again on the other one).
bool pageAsksToEnd();

// The program has ended with `status`; `report` is its error report or empty.
void pageEnded(int status, const std::string& report);

}  // namespace host
