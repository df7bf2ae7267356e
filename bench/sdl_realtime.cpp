// The window host in real time, under a private Xvfb, against the sound
// driver SDL_AUDIODRIVER names (dummy when unset): CPU share paused and
// playing at the fastest tempo, step tick to DSP command, DSP command to
// its first sample handed to the sound device, key press to sound, the
// sound server's own latency, underruns, and how far a burst's sound is
// from its picture.
//
//   bench_sdl_realtime [--paused SECONDS] [--keys COUNT] [--playing SECONDS]
//                      [--frames DEVICE_FRAMES] [--record-audio CARD.wav]
//
// Defaults: 20 s paused, 40 live hits, 60 s playing, the buffer the host
// chooses (and grows). --record-audio records the card as the run command
// does, for bench/sound_gaps.py to hold against the sink's monitor; the
// play's span in it is printed as "= play in recording". Besides the text it
// prints "figure name = value" lines that bench/realtime_drivers.sh gathers
// into one table for all drivers.
#include <SDL.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host/run/options.h"
#include "host/sdl/real_time_link.h"
#include "host/sdl/sdl_host.h"
#include "pc/machine.h"
#include "program/app/ketoba.h"
#include "bench/window_bench_display.h"
#include "tests/support/handover_log.h"

namespace {

namespace fs = std::filesystem;

// What the window run shows the benchmark, kept as it comes; the device's
// handovers in the log's list made beforehand.
struct Measured : testpc::HandoverLog {
    struct Publish {
        std::int64_t wallNs;  // monotonic clock when the machine thread handed samples to the ring
        std::int64_t ringEnd;  // card samples made by then
    };
    explicit Measured(std::size_t mostHandovers) : HandoverLog(mostHandovers) {}

    void started(std::int64_t origin) override { originNs = origin; }
    void transferStarted(const TransferStart& start) override { transfers.push_back(start); }
    void published(std::int64_t wallNs, std::int64_t ringEnd) override { publishes.push_back({wallNs, ringEnd}); }
    void presented(std::int64_t wallNs) override { presents.push_back(wallNs); }
    void ended(const RunEnd& figures) override { end = figures; }

    std::int64_t originNs = 0;
    std::vector<TransferStart> transfers;
    std::vector<Publish> publishes;
    std::vector<std::int64_t> presents;
    RunEnd end;
};

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Times the program's thread (the process's first) went to sleep.
long mainThreadSleeps() {
    std::ifstream status("/proc/self/task/" + std::to_string(getpid()) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0) return std::atol(line.c_str() + 24);
    }
    return 0;
}

// Times each of the process's threads went to sleep or was put off a core, by name.
std::map<std::string, double> threadWakes() {
    std::map<std::string, double> out;
    for (const auto& task : fs::directory_iterator("/proc/self/task")) {
        std::ifstream commFile(task.path() / "comm");
        std::string name;
        std::getline(commFile, name);
        if (task.path().filename() == std::to_string(getpid())) name = "program thread";
        // By thread: one that ended meanwhile (a device closed) counts no more.
        name += "#" + task.path().filename().string();
        std::ifstream status(task.path() / "status");
        std::string line;
        while (std::getline(status, line)) {
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0) out[name] += std::atof(line.c_str() + 24);
        }
    }
    return out;
}

std::string threadRates(const std::map<std::string, double>& before, const std::map<std::string, double>& after,
                        double seconds, double& total) {
    std::string text;
    char part[96];
    total = 0;
    std::map<std::string, double> byName;
    for (const auto& [thread, count] : after) {
        const auto was = before.find(thread);
        const double rate = (count - (was == before.end() ? 0.0 : was->second)) / seconds;
        total += rate;
        byName[thread.substr(0, thread.rfind('#'))] += rate;
    }
    for (const auto& [name, rate] : byName) {
        if (rate < 0.5) continue;
        std::snprintf(part, sizeof part, "%s%s %.0f", text.empty() ? "" : ", ", name.c_str(), rate);
        text += part;
    }
    return text.empty() ? "none" : text;
}

