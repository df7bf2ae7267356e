// Kept apart from the recording itself, which the page writes its own way.
#include <cctype>
#include <filesystem>

#include "host/outputs/audio_recording.h"

namespace host {

std::optional<RecordingFormat> recordingFormatFor(const std::string& name) {
    std::string extension = std::filesystem::path(name).extension().string();
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // A name without one (a device such as /dev/stdout) takes .wav's.
    if (extension == ".wav" || extension.empty()) return RecordingFormat::wav;
    if (extension == ".w64") return RecordingFormat::w64;
    if (extension == ".flac") return RecordingFormat::flac;
    return std::nullopt;
}

}  // namespace host
