// The WAV, PNG and dump files that both hosts write.
#include <gtest/gtest.h>

#include <png.h>

#include <fstream>
#include <iterator>

#include "host/common/screen_files.h"
#include "host/common/wav_writer.h"
#include "tests/support/test_pc.h"

namespace {

std::vector<std::uint8_t> bytesOf(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::uint32_t le32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

TEST(WavWriter, WritesMonoEightBitAtTheCardsRate) {
    testpc::TempDir dir;
    auto path = dir.path / "a.wav";
    host::WavWriter wav;
    ASSERT_TRUE(wav.open(path.string()));
    wav.write({128, 0, 255});
    wav.write({7});
    ASSERT_TRUE(wav.finish());
    auto b = bytesOf(path);
    ASSERT_EQ(b.size(), 48u);
    EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "RIFF");
    EXPECT_EQ(le32(b, 4), 40u);
    EXPECT_EQ(std::string(b.begin() + 8, b.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(b[20], 1) << "PCM";
    EXPECT_EQ(b[22], 1) << "mono";
    EXPECT_EQ(le32(b, 24), 22222u);
    EXPECT_EQ(le32(b, 28), 22222u);
    EXPECT_EQ(b[32], 1);
    EXPECT_EQ(b[34], 8);
    EXPECT_EQ(std::string(b.begin() + 36, b.begin() + 40), "data");
    EXPECT_EQ(le32(b, 40), 4u);
    EXPECT_EQ(std::vector<std::uint8_t>(b.begin() + 44, b.end()), (std::vector<std::uint8_t>{128, 0, 255, 7}));
}

TEST(WavWriter, PadsAnOddDataChunk) {
    testpc::TempDir dir;
    auto path = dir.path / "odd.wav";
    host::WavWriter wav;
    ASSERT_TRUE(wav.open(path.string()));
    wav.write({1, 2, 3});
    ASSERT_TRUE(wav.finish());
    auto b = bytesOf(path);
    EXPECT_EQ(b.size(), 48u);
    EXPECT_EQ(le32(b, 40), 3u) << "the pad byte is not a sample";
    EXPECT_EQ(le32(b, 4), b.size() - 8) << "the RIFF size counts the pad byte";
}

struct DecodedPng {
    png_uint_32 width = 0, height = 0;
    int bitDepth = 0, colourType = 0;
    std::vector<png_color> palette;
    std::vector<std::uint8_t> pixels;
};

DecodedPng decode(const std::filesystem::path& path) {
    DecodedPng out;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(file);
        return out;
    }
    png_init_io(png, file);
    png_read_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    out.width = png_get_image_width(png, info);
    out.height = png_get_image_height(png, info);
    out.bitDepth = png_get_bit_depth(png, info);
    out.colourType = png_get_color_type(png, info);
    png_colorp colours = nullptr;
    int count = 0;
    png_get_PLTE(png, info, &colours, &count);
    out.palette.assign(colours, colours + count);
    png_bytepp rows = png_get_rows(png, info);
    for (png_uint_32 y = 0; y < out.height; ++y) out.pixels.insert(out.pixels.end(), rows[y], rows[y] + out.width);
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return out;
}

TEST(Screenshot, IsAnEightBitPalettePngOfTheShownScreen) {
    testpc::TempDir dir;
    machine::Machine pc{machine::MachineConfig{}};
    pc.display.setMode(0x13);
    pc.dac.load(1, 63, 32, 1);
    pc.memory.at(machine::videoMemoryAddress)[0] = 1;
    pc.memory.at(machine::videoMemoryAddress)[320 * 199 + 319] = 0x81;
    pc.dac.pixelMask = 0x7F;
    std::string problem;
    ASSERT_TRUE(host::writeScreenshot((dir.path / "s.png").string(), pc.shownScreen(), problem)) << problem;
    DecodedPng png = decode(dir.path / "s.png");
    EXPECT_EQ(png.width, 320u);
    EXPECT_EQ(png.height, 200u);
    EXPECT_EQ(png.bitDepth, 8);
    EXPECT_EQ(png.colourType, PNG_COLOR_TYPE_PALETTE);
    ASSERT_EQ(png.palette.size(), 256u);
    EXPECT_EQ(png.palette[1].red, 255);
    EXPECT_EQ(png.palette[1].green, 130) << "(32 << 2) | (32 >> 4)";
    EXPECT_EQ(png.palette[1].blue, 4);
    EXPECT_EQ(png.pixels[0], 1);
    EXPECT_EQ(png.pixels[63999], 1) << "the pixel mask is applied";

    ASSERT_TRUE(host::writeScreenshot((dir.path / "t.png").string(), pc.shownScreen(), problem));
    EXPECT_EQ(bytesOf(dir.path / "s.png"), bytesOf(dir.path / "t.png")) << "the same screen gives the same bytes";
}

TEST(Screenshot, AFileThatCannotBeWrittenIsReported) {
    machine::Machine pc{machine::MachineConfig{}};
    std::string problem;
    EXPECT_FALSE(host::writeScreenshot("/nonexistent/ketoba/s.png", pc.shownScreen(), problem));
    EXPECT_NE(problem.find("/nonexistent/ketoba/s.png"), std::string::npos);
    EXPECT_FALSE(host::writeBytes("/nonexistent/ketoba/d.bin", {1}, problem));
}

}  // namespace
