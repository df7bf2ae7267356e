/*
 * Carries calls between the C++ host and the page's JavaScript object. The EM_JS functions hold
 * the JavaScript side, and the functions in the namespace wrap them, turning 64-bit times and
 * frame numbers into doubles and flags into bools. Strings and sample or pixel buffers cross as
 * addresses in the module's memory, which the JavaScript side reads or fills during the call.
 */
#include "host/web/page_bridge.h"

#include <emscripten.h>

// The page object `ketobaPage` is made by ketoba_page.js before the module runs.
EM_ASYNC_JS(void, ketoba_sleep, (double ms, int why), { await ketobaPage.sleep(ms, why); });
// Run in a worker, the page waits on shared memory instead: the stack stays
// as it is, no unwinding; 0 where it cannot (the page's own thread).
EM_JS(int, ketoba_sleep_now, (double ms, int why), { return ketobaPage.sleepNow ? ketobaPage.sleepNow(ms, why) : 0; });

// Returns -1 for no key, because 0 is a valid answer: a key with no modifier held. Shift with
// AltGr gives 1 | 8 = 9.
EM_JS(int, ketoba_next_key, (char* code, int codeSize, char* key, int keySize), {
    const k = ketobaPage.nextKey();
    if (!k) return -1;
    stringToUTF8(k.code, code, codeSize);
    stringToUTF8(k.key, key, keySize);
    return (k.shift ? 1 : 0) | (k.ctrl ? 2 : 0) | (k.alt ? 4 : 0) | (k.altGr ? 8 : 0) | (k.numLock ? 16 : 0);
});

// The subarrays are views of the module's memory, not copies, so they hold the picture only while
// the caller's buffers live. 768 is 256 colours of three bytes.
EM_JS(void, ketoba_present, (const unsigned char* indices, const unsigned char* rgb, int width, int height), {
    ketobaPage.present(HEAPU8.subarray(indices, indices + width * height), HEAPU8.subarray(rgb, rgb + 768), width,
                       height);
});

EM_JS(double, ketoba_audio_rate, (), { return ketobaPage.audioRate(); });
// HEAPF32 counts in floats, so the byte address is divided by four: address 4096 is index 1024.
EM_JS(void, ketoba_write_audio, (double at, const float* frames, int count), {
    ketobaPage.writeAudio(at, HEAPF32.subarray(frames >> 2, (frames >> 2) + count));
});
EM_JS(double, ketoba_audio_read, (), { return ketobaPage.audioRead(); });
EM_JS(int, ketoba_measures, (), { return ketobaPage.measuring ? 1 : 0; });
EM_JS(void, ketoba_mark_transfer, (double frame), { ketobaPage.markTransfer(frame); });
EM_JS(void, ketoba_mark_frame, (double frame, double workletFrame), { ketobaPage.markFrame(frame, workletFrame); });
EM_JS(int, ketoba_asks_to_end, (), { return ketobaPage.endAsked ? 1 : 0; });
EM_JS(void, ketoba_ended, (int status, const char* report), { ketobaPage.ended(status, UTF8ToString(report)); });

namespace host {

std::int64_t pageNowNs() { return static_cast<std::int64_t>(emscripten_get_now() * 1e6); }

void pageSleepUntil(std::int64_t wakeNs, PageWake why) {
    // A wake time already past gives a negative wait, passed on as 0.
    const double ms = static_cast<double>(wakeNs - pageNowNs()) / 1e6;
    if (!ketoba_sleep_now(ms > 0 ? ms : 0, static_cast<int>(why))) ketoba_sleep(ms > 0 ? ms : 0, static_cast<int>(why));
}

bool pageNextKey(PageKey& key) {
    char code[64];
    char text[64];
    // stringToUTF8 cuts a longer name to fit the buffer and always ends it with a zero.
    const int modifiers = ketoba_next_key(code, sizeof code, text, sizeof text);
    if (modifiers < 0) return false;
    key.code = code;
    key.key = text;
    key.shift = modifiers & 1;
    key.ctrl = modifiers & 2;
    key.alt = modifiers & 4;
    key.altGr = modifiers & 8;
    key.numLock = modifiers & 16;
    return true;
}

void pagePresent(const std::uint8_t* indices, const std::uint8_t* rgb, int width, int height) {
    ketoba_present(indices, rgb, width, height);
}

double pageAudioRate() { return ketoba_audio_rate(); }

void pageWriteAudio(std::int64_t at, const float* frames, std::size_t count) {
    ketoba_write_audio(static_cast<double>(at), frames, static_cast<int>(count));
}

std::int64_t pageAudioRead() { return static_cast<std::int64_t>(ketoba_audio_read()); }

bool pageMeasures() { return ketoba_measures() != 0; }

void PageMarks::transferStarted(std::int64_t frame) { ketoba_mark_transfer(static_cast<double>(frame)); }

void PageMarks::frameGiven(std::int64_t frame, std::int64_t workletFrame) {
    ketoba_mark_frame(static_cast<double>(frame), static_cast<double>(workletFrame));
}

bool pageAsksToEnd() { return ketoba_asks_to_end() != 0; }

// UTF8ToString makes a JavaScript string of its own, so the report need only live through the
// call.
void pageEnded(int status, const std::string& report) { ketoba_ended(status, report.c_str()); }

}  // namespace host
