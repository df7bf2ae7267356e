/*
 * Turns the kit's indexed bitmap and its separate palette file into RGB rows, top down. Both files
 * are read whole and their sizes and header fields checked first, so the pixel loop can index them
 * without further tests. The bitmap's own colour table is not used.
 */
#include "kit_picture.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The caller makes sure that four bytes are there. The top byte is widened to unsigned before its
// shift, as 0x80 or more would not fit a signed int.
std::uint32_t le32(const Bytes& b, std::size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

std::uint8_t expand6(std::uint8_t v) {
    v &= 0x3F;
    return static_cast<std::uint8_t>((v << 2) | (v >> 4));
}

}  // namespace

RgbImage readKitPicture(const std::string& kitDir) {
    const std::string picturePath = kitDir + "/data/ketoba.bmp";
    const std::string palettePath = kitDir + "/data/ketoba.pal";
    const Bytes bmp = readAll(picturePath);
    const Bytes pal = readAll(palettePath);
    if (pal.size() < 768) throw std::runtime_error("not a 256-colour palette: " + palettePath);
    // 54 bytes hold both headers, so the fixed positions read below exist.
    if (bmp.size() < 54 || bmp[0] != 'B' || bmp[1] != 'M' || bmp[28] != 8 || le32(bmp, 30) != 0)
        throw std::runtime_error("not an uncompressed 8-bit bitmap: " + picturePath);

    const std::uint32_t offset = le32(bmp, 10);
    const auto width = static_cast<std::int32_t>(le32(bmp, 18));
    const auto height = static_cast<std::int32_t>(le32(bmp, 22));  // negative: rows top down
    const int rows = height < 0 ? -height : height;
    if (width <= 0 || width > 4096 || rows == 0 || rows > 4096) throw std::runtime_error("bad size: " + picturePath);
    // Bitmap rows are padded to a multiple of four bytes: a width of 318 takes 320.
    const std::size_t stride = (static_cast<std::size_t>(width) + 3) / 4 * 4;
    // The offset is tested first, so the unsigned subtraction cannot wrap round.
    if (offset > bmp.size() || bmp.size() - offset < stride * static_cast<std::size_t>(rows))
        throw std::runtime_error("picture cut short: " + picturePath);

    RgbImage image;
    image.width = width;
    image.height = rows;
    image.rgb.resize(static_cast<std::size_t>(width) * rows * 3);
    for (int y = 0; y < rows; ++y) {
        // In a bottom-up file of 200 rows, picture row 0 is file row 199.
        const std::size_t fileRow = height < 0 ? y : rows - 1 - y;
        const std::uint8_t* line = bmp.data() + offset + fileRow * stride;
        for (int x = 0; x < width; ++x) {
            // The highest index, 255, ends at byte 767, within the 768 checked above.
            const std::uint8_t* colour = pal.data() + line[x] * 3;
            std::uint8_t* to = image.rgb.data() + (static_cast<std::size_t>(y) * width + x) * 3;
            for (int c = 0; c < 3; ++c) to[c] = expand6(colour[c]);
        }
    }
    return image;
}
