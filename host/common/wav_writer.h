// The card's output as a WAV file: mono, 8-bit unsigned, at the card's
// rate rounded to whole hertz. The sizes in the header are filled in when
// the file is finished.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace host {

constexpr std::uint32_t recordingRate = 22222;  // machine::outputRate, rounded

struct WavWriter {
    WavWriter() = default;
    ~WavWriter();
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;

    bool open(const std::string& path);
    void write(const std::vector<std::uint8_t>& samples);
    // Writes the header's sizes and closes; false if anything failed.
    bool finish();
    bool isOpen() const { return file != nullptr; }

    std::FILE* file = nullptr;
    std::uint32_t sampleCount = 0;
    bool failed = false;
};

}  // namespace host
