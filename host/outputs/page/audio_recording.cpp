// --record-audio in the page, where there is no libsndfile: the WAV file
// written byte for byte as the native host's libsndfile writes it (a RIFF
// header with a JUNK chunk kept for RF64, WAVE_FORMAT_EXTENSIBLE, a fact
// chunk, and the data padded to an even length), so that the page's
// recordings equal the native ones. FLAC and Wave64 are the native host's.
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>

#include "host/outputs/audio_recording.h"
#include "host/outputs/output_file.h"

namespace host {
namespace {

constexpr std::size_t headerBytes = 112;

void put16(std::uint8_t* at, std::uint32_t value) {
    for (int i = 0; i < 2; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}
void put32(std::uint8_t* at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::array<std::uint8_t, headerBytes> waveHeader(std::uint32_t samples) {
    std::array<std::uint8_t, headerBytes> h{};
    auto tag = [&h](std::size_t at, const char* text) { std::copy(text, text + 4, h.begin() + static_cast<long>(at)); };
    tag(0, "RIFF");
    put32(&h[4], static_cast<std::uint32_t>(headerBytes - 8 + samples + (samples & 1)));
    tag(8, "WAVE");
    tag(12, "JUNK");
    put32(&h[16], 24);  // room for a ds64 chunk, all zero
    tag(44, "fmt ");
    put32(&h[48], 40);
    put16(&h[52], 0xFFFE);  // WAVE_FORMAT_EXTENSIBLE
    put16(&h[54], 1);       // mono
    put32(&h[56], recordingRate);
    put32(&h[60], recordingRate);  // a byte a sample
    put16(&h[64], 1);
    put16(&h[66], 8);
    put16(&h[68], 22);
    put16(&h[70], 8);  // valid bits
    put32(&h[72], 4);  // front centre
    // KSDATAFORMAT_SUBTYPE_PCM
    constexpr std::uint8_t pcm[16] = {1, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};
    std::copy(pcm, pcm + 16, h.begin() + 76);
    tag(92, "fact");
    put32(&h[96], 4);
    put32(&h[100], samples);
    tag(104, "data");
    put32(&h[108], samples);
    return h;
}

struct WaveFormat : OutputFormat {
    explicit WaveFormat(std::FILE* file) : file(file) {}
    ~WaveFormat() override {
        if (file) std::fclose(file);
    }

    bool write(const std::vector<std::uint8_t>& bytes, std::string& problem) override {
        if (std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) {
            problem = errorText(errno);
            return false;
        }
        samples += static_cast<std::uint32_t>(bytes.size());
        return true;
    }

    bool keep(std::string& problem) override { return header(problem); }
    void cutBack() override {}

    bool close(std::string& problem) override {
        bool good = true;
        if (samples & 1) good = std::fputc(0, file) != EOF;
        good = good && header(problem);
        if (std::fclose(file) != 0 && good) {
            problem = errorText(errno);
            good = false;
        }
        file = nullptr;
        return good;
    }

    bool header(std::string& problem) {
        const auto h = waveHeader(samples);
        const long end = std::ftell(file);
        if (std::fseek(file, 0, SEEK_SET) != 0 || std::fwrite(h.data(), 1, h.size(), file) != h.size() ||
            std::fseek(file, end, SEEK_SET) != 0) {
            problem = errorText(errno);
            return false;
        }
        return true;
    }

    std::FILE* file;
    std::uint32_t samples = 0;
};

}  // namespace

bool AudioRecording::open(const std::string& path, std::string& problem) {
    if (recordingFormatFor(path) != RecordingFormat::wav) {
        problem = "the page records .wav files only";
        return false;
    }
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        problem = errorText(errno);
        return false;
    }
    const auto h = waveHeader(0);
    if (std::fwrite(h.data(), 1, h.size(), file) != h.size()) {
        problem = errorText(errno);
        std::fclose(file);
        return false;
    }
    writer = std::make_unique<OutputWriter>(std::make_unique<WaveFormat>(file));
    return true;
}

void AudioRecording::write(const std::vector<std::uint8_t>& samples) {
    if (writer) writer->push(samples);
}

}  // namespace host
