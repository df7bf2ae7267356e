#include "host/sdl/window.h"

#include <algorithm>
#include <cstring>

namespace host {
namespace {

constexpr int pictureWidth = 320;
constexpr int pictureHeight = 200;
// The monitor stretched the 200 lines over the height a 240-line picture
// would take: square pixels at 320 x 240.
constexpr int shownHeight = 240;

// A GL that draws on the CPU (Mesa's llvmpipe, as under Xvfb or without a
// GPU driver) costs far more for a 320 x 200 picture than SDL's own
// software renderer.
bool drawsOnTheCpu(SDL_Renderer* renderer) {
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(renderer, &info) != 0 || std::strncmp(info.name, "opengl", 6) != 0) return false;
    using GetString = const unsigned char* (*)(unsigned int);
    auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    if (getString == nullptr) return false;
    const auto* name = reinterpret_cast<const char*>(getString(0x1F01));  // GL_RENDERER
    if (name == nullptr) return false;
    return std::strstr(name, "llvmpipe") || std::strstr(name, "softpipe") || std::strstr(name, "swrast");
}

int fittingScale() {
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) return 3;
    int scale = 1;
    while (scale < 4 && pictureWidth * (scale + 1) <= usable.w * 9 / 10 &&
           shownHeight * (scale + 1) <= usable.h * 9 / 10) {
        ++scale;
    }
    return scale;
}

}  // namespace

bool SdlWindow::open(int scale, bool wantFullScreen, std::string& error) {
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
    if (scale <= 0) scale = fittingScale();
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (wantFullScreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    window = SDL_CreateWindow("KETOBA", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, pictureWidth * scale,
                              shownHeight * scale, flags);
    if (window == nullptr) {
        error = SDL_GetError();
        return false;
    }
    fullScreen = wantFullScreen;
    SDL_SetWindowMinimumSize(window, pictureWidth, shownHeight);
    // No vsync: a present must never hold up the program's own timing.
    renderer = SDL_CreateRenderer(window, -1, 0);
    if (renderer != nullptr && drawsOnTheCpu(renderer)) {
        SDL_DestroyRenderer(renderer);
        // Straight to the X server, not through GL again behind the window surface.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    }
    if (renderer == nullptr) {
        error = SDL_GetError();
        return false;
    }
    SDL_RenderSetLogicalSize(renderer, pictureWidth, shownHeight);
    texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, pictureWidth,
                                pictureHeight);
    if (texture == nullptr) {
        error = SDL_GetError();
        return false;
    }
    pixels.assign(pictureWidth * pictureHeight, 0xFF000000u);
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    present();
    return true;
}

SdlWindow::~SdlWindow() {
    if (texture) SDL_DestroyTexture(texture);
    if (renderer) SDL_DestroyRenderer(renderer);
    if (window) SDL_DestroyWindow(window);
}

void SdlWindow::toggleFullScreen() {
    fullScreen = !fullScreen;
    SDL_SetWindowFullscreen(window, fullScreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    present();
}

bool SdlWindow::show(const machine::Screen& screen) {
    if (screen.indices == shownIndices && screen.rgb == shownRgb) return false;
    if (screen.width != textureWidth || screen.height != textureHeight) {
        // Text mode may come at another size; it fills the same 4:3 area.
        SDL_Texture* sized = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                               std::max(screen.width, 1), std::max(screen.height, 1));
        if (sized == nullptr) return false;
        SDL_DestroyTexture(texture);
        texture = sized;
        textureWidth = screen.width;
        textureHeight = screen.height;
    }
    shownIndices = screen.indices;
    shownRgb = screen.rgb;
    pixels.assign(static_cast<std::size_t>(textureWidth) * textureHeight, 0xFF000000u);
    std::uint32_t colours[256];
    for (int i = 0; i < 256; ++i) {
        const std::size_t at = static_cast<std::size_t>(i) * 3;
        const std::uint32_t r = at + 2 < shownRgb.size() ? shownRgb[at] : 0;
        const std::uint32_t g = at + 2 < shownRgb.size() ? shownRgb[at + 1] : 0;
        const std::uint32_t b = at + 2 < shownRgb.size() ? shownRgb[at + 2] : 0;
        colours[i] = 0xFF000000u | r << 16 | g << 8 | b;
    }
    const std::size_t count = std::min(pixels.size(), shownIndices.size());
    for (std::size_t i = 0; i < count; ++i) pixels[i] = colours[shownIndices[i]];
    SDL_UpdateTexture(texture, nullptr, pixels.data(), textureWidth * 4);
    present();
    return true;
}

void SdlWindow::redraw() {
    present();
}

void SdlWindow::present() {
    SDL_RenderClear(renderer);
    SDL_RenderCopy(renderer, texture, nullptr, nullptr);
    SDL_RenderPresent(renderer);
}

int SdlWindow::refreshRate() const {
    SDL_DisplayMode mode;
    const int display = window ? SDL_GetWindowDisplayIndex(window) : 0;
    if (SDL_GetCurrentDisplayMode(display < 0 ? 0 : display, &mode) == 0 && mode.refresh_rate > 0) {
        return mode.refresh_rate;
    }
    return 60;
}

}  // namespace host
