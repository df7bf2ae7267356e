#include "host/sdl/sdl_host.h"

#include <SDL.h>
#include <sys/prctl.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "host/run/end_signals.h"
#include "host/run/machine_setup.h"
#include "host/run/output_checks.h"
#include "host/run/printable_text.h"
#include "host/run/program_run.h"
#include "host/run/run_outputs.h"
#include "host/outputs/screen_files.h"
#include "host/sdl/screenshot_place.h"
#include "host/realtime/screen_watch.h"
#include "host/run/script.h"
#include "host/sdl/window_title.h"
#include "host/sdl/audio_output.h"
#include "host/sdl/sound_feed.h"
#include "host/sdl/thread_priority.h"
#include "host/sdl/key_mapping.h"
#include "host/sdl/real_time_link.h"
#include "host/sdl/window.h"
#include "pc/machine.h"
#include "platform/platform.h"

namespace host {
namespace {

void noSound(const std::string& why) {
    std::fprintf(stderr,
                 "ketoba: no sound device (%s); playing silent. For sound, run a sound server (PulseAudio or "
                 "PipeWire) or name an SDL audio driver in SDL_AUDIODRIVER (pulseaudio, pipewire, alsa).\n",
                 printable(why).c_str());
}

void noDisplay(const std::string& why) {
    std::fprintf(stderr,
                 "ketoba: no display to open the window on (%s).\n"
                 "Run with --headless to play without a window, on the virtual clock.\n",
                 printable(why).c_str());
}

// Everything that lives for one run in the window.
struct Session {
    Session(const HostOptions& options, const std::string& directory, pc::Machine& pc,
            SdlMeasurements* measurements)
        : options(options), directory(directory), pc(pc), link(pc, steadyNs()), measurements(measurements) {}

    void serve(std::int64_t wallNs);
    void takeEvents();
    void handleEvent(const SDL_Event& event);
    void waitForEvents(std::int64_t until);
    std::int64_t nextMoment() const;
    void pressKeys(const std::vector<pc::KeyCode>& keys);
    void fireScript();
    void saveScreenshot(const std::string& name, bool announce);
    void feedSound(std::int64_t wallNs);
    void noteTransfer(const pc::PortAccess& access);
    bool screenMayHaveChanged();

    const HostOptions& options;
    std::string directory;
    pc::Machine& pc;
    RealTimeLink link;
    SdlMeasurements* measurements;

    SdlWindow window;
    SoundFeed sound;
    SdlAudio& audio = sound.audio;
    KeyTranslator translator;
    RunOutputs outputs;
    std::vector<ScriptEvent> script;
    std::size_t nextEvent = 0;

    std::int64_t framePeriod = 1'000'000'000 / 60;
    std::int64_t nextFrame = 0;
    std::int64_t lastTransferStart = -1;
    // The program may have drawn since the screen was last compared.
    bool screenDirty = true;
    // Keys went in; what they draw (a trapped key's handler too) is drawn
    // once the program has polled again, so by the next service.
    bool keysTaken = false;
    bool keysTakenBefore = false;