// CPU seconds of each of the process's threads, by name.
std::map<std::string, double> threadSeconds() {
    std::map<std::string, double> out;
    for (const auto& task : fs::directory_iterator("/proc/self/task")) {
        std::ifstream commFile(task.path() / "comm");
        std::string name;
        std::getline(commFile, name);
        std::ifstream statFile(task.path() / "stat");
        std::string stat((std::istreambuf_iterator<char>(statFile)), std::istreambuf_iterator<char>());
        const std::size_t close = stat.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream rest(stat.substr(close + 2));
        std::string field;
        double ticks = 0;
        for (int i = 3; i <= 15 && rest >> field; ++i) {
            if (i == 14 || i == 15) ticks += std::atof(field.c_str());
        }
        // Threads a library starts take the name of the thread that started them.
        if (task.path().filename() == std::to_string(getpid())) name = "program thread";
        out[name] += ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
    }
    return out;
}

std::string threadShares(const std::map<std::string, double>& before, const std::map<std::string, double>& after,
                         double seconds) {
    std::string text;
    char part[96];
    for (const auto& [name, cpu] : after) {
        const auto was = before.find(name);
        const double share = (cpu - (was == before.end() ? 0.0 : was->second)) / seconds * 100;
        if (share < 0.05) continue;
        std::snprintf(part, sizeof part, "%s%s %.2f %%", text.empty() ? "" : ", ", name.c_str(), share);
        text += part;
    }
    return text.empty() ? "none above 0.05 %" : text;
}

double percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    const std::size_t at = std::min(values.size() - 1, static_cast<std::size_t>(p / 100.0 * (values.size() - 1) + 0.5));
    return values[at];
}

void printSpread(const char* what, const char* key, const std::vector<double>& ms) {
    if (ms.empty()) {
        std::printf("  %-52s no samples\n", what);
        return;
    }
    std::printf("  %-52s median %6.2f ms   p99 %6.2f ms   max %6.2f ms   (n=%zu)\n", what, percentile(ms, 50),
                percentile(ms, 99), percentile(ms, 100), ms.size());
    std::printf("= %s = %.2f / %.2f / %.2f\n", key, percentile(ms, 50), percentile(ms, 99), percentile(ms, 100));
}

std::int64_t tickOfSecond(double seconds) {
    return static_cast<std::int64_t>(seconds * pc::pitHz / 65536.0);
}

// What the sound server says of our stream: buffer plus sink latency, in
// ms, or a negative value when it says nothing (no pactl, no server).
double serverLatencyMs() {
    FILE* pipe = popen("pactl list sink-inputs 2>/dev/null", "r");
    if (pipe == nullptr) return -1;
    char line[512];
    double buffer = -1, sink = -1;
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
        double v = 0;
        if (std::sscanf(line, " Buffer Latency: %lf usec", &v) == 1) buffer = v;
        if (std::sscanf(line, " Sink Latency: %lf usec", &v) == 1) sink = v;
    }
    pclose(pipe);
    if (buffer < 0 && sink < 0) return -1;
    return (std::max(buffer, 0.0) + std::max(sink, 0.0)) / 1000.0;
}

// A digit pressed on a real keyboard: key down, its text, key up.
void pressDigitOne() {
    SDL_Event down{};
    down.type = SDL_KEYDOWN;
    down.key.state = SDL_PRESSED;
    down.key.keysym.scancode = SDL_SCANCODE_1;
    down.key.keysym.sym = SDLK_1;
    SDL_PushEvent(&down);
    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    text.text.text[0] = '1';
    SDL_PushEvent(&text);
    SDL_Event up = down;
    up.type = SDL_KEYUP;
    up.key.state = SDL_RELEASED;
    SDL_PushEvent(&up);
}

}  // namespace

