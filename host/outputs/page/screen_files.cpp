// Pictures of the screen in the page: the canvas makes the PNG (there is no
// libpng in the browser build); dumps are written as everywhere.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "host/outputs/screen_files.h"
#include "host/web/page_bridge.h"

namespace host {

bool writeScreenshot(const std::string& path, const pc::Screen& screen, std::string& problem) {
    if (!pageWritePng(path, screen.indices.data(), screen.rgb.data(), screen.width, screen.height)) {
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