    ScreenWatch screenWatch;
};

void Session::pressKeys(const std::vector<pc::KeyCode>& keys) {
    for (const pc::KeyCode& key : keys) pc.keyboard.press(key);
    if (!keys.empty()) keysTaken = true;
}

void Session::saveScreenshot(const std::string& name, bool announce) {
    std::string problem;
    if (!writeScreenshot(hostPath(directory, name), pc.shownScreen(), problem)) {
        complain(problem);
    } else if (announce) {
        complain("screen saved as " + name);
    }
}

void Session::takeEvents() {
    SDL_Event event;
    while (SDL_PollEvent(&event)) handleEvent(event);
}

void Session::waitForEvents(std::int64_t until) {
    // SDL waits on the display's connection in whole milliseconds; the
    // last one or two are slept on the monotonic clock, which keeps its
    // time exactly (an event waits for them).
    for (;;) {
        const std::int64_t left = until - link.wall();
        if (left <= 0) return;
        if (left < 2'000'000) {
            sleepUntilSteady(link.origin + until);
            return;
        }
        SDL_Event event;
        if (SDL_WaitEventTimeout(&event, static_cast<int>(std::min<std::int64_t>(left / 1'000'000 - 1, INT32_MAX)))) {
            handleEvent(event);
            takeEvents();
            return;
        }
    }
}

std::int64_t Session::nextMoment() const {
    std::int64_t moment = INT64_MAX;
    if (nextEvent < script.size()) moment = pc::Machine::tickTime(script[nextEvent].tick);
    if (options.maxTicks) moment = std::min(moment, pc::Machine::tickTime(*options.maxTicks));
    moment = std::min(moment, sound.nextWake());
    if (screenDirty || keysTakenBefore) moment = std::min(moment, nextFrame);
    return moment;
}

void Session::handleEvent(const SDL_Event& event) {
    switch (event.type) {
    case SDL_QUIT:
        throw ProgramExit{0, ""};
    case SDL_KEYDOWN: {
        const SDL_Keysym& key = event.key.keysym;
        switch (hotKeyFor(key.scancode, key.mod)) {
        case HotKey::toggleFullScreen:
            if (!event.key.repeat) window.toggleFullScreen();
            break;
        case HotKey::screenshot:
            if (!event.key.repeat) saveScreenshot(nextScreenshotPath(screenshotFolder(options, directory)), true);
            break;
        case HotKey::none:
            pressKeys(translator.keyDown(key.scancode, key.sym, key.mod));
            break;
        }
        break;
    }
    case SDL_TEXTINPUT:
        pressKeys(translator.textInput(event.text.text));
        break;
    case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_CLOSE) throw ProgramExit{0, ""};
        if (event.window.event == SDL_WINDOWEVENT_EXPOSED ||
            event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
            window.redraw();
        }
        break;
    default:
        break;
    }
}

void Session::fireScript() {
    const std::int64_t tick = pc.ticksSinceStart();
    while (nextEvent < script.size() && script[nextEvent].tick <= tick) {
        const ScriptEvent& event = script[nextEvent++];
        std::string problem;
        bool written = true;
        switch (event.kind) {
        case ScriptEvent::Kind::key:
            pc.keyboard.press(event.key);
            keysTaken = true;
            break;
        case ScriptEvent::Kind::shot:
            written = writeScreenshot(hostPath(directory, event.file), pc.shownScreen(), problem);
            break;
        case ScriptEvent::Kind::dump:
            written = writeBytes(hostPath(directory, event.file), pc.dump(), problem);
            break;
        }
        if (!written) {
            throw ProgramExit{outputFailedStatus,
                              "script line " + std::to_string(event.line) + ": cannot write " + problem};
        }
    }
}

void Session::feedSound(std::int64_t) {
    const std::vector<std::uint8_t> samples = pc.drainAudio();
    if (!samples.empty()) outputs.recording.write(samples);
    const std::int64_t now = steadyNs();
    bool idleAfter = !pc.card.transfer.active;
    std::vector<std::uint8_t> ahead;
    if (!idleAfter && sound.audio.isOpen()) ahead = previewCard(pc, pc.now() + sound.aheadNs, idleAfter);
    sound.publish(samples, ahead, idleAfter, pc.card.transfer.firstSample, now);
    if (measurements && !samples.empty() && sound.audio.isOpen()) {
        measurements->publishes.push_back(SdlMeasurements::Publish{now, sound.ring.end()});
    }
}

void Session::serve(std::int64_t wallNs) {
    takeEvents();
    feedSound(wallNs);
    outputs.endRunIfDone();
    if (link.worked || keysTakenBefore) {
        screenDirty = true;
        link.worked = false;
    }
    keysTakenBefore = keysTaken;
    keysTaken = false;
    if (screenDirty && wallNs >= nextFrame) {
        // Keep the display's cadence, but never try to catch up on frames.
        nextFrame = std::max(nextFrame + framePeriod, wallNs);
        screenDirty = false;
        if (screenMayHaveChanged() && window.show(pc.shownScreen()) && measurements) {
            measurements->presents.push_back(steadyNs());
        }
    }
    if (options.maxTicks && pc.ticksSinceStart() >= *options.maxTicks) {
        throw ProgramExit{3, "--max-ticks " + std::to_string(*options.maxTicks) + " ran out: the program had not ended"};
    }
}

bool Session::screenMayHaveChanged() { return screenWatch.changed(pc); }

void Session::noteTransfer(const pc::PortAccess& access) {
    // A transfer starts with the last byte of its DSP command, at the
    // sample `now` falls in; later its start only slips when the DMA
    // controller keeps the DSP waiting.
    const pc::DspTransfer& transfer = pc.card.transfer;
    if (access.port != pc.card.base + 0xC || !transfer.active || transfer.fetched != 0 ||
        transfer.firstSample != pc.now() / pc::outputSampleNs || transfer.firstSample == lastTransferStart) {
        return;
    }
    lastTransferStart = transfer.firstSample;
    measurements->transfers.push_back(
        SdlMeasurements::Transfer{steadyNs(), pc.now(), pc.ticksSinceStart(), transfer.firstSample});
}

int runSession(const HostOptions& options, const std::string& directory, void (*program)(),
               SdlMeasurements* measurements) {
    // A bad script ends the run before any window opens.
    ParsedScript parsed;
    if (!options.script.empty()) {
        parsed = loadScript(hostPath(directory, options.script), options.script);
        if (!parsed.error.empty()) {
            complain(parsed.error);
            return 2;
        }
    }
    if (std::string problem = checkOutputs(options, directory, parsed.events); !problem.empty()) {
        complain(problem);
        return 2;
    }

    const bool displayNamed = SDL_getenv("DISPLAY") || SDL_getenv("WAYLAND_DISPLAY") || SDL_getenv("SDL_VIDEODRIVER");
    if (!displayNamed) {
        noDisplay("DISPLAY is not set");
        return 2;
    }
    // Our own handlers finish the outputs on SIGINT and SIGTERM.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // Only the display that is named is tried, so that a missing one is
    // reported by us alone, not first by another backend's probe.
    if (!SDL_getenv("SDL_VIDEODRIVER")) {
        if (SDL_getenv("DISPLAY") && !SDL_getenv("WAYLAND_DISPLAY")) SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
        if (!SDL_getenv("DISPLAY") && SDL_getenv("WAYLAND_DISPLAY")) SDL_SetHint(SDL_HINT_VIDEODRIVER, "wayland");
    }
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        noDisplay(SDL_GetError());
        return 2;
    }
    // With no X11 or Wayland display SDL falls back to drivers that show
    // nothing; only take them when asked for by name.
    const std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
    const char* asked = SDL_getenv("SDL_VIDEODRIVER");
    if ((driver == "offscreen" || driver == "dummy" || driver == "evdev") &&
        (asked == nullptr || driver != asked)) {
        SDL_Quit();
        noDisplay("no X11 or Wayland display answers");
        return 2;
    }
    pc::MachineConfig config = machineConfigFor(options, directory);
    if (!options.startTimeGiven) config.startTick = localBiosTicks();
    pc::Machine pc(config);
    auto session = std::make_unique<Session>(options, directory, pc, measurements);
    session->script = std::move(parsed.events);

