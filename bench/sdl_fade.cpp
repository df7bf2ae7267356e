// The window host's Esc fade under a private Xvfb: from Esc to the first
// frame shown black and to the program's end, on the wall clock, beside
// the same run headless (its end is where its recording ends). Then, with
// --playing, how many ticks a step takes at the fastest tempo (a step each
// tick headless).
//
//   bench_sdl_fade [--runs COUNT] [--playing SECONDS]
//
// Defaults: 5 runs, 5 s playing. Besides the text it prints "figure name =
// value" lines.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/headless/headless_host.h"
#include "host/run/options.h"
#include "host/sdl/real_time_link.h"
#include "host/sdl/sdl_host.h"
#include "host/sdl/window_observer.h"
#include "pc/machine.h"
#include "platform/installed_machine.h"
#include "program/app/ketoba.h"
#include "bench/window_bench_display.h"

namespace {

namespace fs = std::filesystem;

constexpr std::int64_t escTick = 20;  // start-up is over by then

// The frames the window showed, and when the first black one was.
struct FadeWatch : host::WindowObserver {
    void started(std::int64_t origin) override { originNs = origin; }
    void presented(std::int64_t wallNs) override {
        ++frames;
        if (blackNs != 0 || wallNs < originNs + pc::Machine::tickTime(escTick)) return;
        pc::Machine* pc = currentMachine();
        if (pc == nullptr) return;
        const pc::Screen screen = pc->shownScreen();
        for (std::uint8_t index : screen.indices) {
            const std::uint8_t* rgb = &screen.rgb[index * 3];
            if (rgb[0] | rgb[1] | rgb[2]) return;
        }
        blackNs = wallNs;
    }
    void transferStarted(const TransferStart& start) override { ticks.push_back(start.tick); }

    std::int64_t originNs = 0;
    std::int64_t blackNs = 0;
    int frames = 0;
    std::vector<std::int64_t> ticks;  // the tick of each transfer's start
};

struct Work {
    explicit Work(const std::string& script) {
        fs::remove_all(path);
        fs::copy(fs::path(KETOBA_BUILD_DIR) / "kit", path, fs::copy_options::recursive);
        std::ofstream(path / "bench.txt") << script;
    }
    ~Work() { fs::remove_all(path); }
    fs::path path = fs::temp_directory_path() / ("ketoba-fade-" + std::to_string(getpid()));
};

host::HostOptions optionsFor(const Work& work) {
    host::HostOptions options;
    options.dir = work.path.string();
    options.script = "bench.txt";
    return options;
}

// Headless: the end in machine time, from the recording's length.
double headlessEndMs() {
    Work work(std::to_string(escTick) + " key esc\n");
    host::HostOptions options = optionsFor(work);
    options.headless = true;
    options.recordAudio = (work.path / "fade.wav").string();
    if (host::runHeadless(options, ketobaMain) != 0) return 0;
    const std::string wav = sdltest::readAll(work.path / "fade.wav");
    const std::size_t data = wav.find("data", 12);
    if (data == std::string::npos || data + 8 > wav.size()) return 0;
    std::uint32_t bytes = 0;
    for (int i = 3; i >= 0; --i) bytes = bytes << 8 | static_cast<unsigned char>(wav[data + 4 + i]);
    return (bytes * 45000.0 - pc::Machine::tickTime(escTick)) / 1e6;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

void fadeRuns(int runs) {
    std::vector<double> black, end;
    for (int run = 0; run < runs; ++run) {
        Work work(std::to_string(escTick) + " key esc\n");
        FadeWatch watch;
        const int status = host::runSdl(optionsFor(work), ketobaMain, &watch);
        const std::int64_t endNs = host::steadyNs();
        const std::int64_t escNs = watch.originNs + pc::Machine::tickTime(escTick);
        black.push_back(watch.blackNs ? (watch.blackNs - escNs) / 1e6 : 0.0);
        end.push_back((endNs - escNs) / 1e6);
        std::printf("  run %d: status %d, Esc to black %7.1f ms, to the end %7.1f ms, %d frames\n", run + 1, status,
                    black.back(), end.back(), watch.frames);
    }
    const double headless = headlessEndMs();
    std::printf("Esc fade in the window, %d runs: to black median %.1f ms, to the end median %.1f ms\n", runs,
                median(black), median(end));
    std::printf("  headless: the end %.1f ms after the Esc tick\n", headless);
    std::printf("= Esc to black = %.1f ms\n= Esc to end = %.1f ms\n= headless Esc to end = %.1f ms\n", median(black),
                median(end), headless);
}

void playingRun(double seconds) {
    const std::int64_t from = escTick, playFor = static_cast<std::int64_t>(seconds * pc::pitHz / 65536.0);
    std::string script;
    for (int i = 0; i < 5; ++i) script += std::to_string(from) + " key +\n";
    script += std::to_string(from + 1) + " key space\n" + std::to_string(from + 2 + playFor) + " key esc\n";
    Work work(script);
    FadeWatch watch;
    host::runSdl(optionsFor(work), ketobaMain, &watch);
    std::vector<std::int64_t> within;
    for (std::int64_t tick : watch.ticks) {
        if (tick > from + 3 && tick <= from + 2 + playFor) within.push_back(tick);
    }
    const double perStep =
        within.size() > 1 ? static_cast<double>(within.back() - within.front()) / static_cast<double>(within.size() - 1)
                          : 0.0;
    std::printf("playing at the fastest tempo for %.0f s: %zu hits, %.2f ticks a hit\n", seconds, within.size(), perStep);
    std::printf("= ticks a hit at the fastest tempo = %.2f\n", perStep);
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 5;
    double playingSeconds = 5;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        if (name == "--runs") runs = std::atoi(argv[i + 1]);
        else if (name == "--playing") playingSeconds = std::atof(argv[i + 1]);
    }
    sdltest::XvfbDisplay x;
    if (const int status = bench::startWindowDisplay(x); status >= 0) return status;
    fadeRuns(runs);
    if (playingSeconds > 0) playingRun(playingSeconds);
    return 0;
}
