// kiticon KIT SIZE FILE.png: the program's icon, SIZE x SIZE pixels, cut
// from the kit's own picture: the drum set for the larger sizes, its bass
// drum with the name on it where a whole set would be a blur.
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <stdexcept>
#include <string>

#include "kit_picture.h"

namespace {

struct Area {
    int x, y, width, height;
};

// In picture pixels, which the VGA showed 1.2 times taller than wide: each
// area is 1.2 times wider than tall so that it makes a square.
constexpr Area drumSet{46, 50, 160, 134};
constexpr Area bassDrum{81, 115, 84, 70};

// Each icon pixel is the mean of the picture area it covers, partly
// covered pixels weighed by how much of them it covers.
RgbImage scaleArea(const RgbImage& picture, Area area, int size) {
    RgbImage icon;
    icon.width = icon.height = size;
    icon.rgb.resize(static_cast<std::size_t>(size) * size * 3);
    const double sx = static_cast<double>(area.width) / size;
    const double sy = static_cast<double>(area.height) / size;
    for (int oy = 0; oy < size; ++oy) {
        for (int ox = 0; ox < size; ++ox) {
            const double x0 = area.x + ox * sx, x1 = x0 + sx;
            const double y0 = area.y + oy * sy, y1 = y0 + sy;
            double sum[3] = {0, 0, 0}, weight = 0;
            for (int y = static_cast<int>(y0); y < y1; ++y) {
                const double wy = std::min<double>(y + 1, y1) - std::max<double>(y, y0);
                for (int x = static_cast<int>(x0); x < x1; ++x) {
                    const double w = wy * (std::min<double>(x + 1, x1) - std::max<double>(x, x0));
                    const std::uint8_t* p = picture.rgb.data() + (static_cast<std::size_t>(y) * picture.width + x) * 3;
                    for (int c = 0; c < 3; ++c) sum[c] += w * p[c];
                    weight += w;
                }
            }
            std::uint8_t* to = icon.rgb.data() + (static_cast<std::size_t>(oy) * size + ox) * 3;
            for (int c = 0; c < 3; ++c) to[c] = static_cast<std::uint8_t>(sum[c] / weight + 0.5);
        }
    }
    return icon;
}

void writePng(const std::string& path, const RgbImage& image) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) throw std::runtime_error("cannot write " + path);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        throw std::runtime_error("cannot write " + path);
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, image.width, image.height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < image.height; ++y)
        png_write_row(png, image.rgb.data() + static_cast<std::size_t>(y) * image.width * 3);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    if (std::fclose(file) != 0) throw std::runtime_error("cannot write " + path);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: kiticon KIT SIZE FILE.png\n");
        return 2;
    }
    const int size = std::atoi(argv[2]);
    if (size < 16 || size > 1024) {
        std::fprintf(stderr, "kiticon: SIZE wants 16 to 1024 pixels, not \"%s\"\n", argv[2]);
        return 2;
    }
    try {
        const RgbImage picture = readKitPicture(argv[1]);
        const Area area = size >= 128 ? drumSet : bassDrum;
        if (picture.width < area.x + area.width || picture.height < area.y + area.height)
            throw std::runtime_error(std::string("picture too small for the icon: ") + argv[1]);
        writePng(argv[3], scaleArea(picture, area, size));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kiticon: %s\n", e.what());
        return 1;
    }
    return 0;
}
