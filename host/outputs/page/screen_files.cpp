// Pictures of the screen in the page: the canvas makes the PNG (there is no
// libpng in the browser build); dumps are written as everywhere.
#include <emscripten.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "host/outputs/screen_files.h"

// The canvas's own PNG of a screen (palette indices and 256 RGB colours),
// written to `path` in the page's files; the page object `ketobaPage` is
// made by ketoba_page.js before the module runs.
EM_JS(int, ketoba_write_png,
      (const char* path, const unsigned char* indices, const unsigned char* rgb, int width, int height), {
          return ketobaPage.writePng(UTF8ToString(path), HEAPU8.subarray(indices, indices + width * height),
                                     HEAPU8.subarray(rgb, rgb + 768), width, height) ? 1 : 0;
      });

namespace host {

bool writeScreenshot(const std::string& path, const pc::Screen& screen, std::string& problem) {
    if (ketoba_write_png(path.c_str(), screen.indices.data(), screen.rgb.data(), screen.width, screen.height) == 0) {
        problem = path + ": the page could not write it";
        return false;
    }
    return true;
}

bool writeBytes(const std::string& path, const std::vector<std::uint8_t>& bytes, std::string& problem) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        problem = path + ": " + std::strerror(errno);
        return false;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed) {
        problem = path + ": writing failed";
        return false;
    }
    return true;
}

}  // namespace host
