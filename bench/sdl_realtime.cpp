// The window host in real time, under a private Xvfb: CPU share paused and
// playing at the fastest tempo, step tick to DSP command, DSP command to
// its first sample handed to the sound device, underruns, and how far a
// burst's sound is from its picture.
//
//   bench_sdl_realtime [--paused SECONDS] [--playing SECONDS]
//
// Defaults: 20 s paused, 60 s playing; --playing 1800 is the half-hour run.
// Sound goes to SDL's dummy driver unless SDL_AUDIODRIVER names another.
#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app/ketoba.h"
#include "host/common/options.h"
#include "host/sdl/real_time_link.h"
#include "host/sdl/sdl_host.h"
#include "machine/machine.h"
#include "tests/sdl/xvfb_display.h"

namespace {

namespace fs = std::filesystem;

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    const std::size_t at = std::min(values.size() - 1, static_cast<std::size_t>(p / 100.0 * (values.size() - 1) + 0.5));
    return values[at];
}

void printSpread(const char* what, const std::vector<double>& ms) {
    if (ms.empty()) {
        std::printf("  %-52s no samples\n", what);
        return;
    }
    std::printf("  %-52s median %6.2f ms   p99 %6.2f ms   max %6.2f ms   (n=%zu)\n", what, percentile(ms, 50),
                percentile(ms, 99), percentile(ms, 100), ms.size());
}

std::int64_t tickOfSecond(double seconds) {
    return static_cast<std::int64_t>(seconds * machine::pitHz / 65536.0);
}

}  // namespace

