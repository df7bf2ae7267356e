// The window: the 320 x 200 picture shown at 4:3 as a VGA monitor showed it
// (each pixel taller than wide), scaled with nearest neighbours so it stays
// crisp, letterboxed in whatever size the user drags the window to.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <string>
#include <vector>

#include "machine/machine.h"

namespace host {

struct SdlWindow {
    // A 320N x 240N window, or full screen; scale 0 picks the largest that fits.
    bool open(int scale, bool fullScreen, std::string& error);
    ~SdlWindow();

    void toggleFullScreen();
    // Shows `screen` if it differs from what is shown; true when it presented.
    bool show(const machine::Screen& screen);
    // Presents the last picture again (after an expose or a resize).
    void redraw();
    // The display's refresh rate, 60 when it does not say.
    int refreshRate() const;

    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    bool fullScreen = false;

private:
    void present();
    std::vector<std::uint8_t> shownIndices;
    std::vector<std::uint8_t> shownRgb;
    std::vector<std::uint32_t> pixels;
    int textureWidth = 320;
    int textureHeight = 200;
};

}  // namespace host