    std::string problem;
    if (!session->window.open(options.scale, options.fullscreen, problem)) {
        session.reset();
        SDL_Quit();
        noDisplay(problem);
        return 2;
    }
    SDL_SetWindowTitle(session->window.window, windowTitle(options).c_str());
    if (!session->outputs.open(options, directory, problem)) {
        complain(problem);
        const int status = session->outputs.finish(outputFailedStatus);
        session.reset();
        SDL_Quit();
        return status;
    }
    if (!session->sound.open(problem)) noSound(problem);
    if (measurements && session->audio.isOpen()) {
        session->audio.keepHandovers(static_cast<std::size_t>(measurements->maxHandovers));
    }
    SDL_StartTextInput();
    // Wake-ups as close to the tick as the kernel can make them.
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    const int machinePolicy = preferBetterNice();

    Session& s = *session;
    s.framePeriod = 1'000'000'000 / s.window.refreshRate();
    if (s.outputs.trace.isOpen() || measurements) {
        pc.portObserver = [&s](const pc::PortAccess& access) {
            if (s.outputs.trace.isOpen()) s.outputs.trace.record(access);
            if (s.measurements && access.write) s.noteTransfer(access);
        };
    }
    s.link.service = [&s](std::int64_t wallNs) { s.serve(wallNs); };
    s.link.hostMoment = [&s] { return s.nextMoment(); };
    s.link.waitForEvents = [&s](std::int64_t until) { s.waitForEvents(until); };
    // Script events due at a call are in effect for it, as headless.
    struct ScriptedLink : pc::HostLink {
        Session& s;
        explicit ScriptedLink(Session& s) : s(s) {}
        void elapse(std::int64_t ns) override {
            s.link.elapse(ns);
            s.fireScript();
            endRunIfSignalled();
        }
        void idle(pc::Idle what) override { s.link.idle(what); }
    } scripted(s);
    s.link.origin = steadyNs();
    s.audio.start(s.link.origin);
    if (measurements) measurements->originNs = s.link.origin;
    const ProgramExit end = runProgram(pc, scripted, program);
    s.outputs.recording.write(pc.drainAudio());

    if (measurements) {
        measurements->audioOpen = s.audio.isOpen();
        measurements->deviceRate = s.audio.deviceRate();
        measurements->deviceBufferFrames = s.audio.deviceBufferFrames();
        measurements->underruns = s.audio.underruns();
        measurements->delayNs = s.audio.delayNs();
        measurements->cushionNs = s.audio.cushionNs();
        measurements->callbackPolicy = s.audio.callbackPolicy();
        measurements->machinePolicy = machinePolicy;
        measurements->measuredRate = s.audio.measuredRate();
        measurements->wakeNs = s.audio.wakeNs();
        measurements->handovers = s.audio.handovers();
    }
    s.audio.close();
    if (!end.report.empty()) report(end.report);
    const int status = s.outputs.finish(end.status);
    session.reset();
    SDL_Quit();
    return status;
}

}  // namespace

const char* windowKeysHelp() {
    return hotKeyHelp();
}

int runSdl(const HostOptions& options, void (*program)()) {
    return runSdl(options, program, nullptr);
}

int runSdl(const HostOptions& options, void (*program)(), SdlMeasurements* measurements) {
    std::string problem;
    const std::string directory = workingDirectoryOf(options, problem);
    if (directory.empty()) {
        complain(problem);
        return 2;
    }
    return runSession(options, directory, program, measurements);
}

}  // namespace host