int main(int argc, char** argv) {
    double pausedSeconds = 20;
    double playingSeconds = 60;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        if (name == "--paused") pausedSeconds = std::atof(argv[i + 1]);
        else if (name == "--playing") playingSeconds = std::atof(argv[i + 1]);
    }

    sdltest::XvfbDisplay x;
    if (!x.start()) {
        std::printf("skipped: %s\n", x.problem.c_str());
        return 0;
    }
    setenv("DISPLAY", x.display.c_str(), 1);
    unsetenv("WAYLAND_DISPLAY");
    if (std::getenv("SDL_AUDIODRIVER") == nullptr) setenv("SDL_AUDIODRIVER", "dummy", 1);

    const fs::path work = fs::temp_directory_path() / ("ketoba-bench-" + std::to_string(getpid()));
    fs::remove_all(work);
    fs::copy(fs::path(KETOBA_BUILD_DIR) / "kit", work, fs::copy_options::recursive);

    // Seconds from the program's start.
    const double pausedFrom = 3.0;
    const double pausedTo = pausedFrom + pausedSeconds;
    const double keysAt = pausedTo + 0.5;
    const double playingFrom = keysAt + 1.5;
    const double playingTo = playingFrom + playingSeconds;
    {
        std::ofstream script(work / "bench.txt");
        const std::int64_t keys = tickOfSecond(keysAt);
        // From the start-up tempo (a step every 6 ticks) to the fastest (every tick).
        for (int i = 0; i < 5; ++i) script << keys << " key +\n";
        script << keys + 1 << " key space\n";
        script << tickOfSecond(playingTo) + 1 << " key esc\n";
    }

    host::HostOptions options;
    options.dir = work.string();
    options.script = "bench.txt";
    host::SdlMeasurements measured;

    std::atomic<bool> done{false};
    double cpuPaused = 0, cpuPlaying = 0;
    const std::int64_t benchStart = host::steadyNs();
    std::thread sampler([&] {
        auto sleepTo = [&](double seconds) {
            while (!done && host::steadyNs() < benchStart + static_cast<std::int64_t>(seconds * 1e9)) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        };
        sleepTo(pausedFrom);
        const double a = cpuSeconds();
        sleepTo(pausedTo);
        cpuPaused = (cpuSeconds() - a) / pausedSeconds;
        sleepTo(playingFrom);
        const double b = cpuSeconds();
        sleepTo(playingTo);
        cpuPlaying = (cpuSeconds() - b) / playingSeconds;
    });
    const int status = host::runSdl(options, ketobaMain, &measured);
    done = true;
    sampler.join();
    fs::remove_all(work);

    const double bufferMs = measured.deviceRate ? 1000.0 * measured.deviceBufferFrames / measured.deviceRate : 0.0;
    std::printf("SDL host under Xvfb %s, program exit status %d\n", x.display.c_str(), status);
    if (measured.audioOpen) {
        std::printf("sound: SDL driver %s at %d Hz, device buffer %d frames (%.2f ms)\n", std::getenv("SDL_AUDIODRIVER"),
                    measured.deviceRate, measured.deviceBufferFrames, bufferMs);
    } else {
        std::printf("sound: no device opened\n");
    }
    std::printf("CPU, share of one core (whole process: program, window, sound thread)\n");
    std::printf("  paused  %6.0f s                                      %5.2f %%\n", pausedSeconds, cpuPaused * 100);
    std::printf("  playing %6.0f s at the fastest tempo (a step a tick)  %5.2f %%\n", playingSeconds,
                cpuPlaying * 100);

    const std::int64_t origin = measured.originNs;
    auto inPlay = [&](std::int64_t wallNs) {
        const double s = (wallNs - origin) / 1e9;
        return s >= playingFrom && s < playingTo;
    };
    std::vector<double> tickToCommand, tickToCommandMachine, queue, queueAndBuffer, burstToSound, commandToPicture;
    std::size_t presentAt = 0;
    const std::vector<host::AudioHandover>& handovers = measured.handovers;
    for (const host::SdlMeasurements::Transfer& t : measured.transfers) {
        if (!inPlay(t.wallNs)) continue;
        const std::int64_t tickStart = origin + machine::Machine::tickTime(t.tick);
        tickToCommand.push_back((t.wallNs - tickStart) / 1e6);
        tickToCommandMachine.push_back((t.machineNs - machine::Machine::tickTime(t.tick)) / 1e6);
        if (t.frame < 0) continue;
        const auto leaving = std::upper_bound(handovers.begin(), handovers.end(), t.frame,
                                              [](std::int64_t f, const host::AudioHandover& h) { return f < h.endFrame; });
        if (leaving == handovers.end()) continue;
        const double queued = (leaving->wallNs - t.wallNs) / 1e6;
        queue.push_back(queued);
        queueAndBuffer.push_back(queued + bufferMs);
        // The burst is drawn just before its sound starts, and the wave file is read between the two
        // (four DOS calls, 0.2 ms): the first frame presented from then on shows it.
        const std::int64_t drawn = t.wallNs - 200'000;
        while (presentAt < measured.presents.size() && measured.presents[presentAt] < drawn) ++presentAt;
        if (presentAt < measured.presents.size()) {
            const double heard = leaving->wallNs / 1e6 + bufferMs;
            burstToSound.push_back(heard - measured.presents[presentAt] / 1e6);
            commandToPicture.push_back((measured.presents[presentAt] - t.wallNs) / 1e6);
        }
    }
    std::printf("Timing during play\n");
    printSpread("step tick to DSP command (wall clock)", tickToCommand);
    printSpread("step tick to DSP command (machine time)", tickToCommandMachine);
    printSpread("DSP command to first sample handed to the device", queue);
    printSpread("  the same plus the device buffer", queueAndBuffer);
    printSpread("DSP command to the frame showing its burst", commandToPicture);
    printSpread("burst presented to its sound (+: sound later)", burstToSound);
    std::vector<double> burstToSoundApart;
    for (double d : burstToSound) burstToSoundApart.push_back(std::abs(d));
    printSpread("  the same, either way", burstToSoundApart);

    std::int64_t underrunsInPlay = 0, underrunsAll = 0, callbacksInPlay = 0;
    for (const host::AudioHandover& h : handovers) {
        underrunsAll += h.underrun ? 1 : 0;
        if (inPlay(h.wallNs)) {
            ++callbacksInPlay;
            underrunsInPlay += h.underrun ? 1 : 0;
        }
    }
    std::printf("Underruns: %lld during %.0f s of play (%lld device buffers); %lld in the whole run\n",
                static_cast<long long>(underrunsInPlay), playingSeconds, static_cast<long long>(callbacksInPlay),
                static_cast<long long>(underrunsAll));
    std::printf("Cushion beyond one device buffer at the end: %.2f ms\n", measured.marginSeconds * 1000);
    double load[3] = {0, 0, 0};
    if (getloadavg(load, 3) == 3) std::printf("Load average of the machine at the end: %.2f %.2f %.2f\n", load[0], load[1], load[2]);
    return 0;
}
