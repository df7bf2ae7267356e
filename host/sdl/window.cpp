/*
 * Opens a window, scales an indexed picture into its surface and sleeps until input or a deadline.
 * takeSurface fits the 4:3 area and builds the tables that map source columns and lines to window
 * pixels; scaleLines depends on them and on the colours redraw converts to the surface's format.
 * show compares each picture with its own copy of the last one: a new size or palette goes through
 * redraw, other changes send only the rectangles that differ. open must succeed before anything is
 * shown or waited for, and a resized window needs redraw, because SDL's old surface is then
 * invalid.
 */
#include "host/sdl/window.h"

#include <SDL_syswm.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "host/sdl/real_time_link.h"

namespace host {
namespace {

constexpr int pictureWidth = 320;
// The monitor stretched the 200 lines over the height a 240-line picture
// would take: square pixels at 320 x 240.
constexpr int shownHeight = 240;
// Changes are found and sent in bands of this many source lines.
constexpr int bandLines = 8;

int fittingScale() {
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) return 3;
    int scale = 1;
    // The window may take nine tenths of the usable area each way. With 1366 x 768 usable the
    // limits are 1229 x 691: scale 2 (640 x 480) fits, scale 3 (960 x 720) is too high, so 2 is
    // returned. Scale 1 is the floor even where it does not fit.
    while (scale < 4 && pictureWidth * (scale + 1) <= usable.w * 9 / 10 &&
           shownHeight * (scale + 1) <= usable.h * 9 / 10) {
        ++scale;
    }
    return scale;
}

// Copies bytes instead of writing through a wider pointer, since three-byte pixels do not start at
// aligned addresses.
void storePixel(std::uint8_t* at, int bytes, std::uint32_t value) {
    switch (bytes) {
    case 4: std::memcpy(at, &value, 4); break;
    case 2: {
        const auto v = static_cast<std::uint16_t>(value);
        std::memcpy(at, &v, 2);
        break;
    }
    case 3: std::memcpy(at, &value, 3); break;  // little-endian: the low three bytes
    default: *at = static_cast<std::uint8_t>(value); break;
    }
}

#if KETOBA_WINDOW_ICON
// The menu's icon, made by tools/kiticon from the kit's picture at build time.
constexpr unsigned char iconPixels[] = {
#include "window_icon.inc"
};
constexpr int iconSide = 64;
// The surface below reads iconSide rows of iconSide * 4 bytes, so a shorter array would be read
// past its end.
static_assert(sizeof iconPixels == iconSide * iconSide * 4);

void setIcon(SDL_Window* window) {
    // SDL wraps these pixels without copying them and wants a non-const pointer. Setting the icon
    // makes SDL's own copy, so the surface can be freed straight after.
    SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<unsigned char*>(iconPixels), iconSide, iconSide,
                                                           32, iconSide * 4, SDL_PIXELFORMAT_RGBA32);
    if (icon == nullptr) return;  // the window manager's own icon then
    SDL_SetWindowIcon(window, icon);
    SDL_FreeSurface(icon);
}
#else
void setIcon(SDL_Window*) {}
#endif

}  // namespace

bool SdlWindow::open(int scale, bool wantFullScreen, std::string& error) {
    if (scale <= 0) scale = fittingScale();
    Uint32 flags = SDL_WINDOW_RESIZABLE;
    if (wantFullScreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    window = SDL_CreateWindow("KETOBA", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, pictureWidth * scale,
                              shownHeight * scale, flags);
    if (window == nullptr) {
        error = SDL_GetError();
        return false;
    }
    fullScreen = wantFullScreen;
    setIcon(window);
    SDL_SetWindowMinimumSize(window, pictureWidth, shownHeight);
    // Straight to the display server where it can take a picture (X11):
    // a GL texture behind the surface costs more than it saves for this
    // little, and under Xvfb GL draws on the CPU. Elsewhere SDL's own way.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (!takeSurface()) {
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "1");
        if (!takeSurface()) {
            // The window stays in its member on this path; the destructor destroys it.
            error = SDL_GetError();
            return false;
        }
    }
    // No picture has been stored yet, so this paints the window black.
    redraw();
    watchInput();
    return true;
}

SdlWindow::~SdlWindow() {
    if (pushedFd >= 0) {
        // The watch goes before the descriptor is closed: an event pushed in between would
        // otherwise write to a closed or reused number, through an object being destroyed.
        SDL_DelEventWatch(&SdlWindow::eventPushed, this);
        close(pushedFd);
    }
    if (window) SDL_DestroyWindow(window);
}

