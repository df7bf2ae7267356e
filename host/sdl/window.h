// The window: the 320 x 200 picture shown at 4:3 as a VGA monitor showed it
// (each pixel taller than wide), scaled with nearest neighbours so it stays
// crisp, letterboxed in whatever size the user drags the window to.
//
// The picture is scaled straight into the window's surface, and only the
// bands of lines that changed are scaled and sent: a step changes a few
// small sprites, and sending the whole window each time would keep the
// main thread (which also makes the sound) busy for milliseconds.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <string>
#include <vector>

#include "pc/machine.h"

namespace host {

struct SdlWindow {
    // A 320N x 240N window, or full screen; scale 0 picks the largest that fits.
    bool open(int scale, bool fullScreen, std::string& error);
    ~SdlWindow();

    void toggleFullScreen();
    // Shows `screen` where it differs from what is shown; true when it sent anything.
    bool show(const pc::Screen& screen);
    // Draws everything again (after an expose or a resize).
    void redraw();
    // The display's refresh rate, 60 when it does not say.
    int refreshRate() const;

    // Where the display's connection can be waited on (X11): waits until
    // the monotonic clock reads `untilNs`, or until input may have come
    // (the display sent something, or another thread pushed an event),
    // with one wake-up however long the wait. SDL's own wait times out in
    // whole milliseconds, and exact wake-ups took a second sleep after it.
    enum class Woken { time, input, pushed };
    bool waitsForInput() const { return displayFd >= 0; }
    Woken waitForInput(std::int64_t untilNs);

    SDL_Window* window = nullptr;
    bool fullScreen = false;

private:
    // Scales source lines [firstLine, endLine) into the window surface; the
    // window rectangle they cover.
    SDL_Rect scaleLines(int firstLine, int endLine, int firstColumn, int endColumn);
    // The columns [first, last] of source lines [firstLine, endLine) where
    // `screen` differs from what is shown; `last` stays below `first` where none does.
    void changedColumns(const pc::Screen& screen, int firstLine, int endLine, int& first, int& last) const;
    bool takeSurface();

    void watchInput();
    static int eventPushed(void* self, SDL_Event* event);

    int displayFd = -1;
    int pushedFd = -1;  // an eventfd, told of events pushed by other threads
    SDL_threadID ownThread = 0;
    SDL_Surface* surface = nullptr;
    int sourceWidth = 320;
    int sourceHeight = 200;
    SDL_Rect area{};                       // the 4:3 picture within the window
    std::vector<int> columnStart;          // first window column of each source column, and the end
    std::vector<int> lineStart;            // the same for lines
    std::vector<std::uint8_t> shownIndices;
    std::vector<std::uint8_t> shownRgb;
    std::uint32_t colours[256] = {};
    std::vector<std::uint32_t> line;       // one scaled line
};

}  // namespace host
