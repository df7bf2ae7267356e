// Sound files written with libsndfile for the import tests, and what the
// tests measure of the waves kitgen makes from them.
#pragma once

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sndfile.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/kit/kit_files.h"

namespace kit {

constexpr double pi = 3.14159265358979323846;

// Writes `frames` frames of `channels` channels, sample (frame, channel) from `at`.
inline void writeSound(const std::filesystem::path& path, int format, int rate, int channels, long frames,
                       const std::function<double(long, int)>& at) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* f = sf_open(path.string().c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr) << path << ": " << sf_strerror(nullptr);
    std::vector<double> block(static_cast<std::size_t>(frames * channels));
    for (long i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c) block[static_cast<std::size_t>(i * channels + c)] = at(i, c);
    sf_writef_double(f, block.data(), frames);
    sf_close(f);
}

// A mono 16-bit WAV at 22050 Hz: a decaying 180 Hz tone peaking near `peak`.
inline void writeDrum(const std::filesystem::path& path, double peak, double seconds = 0.3) {
    writeSound(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 22050, 1, static_cast<long>(seconds * 22050), [peak](long i, int) {
        const double t = i / 22050.0;
        return peak * std::sin(2 * pi * 180 * t + pi / 2) * std::exp(-t / 0.08);
    });
}

// A wave's played samples, in steps from silence.
inline std::vector<int> playedSteps(const std::filesystem::path& wave) {
    std::vector<int> steps;
    for (std::uint8_t b : playedBytes(readBytes(wave))) steps.push_back(b - 128);
    return steps;
}

inline int peakSteps(const std::filesystem::path& wave) {
    int top = 0;
    for (int s : playedSteps(wave)) top = std::max(top, std::abs(s));
    return top;
}

// The level of a wave's first 50 ms of sound, in dB.
inline double levelOf(const std::filesystem::path& wave) {
    std::vector<int> s = playedSteps(wave);
    std::size_t first = 0;
    while (first < s.size() && s[first] == 0) ++first;
    double sum = 0;
    for (std::size_t i = first; i < first + 1102 && i < s.size(); ++i) sum += s[i] * s[i];
    return 10 * std::log10(sum / 1102);
}

inline double dB(double ratio) { return 20 * std::log10(ratio); }

// Runs a program and keeps its exit status and the most memory it held, in MB.
struct PeakRun {
    int status = -1;
    double megabytes = 0;
};

inline PeakRun runMeasured(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    PeakRun run;
    if (posix_spawn(&pid, argv[0], &quiet, nullptr, argv.data(), environ) != 0) return run;
    posix_spawn_file_actions_destroy(&quiet);
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid) return run;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.megabytes = usage.ru_maxrss / 1024.0;
    return run;
}

}  // namespace kit