int main(int argc, char** argv) {
    double pausedSeconds = 20;
    int keyCount = 40;
    double playingSeconds = 60;
    int deviceFrames = 0;
    std::string recordAudio;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        if (name == "--paused") pausedSeconds = std::atof(argv[i + 1]);
        else if (name == "--keys") keyCount = std::atoi(argv[i + 1]);
        else if (name == "--playing") playingSeconds = std::atof(argv[i + 1]);
        else if (name == "--frames") deviceFrames = std::atoi(argv[i + 1]);
        else if (name == "--record-audio") recordAudio = fs::absolute(argv[i + 1]).string();
    }

    sdltest::XvfbDisplay x;
    if (const int status = bench::startWindowDisplay(x); status >= 0) return status;
    // "auto": the host's own choice for the server that runs.
    if (std::string(std::getenv("SDL_AUDIODRIVER")) == "auto") unsetenv("SDL_AUDIODRIVER");

    const fs::path work = fs::temp_directory_path() / ("ketoba-bench-" + std::to_string(getpid()));
    fs::remove_all(work);
    fs::copy(fs::path(KETOBA_BUILD_DIR) / "kit", work, fs::copy_options::recursive);

    // Seconds from the program's start.
    const double keyPeriod = 0.25;
    const double pausedFrom = 3.0;
    const double pausedTo = pausedFrom + pausedSeconds;
    const double keysFrom = pausedTo + 0.5;
    const double keysTo = keysFrom + keyCount * keyPeriod;
    const double tempoAt = keysTo + 0.5;
    const double playingFrom = tempoAt + 1.5;
    const double playingTo = playingFrom + playingSeconds;
    // Hits once the song has played with no key (the buffer for listening):
    // the first goes at that buffer, the next ones, once it is back at the
    // keys' size, should be quick again.
    const int lateKeyCount = 8;
    const double lateKeysFrom = playingTo + 0.5;
    const double endAt = lateKeysFrom + lateKeyCount * keyPeriod + 1.0;
    {
        std::ofstream script(work / "bench.txt");
        const std::int64_t keys = tickOfSecond(tempoAt);
        // From the start-up tempo (a step every 6 ticks) to the fastest (every tick).
        for (int i = 0; i < 5; ++i) script << keys << " key +\n";
        script << keys + 1 << " key space\n";
        script << tickOfSecond(endAt) + 1 << " key esc\n";
    }

    host::HostOptions options;
    options.dir = work.string();
    options.script = "bench.txt";
    options.recordAudio = recordAudio;
    Measured measured(std::size_t{1} << 20);
    measured.deviceFrames = deviceFrames;

    std::atomic<bool> done{false};
    double cpuPaused = 0, cpuPlaying = 0, wakesPaused = 0, wakesPlaying = 0;
    std::string threadsPaused, threadsPlaying, threadWakesPaused, threadWakesPlaying;
    double allWakesPaused = 0, allWakesPlaying = 0;
    std::vector<std::int64_t> keyTimes, lateKeyTimes;
    std::vector<double> serverMs;
    const std::int64_t benchStart = host::steadyNs();
    std::thread sampler([&] {
        pthread_setname_np(pthread_self(), "bench sampler");
        auto sleepTo = [&](double seconds) {
            // Few wakes of its own: this thread's CPU counts in the process's figure.
            const std::int64_t at = benchStart + static_cast<std::int64_t>(seconds * 1e9);
            while (!done && host::steadyNs() < at) host::sleepUntilSteady(std::min(at, host::steadyNs() + 200'000'000));
        };
        sleepTo(pausedFrom);
        const double a = cpuSeconds();
        const long sleepsA = mainThreadSleeps();
        const auto threadsA = threadSeconds();
        const auto wakesA = threadWakes();
        sleepTo(pausedTo);
        threadsPaused = threadShares(threadsA, threadSeconds(), pausedSeconds);
        threadWakesPaused = threadRates(wakesA, threadWakes(), pausedSeconds, allWakesPaused);
        cpuPaused = (cpuSeconds() - a) / pausedSeconds;
        wakesPaused = (mainThreadSleeps() - sleepsA) / pausedSeconds;
        for (int k = 0; k < keyCount && !done; ++k) {
            // Off the 5 ms grid, so that keys fall anywhere in a device buffer.
            sleepTo(keysFrom + k * keyPeriod + 0.0013 * (k % 7));
            keyTimes.push_back(host::steadyNs());
            pressDigitOne();
        }
        // The server's figures are asked for once, just before the play.
        sleepTo(playingFrom - 0.5);
        const double latency = serverLatencyMs();
        if (latency >= 0) serverMs.push_back(latency);
        sleepTo(playingFrom);
        const double b = cpuSeconds();
        const long sleepsB = mainThreadSleeps();
        const auto threadsB = threadSeconds();
        const auto wakesB = threadWakes();
        sleepTo(playingTo);
        threadsPlaying = threadShares(threadsB, threadSeconds(), playingSeconds);
        threadWakesPlaying = threadRates(wakesB, threadWakes(), playingSeconds, allWakesPlaying);
        cpuPlaying = (cpuSeconds() - b) / playingSeconds;
        wakesPlaying = (mainThreadSleeps() - sleepsB) / playingSeconds;
        for (int k = 0; k < lateKeyCount && !done; ++k) {
            sleepTo(lateKeysFrom + k * keyPeriod + 0.0013 * (k % 7));
            lateKeyTimes.push_back(host::steadyNs());
            pressDigitOne();
        }
    });
    const int status = host::runSdl(options, ketobaMain, &measured);
    done = true;
    sampler.join();
    fs::remove_all(work);

    const double bufferMs = measured.end.deviceRate ? 1000.0 * measured.end.deviceBufferFrames / measured.end.deviceRate : 0.0;
    const double serverLatency = serverMs.empty() ? 0.0 : serverMs.front();
    std::printf("SDL host under Xvfb %s, program exit status %d\n", x.display.c_str(), status);
    if (measured.end.audioOpen) {
        std::printf("sound: SDL driver %s at %d Hz, device buffer %d frames (%.2f ms), card played %.2f ms behind\n",
                    measured.end.driver.c_str(), measured.end.deviceRate, measured.end.deviceBufferFrames, bufferMs,
                    measured.end.delayNs / 1e6);
        std::printf("  cushion beyond that at the end: %.2f ms\n", measured.end.cushionNs / 1e6);
        std::printf("  callback thread's policy: %s; device rate against the wall clock %.2f Hz\n",
                    measured.end.callbackPolicy == SCHED_FIFO  ? "SCHED_FIFO (real time)"
                    : measured.end.callbackPolicy == SCHED_RR  ? "SCHED_RR (real time)"
                    : measured.end.callbackPolicy == -1        ? "never ran"
                                                           : "normal",
                    measured.end.measuredRate);
        if (serverMs.empty()) std::printf("  the server reports no latency of its own (or there is no server)\n");
        else std::printf("  the server's own buffer and sink latency: %.2f ms\n", serverLatency);
    } else {
        std::printf("sound: no device opened\n");
    }
    std::printf("= driver = %s\n", measured.end.audioOpen ? measured.end.driver.c_str() : "none");
    std::printf("= device buffer = %d frames at %d Hz\n", measured.end.deviceBufferFrames, measured.end.deviceRate);
    std::printf("= server latency = %.2f ms\n", serverLatency);
    std::printf("= machine thread real time = %s\n", measured.end.machinePolicy == SCHED_FIFO ? "yes" : "no");
    std::printf("= callback real time = %s\n",
                measured.end.callbackPolicy == SCHED_FIFO || measured.end.callbackPolicy == SCHED_RR ? "yes" : "no");
    std::printf("CPU, share of one core (whole process: program, window, sound thread)\n");
    std::printf("  paused  %6.0f s                                      %5.2f %%\n", pausedSeconds, cpuPaused * 100);
    std::printf("  playing %6.0f s at the fastest tempo (a step a tick)  %5.2f %%\n", playingSeconds,
                cpuPlaying * 100);
    std::printf("  by thread, paused: %s\n  by thread, playing: %s\n", threadsPaused.c_str(), threadsPlaying.c_str());
    std::printf("  the program's thread woke %.0f times a second paused, %.0f playing\n", wakesPaused, wakesPlaying);
    std::printf("= CPU paused = %.2f %%\n= CPU playing = %.2f %%\n", cpuPaused * 100, cpuPlaying * 100);
    std::printf("= wakes a second = %.0f paused, %.0f playing\n", wakesPaused, wakesPlaying);
    std::printf("  sleeps a second by thread, paused: %s\n  by thread, playing: %s\n", threadWakesPaused.c_str(),
                threadWakesPlaying.c_str());
    std::printf("= all threads' wakes a second = %.0f paused, %.0f playing\n", allWakesPaused, allWakesPlaying);
    std::printf("= CPU by thread playing = %s\n", threadsPlaying.c_str());
    std::printf("= late callbacks = %lld (buffer grown %d times, halved %d, %d frames at the end)\n",
                static_cast<long long>(measured.end.lateCallbacks), measured.end.timesGrown,
                measured.end.timesHalved, measured.end.deviceBufferFrames);
    if (!recordAudio.empty()) {
        // The recording starts at machine time 0, the run's origin.
        std::printf("= play in recording = %.1f %.1f\n", playingFrom - (measured.originNs - benchStart) / 1e9,
                    playingTo - (measured.originNs - benchStart) / 1e9);
    }

    const std::int64_t origin = measured.originNs;
    auto inPlay = [&](std::int64_t wallNs) {
        const double s = (wallNs - origin) / 1e9;
        return s >= playingFrom && s < playingTo;
    };
    const std::vector<host::AudioHandover> handovers = measured.handovers();
    // The callback that handed over card sample `sample`.
    auto handedAt = [&](std::int64_t sample) -> const host::AudioHandover* {
        const auto leaving = std::upper_bound(handovers.begin(), handovers.end(), sample,
                                              [](std::int64_t s, const host::AudioHandover& h) { return s < h.endSample; });
        return leaving == handovers.end() ? nullptr : &*leaving;
    };
    // The buffer the device had when that callback came (it changes over a run).
    auto bufferOf = [&](const host::AudioHandover* h) {
        return measured.end.deviceRate ? 1000.0 * h->frames / measured.end.deviceRate : bufferMs;
    };
    std::vector<double> tickToCommand, tickToCommandMachine, queue, queueAndBuffer, queueToServer, burstToSound,
        commandToPicture;
    std::size_t presentAt = 0;
    for (const host::WindowObserver::TransferStart& t : measured.transfers) {
        if (!inPlay(t.wallNs)) continue;
        const std::int64_t tickStart = origin + pc::Machine::tickTime(t.tick);
        tickToCommand.push_back((t.wallNs - tickStart) / 1e6);
        tickToCommandMachine.push_back((t.machineNs - pc::Machine::tickTime(t.tick)) / 1e6);
        const host::AudioHandover* leaving = handedAt(t.firstSample);
        if (leaving == nullptr) continue;
        const double queued = (leaving->wallNs - t.wallNs) / 1e6;
        queue.push_back(queued);
        queueAndBuffer.push_back(queued + bufferOf(leaving));
        queueToServer.push_back(queued + bufferOf(leaving) + serverLatency);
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
    std::vector<double> keyToDevice, keyToServer, keyToCommand, keyToHandover;
    // Each key's first transfer after it, and the callback that handed its first sample over.
    auto eachHit = [&](const std::vector<std::int64_t>& keys, auto take) {
        std::size_t at = 0;
        for (std::int64_t pressed : keys) {
            while (at < measured.transfers.size() && measured.transfers[at].wallNs < pressed) ++at;
            if (at == measured.transfers.size()) break;
            const host::AudioHandover* leaving = handedAt(measured.transfers[at].firstSample);
            if (leaving != nullptr) take(pressed, measured.transfers[at], *leaving);
        }
    };
    eachHit(keyTimes, [&](std::int64_t pressed, const host::WindowObserver::TransferStart& t, const host::AudioHandover& h) {
        keyToCommand.push_back((t.wallNs - pressed) / 1e6);
        keyToHandover.push_back((h.wallNs - pressed) / 1e6);
        keyToDevice.push_back((h.wallNs - pressed) / 1e6 + bufferOf(&h));
        keyToServer.push_back((h.wallNs - pressed) / 1e6 + bufferOf(&h) + serverLatency);
    });
    std::vector<double> lateToDevice, lateToCommand;
    std::string lateBuffers;
    eachHit(lateKeyTimes, [&](std::int64_t pressed, const host::WindowObserver::TransferStart& t, const host::AudioHandover& h) {
        lateToCommand.push_back((t.wallNs - pressed) / 1e6);
        lateToDevice.push_back((h.wallNs - pressed) / 1e6 + bufferOf(&h));
        lateBuffers += (lateBuffers.empty() ? "" : " ") + std::to_string(h.frames);
    });
    if (!keyToDevice.empty() && measured.end.wakeNs == 0) {
        std::printf("The first live hit after the pause (the device stayed open): %.2f ms to the device\n",
                    keyToDevice.front());
        std::printf("= first hit after rest = %.2f ms (the device stayed open)\n", keyToDevice.front());
    } else if (!keyToDevice.empty()) {
        std::printf("The first live hit after the pause (the device rested): %.2f ms to the device; reopening it took %.2f ms\n",
                    keyToDevice.front(), measured.end.wakeNs / 1e6);
        std::printf("= first hit after rest = %.2f ms (reopen %.2f ms)\n", keyToDevice.front(), measured.end.wakeNs / 1e6);
    }
    std::printf("Timing during play\n");
    printSpread("step tick to DSP command (wall clock)", "tick to DSP", tickToCommand);
    printSpread("step tick to DSP command (machine time)", "tick to DSP machine", tickToCommandMachine);
    printSpread("DSP command to first sample handed to the device", "DSP to handover", queue);
    printSpread("  the same plus the device buffer", "DSP to device", queueAndBuffer);
    printSpread("  the same plus the server's latency", "DSP to server out", queueToServer);
    printSpread("DSP command to the frame showing its burst", "DSP to picture", commandToPicture);
    printSpread("burst presented to its sound (+: sound later)", "burst to sound", burstToSound);
    std::vector<double> burstToSoundApart;
    for (double d : burstToSound) burstToSoundApart.push_back(std::abs(d));
    printSpread("  the same, either way", "burst to sound either way", burstToSoundApart);
    std::vector<double> callbackApart;
    for (std::size_t i = 1; i < handovers.size(); ++i) {
        if (inPlay(handovers[i].wallNs)) callbackApart.push_back((handovers[i].wallNs - handovers[i - 1].wallNs) / 1e6);
    }
    printSpread("device callbacks apart", "callbacks apart", callbackApart);
    std::printf("Key press (SDL event) to sound, paused, live hits\n");
    printSpread("key to its DSP command", "key to DSP", keyToCommand);
    printSpread("key to its first sample handed to the device", "key to handover", keyToHandover);
    printSpread("key to its first sample plus the device buffer", "key to device", keyToDevice);
    printSpread("  the same plus the server's latency", "key to server out", keyToServer);
    // The song's own steps may come first (a pass of the playing loop waits
    // for the tick), so these are to the first sound after the key.
    std::printf("Keys after the play with no key (the first at the buffer for listening), 0.25 s apart\n");
    if (!lateToDevice.empty()) {
        const std::vector<double> rest(lateToDevice.begin() + 1, lateToDevice.end());
        std::printf("  key to the first sound after it plus the device buffer: first %.2f ms, the rest median %.2f ms"
                    " (buffers %s)\n", lateToDevice.front(), percentile(rest, 50), lateBuffers.c_str());
        std::printf("= key to device after listening = first %.2f ms (its DSP command %.2f ms), then median %.2f ms"
                    " (buffers %s)\n", lateToDevice.front(), lateToCommand.front(), percentile(rest, 50), lateBuffers.c_str());
        printSpread("  of that, key to the first DSP command after it", "key to DSP after listening", lateToCommand);
    }

    // Each change of the device buffer, as the callbacks show it (the idle stream's aside).
    std::string sizeChanges;
    for (std::size_t i = 1, lastFrames = handovers.empty() ? 0 : handovers[0].frames; i < handovers.size(); ++i) {
        if (static_cast<std::size_t>(handovers[i].frames) == lastFrames) continue;
        lastFrames = handovers[i].frames;
        char part[48];
        std::snprintf(part, sizeof part, "%s%.1f s: %d", sizeChanges.empty() ? "" : ", ",
                      (handovers[i].wallNs - origin) / 1e9, handovers[i].frames);
        sizeChanges += part;
    }
    std::printf("= buffer changes = %s\n", sizeChanges.empty() ? "none" : sizeChanges.c_str());
    // How long the play ran at each size.
    std::map<int, double> playedAt;
    double playedAll = 0;
    for (std::size_t i = 1; i < handovers.size(); ++i) {
        if (!inPlay(handovers[i].wallNs)) continue;
        const double apart = (handovers[i].wallNs - handovers[i - 1].wallNs) / 1e9;
        playedAt[handovers[i].frames] += apart;
        playedAll += apart;
    }
    std::string shares;
    for (const auto& [frames, seconds] : playedAt) {
        char part[48];
        std::snprintf(part, sizeof part, "%s%d: %.1f %%", shares.empty() ? "" : ", ", frames, 100.0 * seconds / playedAll);
        shares += part;
    }
    std::printf("= buffer in play = %s\n", shares.empty() ? "none" : shares.c_str());

    std::int64_t underrunsInPlay = 0, underrunsAll = 0, callbacksInPlay = 0;
    std::vector<double> underrunAt;
    for (const host::AudioHandover& h : handovers) {
        if (h.underrun) {
            ++underrunsAll;
            underrunAt.push_back((h.wallNs - origin) / 1e9);
        }
        if (inPlay(h.wallNs)) {
            ++callbacksInPlay;
            underrunsInPlay += h.underrun ? 1 : 0;
        }
    }
    // Why each shortfall came: what the program did to the card was written
    // over samples already played, the device asked early (a burst), the
    // machine thread had not woken since the callback before, or it had but
    // the callback's aim was ahead of what it had written.
    std::map<std::string, int> causes;
    std::vector<std::string> underrunLines;
    const auto& publishes = measured.publishes;
    for (std::size_t i = 1; i < handovers.size(); ++i) {
        const host::AudioHandover& h = handovers[i];
        if (!h.underrun) continue;
        const host::AudioHandover& before = handovers[i - 1];
        const auto after = std::lower_bound(publishes.begin(), publishes.end(), h.wallNs,
                                            [](const Measured::Publish& p, std::int64_t w) { return p.wallNs < w; });
        const double sincePublish = after == publishes.begin() ? -1 : (h.wallNs - std::prev(after)->wallNs) / 1e6;
        const double nextPublish = after == publishes.end() ? -1 : (after->wallNs - h.wallNs) / 1e6;
        const double interval = (h.wallNs - before.wallNs) / 1e6;
        std::string cause;
        if (h.late == h.missing) cause = "written over after it was played";
        else if (interval < bufferMs * 0.5) cause = "device asked early";
        else if (after == publishes.begin() || std::prev(after)->wallNs < before.wallNs) cause = "producer late";
        else cause = "aim ahead of the producer";
        ++causes[cause];
        char line[256];
        std::snprintf(line, sizeof line,
                      "  %8.3f s %s: %.2f ms after the last callback, last publish %.2f ms before, next %.2f ms after, "
                      "%d samples (%.2f ms) short, cushion %.2f ms, %s\n",
                      (h.wallNs - origin) / 1e9, inPlay(h.wallNs) ? "playing" : "paused ", interval, sincePublish,
                      nextPublish, h.missing, h.missing * pc::outputSampleNs / 1e6, h.cushionNs / 1e6, cause.c_str());
        underrunLines.push_back(line);
    }
    std::printf("Underruns: %lld during %.0f s of play (%lld device buffers); %lld in the whole run\n",
                static_cast<long long>(underrunsInPlay), playingSeconds, static_cast<long long>(callbacksInPlay),
                static_cast<long long>(underrunsAll));
    if (!underrunAt.empty()) {
        std::printf("  at s:");
        for (std::size_t i = 0; i < underrunAt.size() && i < 40; ++i) std::printf(" %.2f", underrunAt[i]);
        std::printf("\n");
    }
    for (std::size_t i = 0; i < underrunLines.size() && i < 60; ++i) std::fputs(underrunLines[i].c_str(), stdout);
    std::string causeText;
    for (const auto& [cause, count] : causes) causeText += (causeText.empty() ? "" : ", ") + std::to_string(count) + " " + cause;
    std::printf("= underrun causes = %s\n", causeText.empty() ? "none" : causeText.c_str());
    std::printf("= underruns = %lld playing, %lld in the run\n", static_cast<long long>(underrunsInPlay),
                static_cast<long long>(underrunsAll));
    std::printf("= duration = %.0f s paused, %d keys, %.0f s playing\n", pausedSeconds, keyCount, playingSeconds);
    double load[3] = {0, 0, 0};
    if (getloadavg(load, 3) == 3) {
        std::printf("Load average of the machine at the end: %.2f %.2f %.2f\n", load[0], load[1], load[2]);
        std::printf("= load average = %.2f %.2f %.2f\n", load[0], load[1], load[2]);
    }
    return 0;
}
