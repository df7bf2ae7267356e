// What the window's surface holds after a run of screens, each sent as
// the lines that changed: the same as a window that drew the last screen
// whole. On SDL's dummy video driver, whose window surface is plain memory.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "host/sdl/window.h"
#include "pc/machine.h"

namespace {

// Width and height are left to the defaults of pc::Screen. Palette bytes wrap at 256, and as
// colour n starts with 21n mod 256, no two colours share their first byte: colour 9 has 189 there.
pc::Screen graphics(std::uint8_t fill) {
    pc::Screen screen;
    screen.indices.assign(320 * 200, fill);
    screen.rgb.resize(256 * 3);
    for (int i = 0; i < 256 * 3; ++i) screen.rgb[i] = static_cast<std::uint8_t>(i * 7);
    return screen;
}

// Goes by the screen's current width and checks no bounds: at width 320, pixel (101, 8) is index
// 2661.
void setPixel(pc::Screen& screen, int x, int y, std::uint8_t value) {
    screen.indices[static_cast<std::size_t>(y) * screen.width + x] = value;
}

// Copies w times BytesPerPixel of each row and skips the rest of the pitch, since padding is no
// part of the picture and could make equal pictures differ.
std::vector<std::uint8_t> surfaceBytes(SDL_Window* window) {
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    std::vector<std::uint8_t> bytes;
    for (int row = 0; row < surface->h; ++row) {
        const auto* at = static_cast<const std::uint8_t*>(surface->pixels) + static_cast<std::size_t>(row) * surface->pitch;
        bytes.insert(bytes.end(), at, at + static_cast<std::size_t>(surface->w) * surface->format->BytesPerPixel);
    }
    return bytes;
}

class WindowPicture : public testing::Test {
protected:
    void SetUp() override {
        // SDL picks its video driver during SDL_Init, so the hint has to be set before it.
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    }
    void TearDown() override { SDL_Quit(); }
};

struct Change {
    const char* what;
    void (*apply)(pc::Screen&);
};

// The changes pile up on one screen and one window, so their order matters: the pixel put back to
// 1 counts as a change only because the first entry left 9 there.
TEST_F(WindowPicture, ChangedLinesSentAloneLeaveWhatTheWholeScreenDrawnShows) {
    const Change changes[] = {
        {"the top left pixel", [](pc::Screen& s) { setPixel(s, 0, 0, 9); }},
        {"the bottom right pixel", [](pc::Screen& s) { setPixel(s, 319, 199, 10); }},
        {"the last line of a band and the first of the next",
         [](pc::Screen& s) { setPixel(s, 100, 7, 11); setPixel(s, 101, 8, 12); }},
        {"two pixels far apart on one line", [](pc::Screen& s) { setPixel(s, 3, 50, 13); setPixel(s, 316, 50, 14); }},
        {"a sprite across bands", [](pc::Screen& s) {
             for (int y = 60; y < 77; ++y)
                 for (int x = 150; x < 166; ++x) setPixel(s, x, y, static_cast<std::uint8_t>(x ^ y));
         }},
        {"a pixel put back as it was", [](pc::Screen& s) { setPixel(s, 0, 0, 1); }},
        {"a colour of the palette", [](pc::Screen& s) { s.rgb[3 * 9] = 255; }},
        {"the whole picture", [](pc::Screen& s) { s.indices.assign(s.indices.size(), 200); }},
        {"the text mode's size", [](pc::Screen& s) {
             s.width = 640;
             s.height = 200;
             s.indices.assign(640 * 200, 3);
             setPixel(s, 639, 0, 4);
         }},
    };
    std::string problem;
    host::SdlWindow window;
    ASSERT_TRUE(window.open(3, false, problem)) << problem;
    pc::Screen screen = graphics(1);
    window.show(screen);
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        change.apply(screen);
        EXPECT_TRUE(window.show(screen));
        // A new window each round has shown nothing before, so it cannot lean on earlier lines and
        // serves as the reference for the long-lived one.
        host::SdlWindow whole;
        ASSERT_TRUE(whole.open(3, false, problem)) << problem;
        whole.show(screen);
        EXPECT_TRUE(surfaceBytes(window.window) == surfaceBytes(whole.window));
    }
    // The same screen again sends nothing.
    EXPECT_FALSE(window.show(screen));
}

}  // namespace
