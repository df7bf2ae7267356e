#include "host/outputs/screen_files.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

namespace host {

namespace {

struct File {
    std::FILE* handle;
    ~File() {
        if (handle) std::fclose(handle);
    }
};

// libpng's own handlers print to standard error; the run's report says it
// once, in its own words.
void pngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void pngWarning(png_structp, png_const_charp) {}

}  // namespace

bool writeScreenshot(const std::string& path, const pc::Screen& screen, std::string& problem) {
    File file{std::fopen(path.c_str(), "wb")};
    if (!file.handle) {
        problem = path + ": " + std::strerror(errno);
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, pngError, pngWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        problem = path + ": cannot start the PNG writer";
        return false;
    }
    std::vector<png_color> palette(256);
    for (int i = 0; i < 256; ++i)
        palette[i] = {screen.rgb[i * 3], screen.rgb[i * 3 + 1], screen.rgb[i * 3 + 2]};
    std::vector<png_bytep> rows(screen.height);
    for (int y = 0; y < screen.height; ++y)
        rows[y] = const_cast<png_bytep>(screen.indices.data() + static_cast<std::size_t>(y) * screen.width);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        problem = path + ": writing the PNG failed" + (errno ? std::string(" (") + std::strerror(errno) + ")" : "");
        return false;
    }
    errno = 0;
    png_init_io(png, file.handle);
    png_set_IHDR(png, info, screen.width, screen.height, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_PLTE(png, info, palette.data(), 256);
    // Fixed settings, so that one screen always gives the same bytes.
    png_set_compression_level(png, 6);
    png_set_filter(png, 0, PNG_FILTER_NONE);
    png_set_rows(png, info, rows.data());
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    png_destroy_write_struct(&png, &info);
    if (std::fflush(file.handle) != 0) {
        problem = path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

bool writeBytes(const std::string& path, const std::vector<std::uint8_t>& bytes, std::string& problem) {
    File file{std::fopen(path.c_str(), "wb")};
    if (!file.handle || std::fwrite(bytes.data(), 1, bytes.size(), file.handle) != bytes.size() ||
        std::fflush(file.handle) != 0) {
        problem = path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

}  // namespace host
