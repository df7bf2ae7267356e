#include "sound_file.h"

#include <sndfile.h>
#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <memory>
#include <stdexcept>
#include <string>

#include "synth.h"
#include "wave_layout.h"

namespace fs = std::filesystem;

namespace {

// Below this a sample is the recording's silence: a sixteenth of the 8-bit
// kit's step at full scale.
constexpr double noiseFloor = 0.0005;
// Faster than this, a header is not telling the truth about a drum.
constexpr int highestRate = 768000;

struct Window {
    std::vector<double> mono;   // pre-roll, then the sound, at the file's rate
    long long before = 0;       // frames of silence skipped
    long long consumed = 0;     // frames read from the file
    long long first = -1, last = -1;  // the first and last frames above the floor, in `mono`
};

using File = std::unique_ptr<SNDFILE, int (*)(SNDFILE*)>;

// Reads up to `frames` frames from the sound's start, skipping the silence
// before it but for `preRoll` frames.
Window readWindow(SNDFILE* in, const SF_INFO& info, long long frames, long long preRoll, const fs::path& file) {
    Window w;
    std::deque<double> held;  // the last frames of silence
    std::vector<double> block(static_cast<std::size_t>(4096) * static_cast<std::size_t>(info.channels));
    while (static_cast<long long>(w.mono.size()) < frames) {
        const sf_count_t got = sf_readf_double(in, block.data(), 4096);
        if (got <= 0) break;
        w.consumed += got;
        for (sf_count_t f = 0; f < got && static_cast<long long>(w.mono.size()) < frames; ++f) {
            double sum = 0;
            for (int c = 0; c < info.channels; ++c) {
                const double v = block[static_cast<std::size_t>(f * info.channels + c)];
                sum += std::isfinite(v) ? v : 0.0;  // a float file may hold NaN or infinity
            }
            const double s = sum / info.channels;
            const bool heard = std::abs(s) > noiseFloor;
            if (w.first < 0 && !heard) {
                held.push_back(s);
                if (static_cast<long long>(held.size()) > preRoll) {
                    held.pop_front();
                    ++w.before;
                }
                continue;
            }
            if (w.first < 0) {
                w.mono.assign(held.begin(), held.end());
                w.first = static_cast<long long>(w.mono.size());
            }
            if (heard) w.last = static_cast<long long>(w.mono.size());
            w.mono.push_back(s);
        }
    }
    if (sf_error(in) != SF_ERR_NO_ERROR) throw std::runtime_error(file.string() + ": cannot be read to its end");
    return w;
}

// The file's frames, from the header where it knows, else counted.
long long framesIn(SNDFILE* in, const SF_INFO& info, long long readSoFar) {
    if (info.frames > 0 && info.frames < SF_COUNT_MAX) return std::max(readSoFar, static_cast<long long>(info.frames));
    long long more = readSoFar;
    std::vector<double> block(static_cast<std::size_t>(4096) * static_cast<std::size_t>(info.channels));
    for (sf_count_t got; (got = sf_readf_double(in, block.data(), 4096)) > 0;) more += got;
    return more;
}

std::vector<double> resample(const std::vector<double>& in, int rate, std::size_t most) {
    if (rate == static_cast<int>(sampleRate)) return std::vector<double>(in.begin(), in.begin() + static_cast<long>(std::min(most, in.size())));
    const double ratio = sampleRate / rate;
    std::vector<double> out(std::min(most, static_cast<std::size_t>(std::ceil(in.size() * ratio)) + 16));
    std::size_t done = 0;
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT64_I, SOXR_FLOAT64_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    soxr_error_t error = soxr_oneshot(rate, sampleRate, 1, in.data(), in.size(), nullptr, out.data(), out.size(), &done,
                                      &io, &quality, nullptr);
    if (error) throw std::runtime_error(std::string("resampling failed: ") + error);
    out.resize(done);
    return out;
}

}  // namespace

Take readSoundFile(const fs::path& file) {
    SF_INFO info{};
    File in(sf_open(file.string().c_str(), SFM_READ, &info), sf_close);
    if (!in) throw std::runtime_error(file.string() + ": not a sound file that can be read (" + sf_strerror(nullptr) + ")");
    if (info.samplerate <= 0 || info.samplerate > highestRate || info.channels <= 0)
        throw std::runtime_error(file.string() + ": a rate of " + std::to_string(info.samplerate) +
                                 " Hz is not one a drum sound is recorded at");
    const int rate = info.samplerate;
    // What the kit can hold, at the file's rate, and a little for the
    // resampler's filter to settle on at either end.
    const long long preRoll = std::max(1, rate / 1000);
    const long long frames = static_cast<long long>(std::ceil((longestSignal + 64.0) * rate / sampleRate)) + preRoll + 64;
    Window w = readWindow(in.get(), info, frames, preRoll, file);
    if (w.first < 0) throw std::runtime_error(file.string() + ": holds only silence, once mixed to mono");
    const long long sounding = w.last - w.first + 1;
    if (sounding * 1000 < rate)
        throw std::runtime_error(file.string() + ": its sound lasts " + std::to_string(sounding) +
                                 (sounding == 1 ? " sample at " : " samples at ") +
                                 std::to_string(rate) + " Hz, under a millisecond: not a drum");
    Take take;
    take.seconds = static_cast<double>(framesIn(in.get(), info, w.consumed) - w.before) / rate;
    take.samples = resample(w.mono, rate, static_cast<std::size_t>(longestSignal) + 1024);
    return take;
}
