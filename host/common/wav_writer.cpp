/*
 * Writes samples behind a 44-byte header whose sizes are not known until the end. open puts down a
 * header for zero samples to hold the place, write appends and counts, and finish pads, goes back
 * to the start and overwrites the header. A failed write of samples sets failed, which makes
 * finish return false.
 */
#include "host/common/wav_writer.h"

#include <array>

namespace host {

namespace {

// Low byte first, as RIFF requires, whatever the host's byte order.
void put32(std::uint8_t* at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::array<std::uint8_t, 44> header(std::uint32_t samples) {
    std::array<std::uint8_t, 44> h{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ',
                                   16, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                   1, 0, 8, 0, 'd', 'a', 't', 'a', 0, 0, 0, 0};
    // Five samples give 36 + 5 + 1 = 42 here, 8 less than the 50-byte file, while the data size
    // stays 5.
    put32(&h[4], 36 + samples + (samples & 1));  // the pad byte counts in the RIFF size
    put32(&h[24], recordingRate);
    put32(&h[28], recordingRate);  // bytes a second: one byte a sample
    put32(&h[40], samples);
    return h;
}

}  // namespace

WavWriter::~WavWriter() {
    if (file) finish();
}

bool WavWriter::open(const std::string& path) {
    file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    auto h = header(0);
    failed = std::fwrite(h.data(), 1, h.size(), file) != h.size();
    return !failed;
}

void WavWriter::write(const std::vector<std::uint8_t>& samples) {
    if (!file || samples.empty()) return;
    if (std::fwrite(samples.data(), 1, samples.size(), file) != samples.size()) failed = true;
    sampleCount += static_cast<std::uint32_t>(samples.size());
}

bool WavWriter::finish() {
    if (!file) return !failed;
    if (sampleCount & 1) std::fputc(0, file);  // RIFF chunks are padded to even sizes
    auto h = header(sampleCount);
    if (std::fseek(file, 0, SEEK_SET) != 0 || std::fwrite(h.data(), 1, h.size(), file) != h.size()) failed = true;
    if (std::fclose(file) != 0) failed = true;
    file = nullptr;
    return !failed;
}

}  // namespace host
