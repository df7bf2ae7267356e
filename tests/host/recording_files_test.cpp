// The recordings, PNG and dump files that both hosts write.
#include <gtest/gtest.h>

#include <png.h>
#include <sndfile.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "host/outputs/audio_recording.h"
#include "host/outputs/screen_files.h"
#include "tests/support/recording.h"
#include "tests/support/test_pc.h"

namespace {

// Writes recordings, screenshots and dumps through the host's own writers, then reads them back by
// other means: testpc::readRecording for sound, libpng in decode for pictures, and bytesOf with
// le32 for raw headers. The short recordings go through record, which opens, writes block by block
// and finishes, so a file is complete before a test looks at it. Failures are checked through the
// return value and the problem text. The last test, on a file past 4 GiB, runs only on request.
std::vector<std::uint8_t> bytesOf(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Lowest byte first: 24 01 00 00 in hex gives 0x124, or 292. The caller must make sure that four
// bytes exist at `at`, because the index is not checked.
std::uint32_t le32(const std::vector<std::uint8_t>& b, std::size_t at) {
    // Only the top byte needs the cast: a byte is promoted to a signed int, and 0x80 or more
    // shifted by 24 would run into the sign bit.
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

// Writes `samples` in blocks to `name` and finishes the recording.
void record(const std::filesystem::path& path, const std::vector<std::vector<std::uint8_t>>& blocks) {
    host::AudioRecording recording;
    std::string problem;
    // ASSERT leaves only this helper, which must return void for it. The calling test records the
    // failure but carries on.
    ASSERT_TRUE(recording.open(path.string(), problem)) << problem;
    for (const auto& block : blocks) recording.write(block);
    EXPECT_EQ(recording.finish(), "");
}

TEST(AudioRecording, AWavFileIsMonoEightBitUnsignedAtTheCardsRate) {
    testpc::TempDir dir;
    auto path = dir.path / "a.wav";
    record(path, {{128, 0, 255}, {7}});
    auto b = bytesOf(path);
    // Guards the fixed offsets read below, which would otherwise run past the end of a short file.
    ASSERT_GE(b.size(), 48u);
    EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "RIFF") << "a RIFF WAV while it is small";
    // A RIFF size leaves out the 4-byte tag and the size field itself, hence the 8.
    EXPECT_EQ(le32(b, 4), b.size() - 8);
    EXPECT_EQ(std::string(b.begin() + 8, b.begin() + 12), "WAVE");
    testpc::Recording r = testpc::readRecording(path);
    EXPECT_EQ(r.problem, "");
    EXPECT_EQ(r.format, SF_FORMAT_WAVEX | SF_FORMAT_PCM_U8);
    EXPECT_EQ(r.rate, 22222);
    EXPECT_EQ(r.channels, 1);
    EXPECT_EQ(r.samples, (std::vector<std::uint8_t>{128, 0, 255, 7}));
}

TEST(AudioRecording, EachFormatGivesBackEveryByteAsTheCardPlayedIt) {
    std::vector<std::uint8_t> everyValue;
    // 97 is odd, so each run of 256 steps meets every byte value once, in mixed order: 0, 97, 194,
    // 35 and so on. The extra one makes the length odd, 769.
    for (int i = 0; i < 3 * 256 + 1; ++i) everyValue.push_back(static_cast<std::uint8_t>(i * 97));
    struct Case {
        const char* name;
        int format;
    };
    // r.WAV shows that the extension's case does not matter. FLAC holds signed samples, so there
    // the unsigned 128 is stored as 0 and has to be shifted back on reading.
    for (Case c : {Case{"r.wav", SF_FORMAT_WAVEX | SF_FORMAT_PCM_U8}, Case{"r.WAV", SF_FORMAT_WAVEX | SF_FORMAT_PCM_U8},
                   Case{"r.w64", SF_FORMAT_W64 | SF_FORMAT_PCM_U8}, Case{"r.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_S8}}) {
        testpc::TempDir dir;
        // The empty block must neither add a sample nor end the recording: 769 + 1 + 0 + 2 gives
        // 772 samples.
        record(dir.path / c.name, {everyValue, {1}, {}, {2, 3}});
        testpc::Recording r = testpc::readRecording(dir.path / c.name);
        EXPECT_EQ(r.problem, "") << c.name;
        EXPECT_EQ(r.format, c.format) << c.name;
        EXPECT_EQ(r.rate, 22222) << c.name;
        std::vector<std::uint8_t> expected = everyValue;
        expected.insert(expected.end(), {1, 2, 3});
        EXPECT_EQ(r.samples, expected) << c.name;
    }
}

TEST(AudioRecording, AnOddDataChunkIsPadded) {
    testpc::TempDir dir;
    auto path = dir.path / "odd.wav";
    // Three one-byte samples make an odd data chunk, and RIFF starts chunks at even offsets, so a
    // pad byte has to follow.
    record(path, {{1, 2, 3}});
    auto b = bytesOf(path);
    EXPECT_EQ(b.size() % 2, 0u);
    EXPECT_EQ(le32(b, 4), b.size() - 8) << "the RIFF size counts the pad byte";
    EXPECT_EQ(testpc::readRecording(path).samples, (std::vector<std::uint8_t>{1, 2, 3})) << "the pad is no sample";
}

TEST(AudioRecording, AnUnknownExtensionOrAFullDeviceIsRefused) {
    host::AudioRecording recording;
    std::string problem;
    EXPECT_FALSE(recording.open("/tmp/ketoba-never.mp3", problem));
    EXPECT_NE(problem.find(".wav, .flac or .w64"), std::string::npos) << problem;
    // The refusal must come before anything is created under that name.
    EXPECT_FALSE(std::filesystem::exists("/tmp/ketoba-never.mp3"));
    if (std::filesystem::exists("/dev/full")) {
        host::AudioRecording full;
        if (full.open("/dev/full", problem)) {
            full.write({1, 2, 3});
            EXPECT_NE(full.finish(), "") << "a write to /dev/full fails";
        }
    }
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
    // libpng reports an error by jumping back to this point, where setjmp then returns non-zero.
    // Without a jump target its default handler would abort the whole test program.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(file);
        return out;
    }
    png_init_io(png, file);
    // No transformation, so the pixels stay palette indexes and the depth and colour type are
    // those of the file.
    png_read_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    out.width = png_get_image_width(png, info);
    out.height = png_get_image_height(png, info);
    out.bitDepth = png_get_bit_depth(png, info);
    out.colourType = png_get_color_type(png, info);
    png_colorp colours = nullptr;
    int count = 0;
    png_get_PLTE(png, info, &colours, &count);
    // Copied, because the palette and the rows belong to libpng and go with the read struct below.
    out.palette.assign(colours, colours + count);
    png_bytepp rows = png_get_rows(png, info);
    // One byte per pixel, which holds for the 8-bit palette pictures expected here but not for RGB
    // or packed ones.
    for (png_uint_32 y = 0; y < out.height; ++y) out.pixels.insert(out.pixels.end(), rows[y], rows[y] + out.width);
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return out;
}

TEST(Screenshot, IsAnEightBitPalettePngOfTheShownScreen) {
    testpc::TempDir dir;
    pc::Machine pc{pc::MachineConfig{}};
    pc.display.setMode(0x13);
    // The DAC takes 6-bit levels, which the PNG widens to 8 by repeating the top bits: 63 becomes
    // 252 + 3 = 255, 32 becomes 128 + 2 = 130, and 1 becomes 4 + 0 = 4.
    pc.dac.load(1, 63, 32, 1);
    pc.memory.at(pc::videoMemoryAddress)[0] = 1;
    // Offset 63999 is the last pixel of the 320 by 200 screen. Its 0x81 comes out as 1 only if the
    // mask 0x7F set below is applied.
    pc.memory.at(pc::videoMemoryAddress)[320 * 199 + 319] = 0x81;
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
    pc::Machine pc{pc::MachineConfig{}};
    std::string problem;
    EXPECT_FALSE(host::writeScreenshot("/nonexistent/ketoba/s.png", pc.shownScreen(), problem));
    // The message has to name the path, so that the user can tell which output failed.
    EXPECT_NE(problem.find("/nonexistent/ketoba/s.png"), std::string::npos);
    EXPECT_FALSE(host::writeBytes("/nonexistent/ketoba/d.bin", {1}, problem));
}

}  // namespace

namespace {

// 4 GiB and a little more of sound: the RIFF sizes would wrap, so the file
// must have become RF64. Takes a minute and 4 GiB of disk: set
// KETOBA_BIG_RECORDING=1 (and TMPDIR to a roomy disk) to run it.
TEST(AudioRecording, PastFourGibibytesAWavFileBecomesRf64) {
    // Only the variable's presence counts, so even a value of 0 runs the test.
    if (!std::getenv("KETOBA_BIG_RECORDING")) GTEST_SKIP() << "set KETOBA_BIG_RECORDING=1 to write 4 GiB";
    testpc::TempDir dir;
    const auto path = dir.path / "big.wav";
    const std::vector<std::uint8_t> block(1 << 20, 77);
    // 4096 blocks of 1 MiB are exactly 2^32 bytes, and three more go clearly past it. With the
    // last 3 bytes that makes 4298113027 samples, a count that a 32-bit field would wrap to
    // 3145731.
    const std::int64_t blocks = 4 * 1024 + 3;
    {
        host::AudioRecording recording;
        std::string problem;
        ASSERT_TRUE(recording.open(path.string(), problem)) << problem;
        for (std::int64_t i = 0; i < blocks; ++i) recording.write(block);
        recording.write({1, 2, 3});
        ASSERT_EQ(recording.finish(), "");
    }
    EXPECT_GT(std::filesystem::file_size(path), std::uintmax_t{1} << 32);
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    // The mask drops the sample format and leaves just the container to compare.
    EXPECT_EQ(info.format & SF_FORMAT_TYPEMASK, SF_FORMAT_RF64);
    // A frame is one byte in a mono 8-bit file. blocks is 64 bits wide, so the product does not
    // overflow.
    EXPECT_EQ(info.frames, blocks * (1 << 20) + 3);
    std::uint8_t tail[3] = {};
    // Reading the end proves that offsets past 4 GiB still lead to the right samples.
    sf_seek(file, info.frames - 3, SEEK_SET);
    EXPECT_EQ(sf_read_raw(file, tail, 3), 3);
    EXPECT_EQ(tail[2], 3);
    sf_close(file);
}

}  // namespace
