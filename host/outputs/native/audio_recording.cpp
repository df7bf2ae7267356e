/*
 * Records sample bytes as WAV, Wave64 or FLAC through libsndfile. AudioRecording::open() picks the
 * kind from the name and wraps the opened output in a SoundFileFormat, which it hands to an
 * OutputWriter; write() then only queues bytes, and the writer's thread drives the format from its
 * begin() to its close(). The output and libsndfile share one descriptor, which stays with the
 * output, so the sound file has to be closed first.
 */
#include "host/outputs/audio_recording.h"

#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include "host/outputs/output_file.h"

namespace host {

namespace {

struct SoundFileFormat : OutputFormat {
    SoundFileFormat(std::unique_ptr<OutputFile> output, RecordingFormat kind) : output(std::move(output)), kind(kind) {}
    ~SoundFileFormat() override {
        // close() clears `file`, so this acts only when close() was not reached. The output is
        // still there, as members are destroyed after this body.
        if (file) sf_close(file);
    }

    bool begin(std::string& problem) override;

    bool write(const std::vector<std::uint8_t>& bytes, std::string& problem) override {
        // The length before this block, to which close() cuts a FLAC file back after a failure. A
        // pipe cannot seek and gives -1, which rules the cut out.
        goodLength = lseek(output->descriptor, 0, SEEK_END);
        sf_count_t written = 0;
        errno = 0;
        if (kind == RecordingFormat::flac) {
            std::vector<short> samples(bytes.size());
            // Centres the byte and scales it to 16 bits, whose upper byte is the stored 8-bit
            // sample: 0 becomes -32768, 128 becomes 0 and 255 becomes 32512.
            std::transform(bytes.begin(), bytes.end(), samples.begin(),
                           [](std::uint8_t b) { return static_cast<short>((b - 128) * 256); });
            written = sf_write_short(file, samples.data(), static_cast<sf_count_t>(samples.size()));
        } else {
            written = sf_write_raw(file, bytes.data(), static_cast<sf_count_t>(bytes.size()));
        }
        if (written == static_cast<sf_count_t>(bytes.size()) && sf_error(file) == SF_ERR_NO_ERROR) return true;
        problem = errno ? errorText(errno) : sf_strerror(file);
        return false;
    }

    bool keep(std::string& problem) override {
        if (!syncOutputFile(output->descriptor, problem)) return false;
        // FLAC's header counts nothing until the end, which a decoder takes
        // as "length unknown" and reads every whole frame.
        if (kind != RecordingFormat::flac) sf_command(file, SFC_UPDATE_HEADER_NOW, nullptr, 0);
        return true;
    }

    // A sample is a byte, so a wave file is whole wherever it stops; a
    // FLAC file only at the end of a frame.
    void cutBack() override { cut = true; }

    bool close(std::string& problem) override {
        // No sound file means that begin() failed, so only the output is left to close.
        if (!file) return output->close(problem);
        bool good = syncOutputFile(output->descriptor, problem);
        // The handle is gone whatever sf_close() returns. An earlier problem is not overwritten.
        if (sf_close(file) != 0 && good) {
            problem = "the header could not be written";
            good = false;
        }
        file = nullptr;
        // After a failed write whatever the closing flushed would be a
        // torn end.
        if (cut && goodLength >= 0 && kind == RecordingFormat::flac) (void)ftruncate(output->descriptor, goodLength);
        std::string closing;
        if (!output->close(closing) && good) {
            problem = closing;
            good = false;
        }
        return good;
    }

    void discard() override { output->discard(); }
    void stopWaiting() override { output->stopWaiting(); }

    std::unique_ptr<OutputFile> output;
    SNDFILE* file = nullptr;
    RecordingFormat kind;
    off_t goodLength = -1;
    bool cut = false;
};

bool SoundFileFormat::begin(std::string& problem) {
    if (!output->begin(problem)) return false;
    SF_INFO info{};
    info.samplerate = static_cast<int>(recordingRate);
    info.channels = 1;
    switch (kind) {
    case RecordingFormat::wav: info.format = SF_FORMAT_RF64 | SF_FORMAT_PCM_U8; break;
    case RecordingFormat::w64: info.format = SF_FORMAT_W64 | SF_FORMAT_PCM_U8; break;
    case RecordingFormat::flac: info.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_S8; break;
    }
    errno = 0;
    // SF_FALSE leaves the descriptor open when the sound file is closed; close() still needs it
    // for the cut and for the output's own closing.
    file = sf_open_fd(output->descriptor, SFM_WRITE, &info, SF_FALSE);
    if (!file) {
        problem = errno ? errorText(errno) : sf_strerror(nullptr);
        return false;
    }
    if (kind == RecordingFormat::wav) {
        // A RIFF header until the file outgrows it, so that it stays a
        // plain WAV file for every reader.
        sf_command(file, SFC_RF64_AUTO_DOWNGRADE, nullptr, SF_TRUE);
        sf_command(file, SFC_UPDATE_HEADER_NOW, nullptr, 0);
    }
    if (sf_error(file) != SF_ERR_NO_ERROR) {
        problem = errno ? errorText(errno) : sf_strerror(file);
        return false;
    }
    return true;
}

}  // namespace

bool AudioRecording::open(const std::string& path, std::string& problem) {
    const std::optional<RecordingFormat> kind = recordingFormatFor(path);
    if (!kind) {
        problem = "the name must end in .wav, .flac or .w64";
        return false;
    }
    auto output = std::make_unique<OutputFile>();
    if (!output->open(path, problem)) return false;
    // Asked before the move below, which leaves `output` empty.
    const bool holdsEarlier = output->holdsEarlier();
    writer = std::make_unique<OutputWriter>(std::make_unique<SoundFileFormat>(std::move(output), *kind));
    // When the output holds something earlier, nothing is begun yet: the writer starts once its
    // begin() is called or its queue is full, and a finish() before that discards the output.
    if (!holdsEarlier) writer->begin();
    return true;
}

void AudioRecording::write(const std::vector<std::uint8_t>& samples) {
    if (writer) writer->push(samples);
}

}  // namespace host