// Sets displayFd last, so waitsForInput turns true only once both descriptors and the watch are in
// place. On any early return it stays false.
void SdlWindow::watchInput() {
    SDL_SysWMinfo info;
    // SDL fills the structure only when told which version of it the caller was compiled with.
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
    pushedFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (pushedFd < 0) return;
    // Must be set before the watch is added, because the callback compares against it.
    ownThread = SDL_ThreadID();
    SDL_AddEventWatch(&SdlWindow::eventPushed, this);
    displayFd = ConnectionNumber(info.info.x11.display);
}

int SdlWindow::eventPushed(void* self, SDL_Event*) {
    // Called as the event is added, by whichever thread adds it; the
    // window's own thread is awake already.
    auto& w = *static_cast<SdlWindow*>(self);
    if (SDL_ThreadID() != w.ownThread) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t wrote = write(w.pushedFd, &one, sizeof one);
    }
    // SDL ignores what an event watch returns.
    return 1;
}

// An event pushed between the queue check and ppoll is not lost: the eventfd keeps its count until
// read, so ppoll returns at once. For the same reason a wake can be reported for an event the
// queue check already found, so callers must accept an empty queue.
SdlWindow::Woken SdlWindow::waitForInput(std::int64_t untilNs) {
    // What the connection holds already, read now: it would not wake the wait.
    SDL_PumpEvents();
    if (SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT)) return Woken::input;
    // A deadline already past gives a zero timeout, which polls once without sleeping.
    const std::int64_t left = std::max<std::int64_t>(untilNs - steadyNs(), 0);
    const timespec timeout{static_cast<time_t>(left / 1'000'000'000), static_cast<long>(left % 1'000'000'000)};
    pollfd fds[2] = {{displayFd, POLLIN, 0}, {pushedFd, POLLIN, 0}};
    if (ppoll(fds, 2, &timeout, nullptr) <= 0) return Woken::time;  // or a signal, which the caller looks at
    if (fds[1].revents & POLLIN) {
        std::uint64_t count = 0;
        // One read resets the count to zero, so several pushes cost a single wake.
        [[maybe_unused]] const ssize_t got = read(pushedFd, &count, sizeof count);
        return Woken::pushed;
    }
    return Woken::input;
}

bool SdlWindow::takeSurface() {
    surface = SDL_GetWindowSurface(window);
    if (surface == nullptr) return false;
    // The largest 4:3 area that fits, centred.
    const int w = surface->w;
    const int h = surface->h;
    // Cross-multiplied to compare w / h with 4 / 3 in integers. At 1920 x 1080, 5760 > 4320, so
    // the height limits: the area is 1440 x 1080 with 240 black columns on each side.
    if (w * 3 > h * 4) {
        area.h = h;
        area.w = h * 4 / 3;
    } else {
        area.w = w;
        area.h = w * 3 / 4;
    }
    area.x = (w - area.w) / 2;
    area.y = (h - area.h) / 2;
    columnStart.resize(static_cast<std::size_t>(sourceWidth) + 1);
    // Rounded up, so each window column belongs to exactly one source column. With 320 columns
    // over 480 the starts are 0, 2, 3, 5, giving widths 2, 1, 2, 1. The extra last entry is the
    // area's right edge, which lets x + 1 be read for the last column.
    for (int x = 0; x <= sourceWidth; ++x) columnStart[x] = area.x + (x * area.w + sourceWidth - 1) / sourceWidth;
    lineStart.resize(static_cast<std::size_t>(sourceHeight) + 1);
    for (int y = 0; y <= sourceHeight; ++y) lineStart[y] = area.y + (y * area.h + sourceHeight - 1) / sourceHeight;
    line.resize(static_cast<std::size_t>(std::max(area.w, 1)));
    return true;
}

