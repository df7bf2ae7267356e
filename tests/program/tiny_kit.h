// A tiny kit written by the tests themselves: every sprite a plain block of
// one palette index of its own, so that a screen tells which sprite lies
// where; a picture whose every pixel is known; wave files whose bytes name
// the drum and variant.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace tinykit {

struct SpriteSpec {
    const char* file;
    int width;
    int height;
    std::uint8_t value;
};

// Values chosen apart from the picture's (all 0x80 and above), so that
// And, Or and Xor drawing give results that tell the modes apart.
inline const std::vector<SpriteSpec>& sprites() {
    static const std::vector<SpriteSpec> list = {
        {"meter01.awd", 10, 4, 0x11}, {"meter02.awd", 10, 4, 0x12},
        {"meter03.awd", 10, 4, 0x13}, {"meter04.awd", 10, 4, 0x14},
        {"pow.awd", 20, 16, 0x0F},    {"powmask.awd", 20, 16, 0xF0},
        {"demo.awd", 24, 6, 0x03},    {"demomask.awd", 24, 6, 0xFC},
        {"play.awd", 10, 8, 0x21},    {"stop.awd", 10, 8, 0x22},
        {"pause.awd", 10, 8, 0x23},
        {"1.awd", 4, 6, 0x41}, {"2.awd", 4, 6, 0x42}, {"3.awd", 4, 6, 0x43},
        {"4.awd", 4, 6, 0x44}, {"5.awd", 4, 6, 0x45}, {"6.awd", 4, 6, 0x46},
        {"7.awd", 4, 6, 0x47}, {"8.awd", 4, 6, 0x48}, {"9.awd", 4, 6, 0x49},
        {"0.awd", 4, 6, 0x40}, {"#.awd", 4, 6, 0x4A},
        {"ss01.awd", 6, 6, 0x51}, {"ss02.awd", 6, 6, 0x52},
        {"ss03.awd", 6, 6, 0x53}, {"ss04.awd", 6, 6, 0x54},
        {"sel.awd", 11, 8, 0x60},
        {"sel01.awd", 10, 4, 0x71}, {"sel02.awd", 10, 4, 0x72},
        {"sel03.awd", 10, 4, 0x73}, {"sel04.awd", 10, 4, 0x74},
        {"selhit.awd", 13, 10, 0x07},
    };
    return list;
}

inline SpriteSpec sprite(const std::string& file) {
    for (const SpriteSpec& s : sprites()) {
        if (file == s.file) return s;
    }
    return {"", 0, 0, 0};
}

inline void putWord(std::string& bytes, int value) {
    bytes += static_cast<char>(value & 0xFF);
    bytes += static_cast<char>((value >> 8) & 0xFF);
}

// A sprite file: the two dimensions, then the block with its own header.
inline std::string spriteFile(int width, int height, std::uint8_t value) {
    std::string bytes;
    putWord(bytes, width);
    putWord(bytes, height);
    putWord(bytes, 8 * width);
    putWord(bytes, height);
    bytes.append(static_cast<std::size_t>(width * height), static_cast<char>(value));
    return bytes;
}

inline std::uint8_t picturePixel(int x, int y) {
    return static_cast<std::uint8_t>(0x80 | ((x + 3 * y) & 0x7F));
}

inline std::string pictureFile() {
    std::string bytes(1078, '\0');
    bytes[0] = 'B';
    bytes[1] = 'M';
    for (int row = 199; row >= 0; --row) {
        for (int x = 0; x < 320; ++x) bytes += static_cast<char>(picturePixel(x, row));
    }
    return bytes;
}

inline std::uint8_t paletteComponent(int index, int component) {
    return static_cast<std::uint8_t>((index * (component + 1) + 7) & 63);
}

inline std::string paletteFile() {
    std::string bytes;
    for (int i = 0; i < 256; ++i) {
        for (int c = 0; c < 3; ++c) bytes += static_cast<char>(paletteComponent(i, c));
    }
    return bytes;
}

// The byte every played sample of a drum's variant has.
inline std::uint8_t waveByte(int instrument, int variant) {
    return static_cast<std::uint8_t>(instrument * 16 + variant);
}

inline int waveLength(int instrument, int variant) {
    return 400 + 40 * instrument + 10 * variant;
}

inline std::string waveFile(int instrument, int variant) {
    return std::string(static_cast<std::size_t>(waveLength(instrument, variant)),
                       static_cast<char>(waveByte(instrument, variant)));
}

// The recordings of each drum, by the numbers in their names, variant 1..3.
inline std::string waveFileName(int instrument, int number) {
    static const char* const stems[9] = {"", "kick", "snare", "hihat", "ohat", "crash", "hitom", "medtom", "lotom"};
    return std::string("data/") + stems[instrument] + "0" + std::to_string(number) + ".wav";
}

// Every file of a kit. The snare's files are written by their names, so
// that the table's swapped entries show in what is played.
inline std::map<std::string, std::string> files(const std::string& defaultTxt = "1\r\n2\r\n3\r\n4\r\n",
                                                const std::string& demoTxt = "1\r\n2\r\n-1\r\n") {
    std::map<std::string, std::string> kit;
    for (const SpriteSpec& s : sprites()) kit[std::string("data/") + s.file] = spriteFile(s.width, s.height, s.value);
    kit["data/ketoba.pal"] = paletteFile();
    kit["data/ketoba.bmp"] = pictureFile();
    for (int instrument = 1; instrument <= 8; ++instrument) {
        for (int number = 1; number <= 3; ++number) {
            kit[waveFileName(instrument, number)] = waveFile(instrument, number);
        }
    }
    kit["default.txt"] = defaultTxt;
    kit["demo.txt"] = demoTxt;
    return kit;
}

}  // namespace tinykit
