#include "sound_file.h"

#include <sndfile.h>
#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include "synth.h"

namespace fs = std::filesystem;

namespace {

struct Decoded {
    std::vector<double> mono;
    int rate = 0;
    int channels = 0;
};

Decoded decode(const fs::path& file) {
    SF_INFO info{};
    SNDFILE* in = sf_open(file.string().c_str(), SFM_READ, &info);
    if (!in) throw std::runtime_error(file.string() + ": not a sound file that can be read (" + sf_strerror(nullptr) + ")");
    Decoded d;
    d.rate = info.samplerate;
    d.channels = info.channels;
    std::vector<double> frames(static_cast<std::size_t>(4096 * std::max(1, info.channels)));
    for (;;) {
        sf_count_t got = sf_readf_double(in, frames.data(), 4096);
        if (got <= 0) break;
        for (sf_count_t f = 0; f < got; ++f) {
            double sum = 0;
            for (int c = 0; c < info.channels; ++c) {
                double v = frames[static_cast<std::size_t>(f * info.channels + c)];
                sum += std::isfinite(v) ? v : 0.0;  // a float file may hold NaN or infinity
            }
            d.mono.push_back(sum / info.channels);
        }
        // More than ten minutes is not a drum; stop before memory runs out.
        if (d.mono.size() > static_cast<std::size_t>(info.samplerate) * 600) break;
    }
    const int error = sf_error(in);
    sf_close(in);
    if (error != SF_ERR_NO_ERROR) throw std::runtime_error(file.string() + ": cannot be read to its end");
    if (d.mono.empty() || d.rate <= 0 || d.channels <= 0) throw std::runtime_error(file.string() + ": holds no sound");
    return d;
}

std::vector<double> resample(const std::vector<double>& in, int rate) {
    if (rate == static_cast<int>(sampleRate)) return in;
    const double ratio = sampleRate / rate;
    std::vector<double> out(static_cast<std::size_t>(std::ceil(in.size() * ratio)) + 16);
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

std::vector<double> readSoundFile(const fs::path& file) {
    Decoded d = decode(file);
    return resample(d.mono, d.rate);
}