void SdlWindow::toggleFullScreen() {
    fullScreen = !fullScreen;
    SDL_SetWindowFullscreen(window, fullScreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    redraw();
}

// Reads shownIndices, not the incoming screen, so callers must have stored the new pixels there
// and locked the surface if it needs it. Each source line is scaled once into `line`, then copied
// to every window row it covers.
SDL_Rect SdlWindow::scaleLines(int firstLine, int endLine, int firstColumn, int endColumn) {
    const int left = columnStart[firstColumn];
    const int right = columnStart[endColumn];
    const int bytes = surface->format->BytesPerPixel;
    for (int y = firstLine; y < endLine; ++y) {
        const std::uint8_t* source = shownIndices.data() + static_cast<std::size_t>(y) * sourceWidth;
        for (int x = firstColumn; x < endColumn; ++x) {
            const std::uint32_t colour = colours[source[x]];
            for (int d = columnStart[x]; d < columnStart[x + 1]; ++d) line[d - area.x] = colour;
        }
        for (int row = lineStart[y]; row < lineStart[y + 1]; ++row) {
            auto* target = static_cast<std::uint8_t*>(surface->pixels) + static_cast<std::size_t>(row) * surface->pitch +
                           static_cast<std::size_t>(left) * bytes;
            if (bytes == 4) {
                std::memcpy(target, line.data() + (left - area.x), static_cast<std::size_t>(right - left) * 4);
            } else {
                for (int d = left; d < right; ++d) storePixel(target + (d - left) * bytes, bytes, line[d - area.x]);
            }
        }
    }
    return SDL_Rect{left, lineStart[firstLine], right - left, lineStart[endLine] - lineStart[firstLine]};
}

void SdlWindow::changedColumns(const pc::Screen& screen, int firstLine, int endLine, int& first, int& last) const {
    // Most lines of a step are as they were: compared whole first, and only
    // a line that differs is searched from both ends.
    for (int y = firstLine; y < endLine; ++y) {
        const std::size_t row = static_cast<std::size_t>(y) * sourceWidth;
        const std::uint8_t* now = screen.indices.data() + row;
        const std::uint8_t* was = shownIndices.data() + row;
        if (std::memcmp(now, was, static_cast<std::size_t>(sourceWidth)) == 0) continue;
        // Neither search needs a bound: memcmp has just shown that some column differs.
        int from = 0;
        while (now[from] == was[from]) ++from;
        int to = sourceWidth - 1;
        while (now[to] == was[to]) --to;
        first = std::min(first, from);
        last = std::max(last, to);
    }
}

bool SdlWindow::show(const pc::Screen& screen) {
    if (screen.indices == shownIndices && screen.rgb == shownRgb) return false;
    const bool resized = screen.width != sourceWidth || screen.height != sourceHeight;
    const bool recoloured = screen.rgb != shownRgb;
    // A palette change can alter any pixel without changing an index, so comparing indices would
    // miss it and everything is drawn again.
    if (resized || recoloured || shownIndices.size() != screen.indices.size()) {
        // Text mode may come at another size; it fills the same 4:3 area.
        sourceWidth = std::max(screen.width, 1);
        sourceHeight = std::max(screen.height, 1);
        shownIndices = screen.indices;
        // Keeps the copy at exactly width times height, which redraw checks before it scales; a
        // short picture is padded with index 0.
        shownIndices.resize(static_cast<std::size_t>(sourceWidth) * sourceHeight);
        shownRgb = screen.rgb;
        redraw();
        return true;
    }
    std::vector<SDL_Rect> sent;
    if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
    for (int band = 0; band < sourceHeight; band += bandLines) {
        const int end = std::min(band + bandLines, sourceHeight);
        // An empty range the wrong way round, so the first difference found sets both ends through
        // min and max.
        int first = sourceWidth;
        int last = -1;
        changedColumns(screen, band, end, first, last);
        if (last < 0) continue;
        // Stored before scaling, as scaleLines reads the copy. Columns outside the range are equal
        // already in every line of the band.
        for (int y = band; y < end; ++y) {
            const std::size_t row = static_cast<std::size_t>(y) * sourceWidth;
            std::copy(screen.indices.begin() + row + first, screen.indices.begin() + row + last + 1,
                      shownIndices.begin() + row + first);
        }
        sent.push_back(scaleLines(band, end, first, last + 1));
    }
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    if (!sent.empty()) SDL_UpdateWindowSurfaceRects(window, sent.data(), static_cast<int>(sent.size()));
    return true;
}

void SdlWindow::redraw() {
    if (!takeSurface()) return;
    for (int i = 0; i < 256; ++i) {
        const std::size_t at = static_cast<std::size_t>(i) * 3;
        // A palette shorter than 256 entries leaves the rest black: with 48 bytes, entry 15 uses
        // bytes 45 to 47 and entry 16 onwards is black.
        if (at + 2 < shownRgb.size()) {
            colours[i] = SDL_MapRGB(surface->format, shownRgb[at], shownRgb[at + 1], shownRgb[at + 2]);
        } else {
            colours[i] = SDL_MapRGB(surface->format, 0, 0, 0);
        }
    }
    if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
    // Clears the bars around the picture, which scaleLines never touches.
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
    if (shownIndices.size() == static_cast<std::size_t>(sourceWidth) * sourceHeight) {
        scaleLines(0, sourceHeight, 0, sourceWidth);
    }
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    SDL_UpdateWindowSurface(window);
}

int SdlWindow::refreshRate() const {
    SDL_DisplayMode mode;
    const int display = window ? SDL_GetWindowDisplayIndex(window) : 0;
    // SDL gives a negative index when it cannot tell the display, and a rate of 0 when that is
    // unknown.
    if (SDL_GetCurrentDisplayMode(display < 0 ? 0 : display, &mode) == 0 && mode.refresh_rate > 0) {
        return mode.refresh_rate;
    }
    return 60;
}

}  // namespace host
