// --record-audio: what the card plays, one byte a sample, mono at the
// card's rate rounded to whole hertz. The file's name chooses the format:
//   .wav   8-bit unsigned PCM; a RIFF WAV, which becomes RF64 once it
//          passes the 4 GiB that a RIFF size can count
//   .w64   Sony Wave64, 8-bit unsigned PCM
//   .flac  8-bit FLAC; FLAC has no unsigned samples, so each byte b is
//          stored as the signed b - 128, which gives b back exactly
// The writing is an OutputWriter's: a cut-off file stays valid.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/outputs/output_writer.h"

namespace host {

constexpr std::uint32_t recordingRate = 22222;  // pc::outputRate, rounded

enum class RecordingFormat { wav, w64, flac };

// The format that a file name asks for, by its extension (in any case);
// a name without an extension is a WAV file.
std::optional<RecordingFormat> recordingFormatFor(const std::string& name);

struct AudioRecording {
    // Creates the file and writes its header; false with `problem` set
    // when that fails.
    bool open(const std::string& path, std::string& problem);
    void write(const std::vector<std::uint8_t>& samples);
    bool isOpen() const { return writer != nullptr; }
    bool failed() const { return writer && writer->failed(); }
    // The final header: "" when everything was written, else what failed.
    std::string finish() { return writer ? writer->finish() : ""; }

    std::unique_ptr<OutputWriter> writer;
};

}  // namespace host
