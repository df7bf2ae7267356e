/*
 * Loads a whole sound file through libsndfile and turns it into 8-bit unsigned samples, with the
 * library's error text in the result.
 */
#include "tests/support/recording.h"

#include <sndfile.h>

namespace testpc {

Recording readRecording(const std::filesystem::path& path) {
    Recording r;
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file) {
        // There is no handle to ask, so null fetches the message of the failed open.
        r.problem = sf_strerror(nullptr);
        return r;
    }
    r.format = info.format;
    r.rate = info.samplerate;
    r.channels = info.channels;
    r.frames = info.frames;
    std::vector<short> values(static_cast<std::size_t>(info.frames) * static_cast<std::size_t>(info.channels));
    const sf_count_t got = sf_read_short(file, values.data(), static_cast<sf_count_t>(values.size()));
    // A short read keeps only what came; a negative count keeps nothing.
    values.resize(static_cast<std::size_t>(got < 0 ? 0 : got));
    // 8-bit samples come back as value * 256, signed: unsigned byte b is (b - 128) * 256.
    for (short v : values) r.samples.push_back(static_cast<std::uint8_t>((v >> 8) + 128));
    if (sf_error(file) != SF_ERR_NO_ERROR) r.problem = sf_strerror(file);
    sf_close(file);
    return r;
}

}  // namespace testpc
