/*
 * Writes one RGBA icon in three forms. The PNG goes row by row through libpng, while the SVG and
 * the byte list are built as one string and handed to writeText. All read the same layout, four
 * bytes a pixel with rows top down, and every failure they detect ends in an exception that names
 * the path.
 */
#include "icon_files.h"

#include <png.h>

#include <cstdio>
#include <fstream>
#include <stdexcept>

namespace {

void writeText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    // Closing flushes what is still buffered, so the test after it also sees a disk that filled up
    // late.
    out.close();
    if (!out) throw std::runtime_error("cannot write " + path);
}

const std::uint8_t* pixel(const RgbaImage& icon, int x, int y) {
    return icon.rgba.data() + (static_cast<std::size_t>(y) * icon.size + x) * 4;
}

// Alpha counts too, so a run in writeSvg has one colour and one opacity.
bool samePixel(const std::uint8_t* a, const std::uint8_t* b) {
    return a[0] == b[0] && a[1] == b[1] && a[2] == b[2] && a[3] == b[3];
}

}  // namespace

void writePng(const std::string& path, const RgbaImage& icon) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) throw std::runtime_error("cannot write " + path);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // libpng reports an error by jumping back to this setjmp, so the cleanup here serves every png
    // call below. Testing info first keeps png_jmpbuf from a null png.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        throw std::runtime_error("cannot write " + path);
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, icon.size, icon.size, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < icon.size; ++y) png_write_row(png, pixel(icon, 0, y));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // The last buffered bytes may fail to reach the disk only here.
    if (std::fclose(file) != 0) throw std::runtime_error("cannot write " + path);
}

void writeSvg(const std::string& path, const RgbaImage& icon) {
    const std::string side = std::to_string(icon.size);
    std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + side + "\" height=\"" + side +
                      "\" viewBox=\"0 0 " + side + " " + side + "\" shape-rendering=\"crispEdges\">\n";
    char rect[160];
    for (int y = 0; y < icon.size; ++y)
        for (int x = 0; x < icon.size;) {
            const std::uint8_t* p = pixel(icon, x, y);
            // Equal neighbours in a row become one rectangle: three alike from x = 5 give x 5,
            // width 3. The run is at least 1, so x always moves on.
            int run = 1;
            while (x + run < icon.size && samePixel(p, pixel(icon, x + run, y))) ++run;
            // Clear pixels are left out, and opaque ones need no opacity; alpha 128 is written as
            // 0.502.
            if (p[3] != 0) {
                std::snprintf(rect, sizeof rect, "<rect x=\"%d\" y=\"%d\" width=\"%d\" height=\"1\" fill=\"#%02x%02x%02x\"",
                              x, y, run, p[0], p[1], p[2]);
                svg += rect;
                if (p[3] != 255) {
                    std::snprintf(rect, sizeof rect, " fill-opacity=\"%.3f\"", p[3] / 255.0);
                    svg += rect;
                }
                svg += "/>\n";
            }
            x += run;
        }
    writeText(path, svg + "</svg>\n");
}

void writeByteList(const std::string& path, const RgbaImage& icon) {
    std::string list = "// " + std::to_string(icon.size) + " x " + std::to_string(icon.size) +
                       " pixels, RGBA, rows top down: made by kiticon\n";
    for (std::size_t i = 0; i < icon.rgba.size(); ++i)
        list += std::to_string(icon.rgba[i]) + (i % 16 == 15 ? ",\n" : ",");
    writeText(path, list);
}
