#include "host/sdl/sdl_host.h"

#include <SDL.h>
#include <sys/prctl.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "host/outputs/screen_files.h"
#include "host/realtime/card_preview.h"
#include "host/realtime/machine_time.h"
#include "host/realtime/report_screen.h"
#include "host/realtime/screen_watch.h"
#include "host/run/end_signals.h"
#include "host/run/machine_setup.h"
#include "host/run/printable_text.h"
#include "host/run/program_run.h"
#include "host/run/run_outputs.h"
#include "host/run/session_rules.h"
#include "host/sdl/audio_output.h"
#include "host/sdl/device/device_buffer.h"
#include "host/sdl/device/thread_priority.h"
#include "host/sdl/key_mapping.h"
#include "host/sdl/real_time_link.h"
#include "host/sdl/screenshot_place.h"
#include "host/sdl/sound_feed.h"
#include "host/sdl/window.h"
#include "host/sdl/window_title.h"
#include "pc/machine.h"
#include "platform/platform.h"

namespace host {
namespace {

// A buffer fixed by the user, for a machine too busy for the one chosen.
int framesFixedByUser() {
    bool refused = false;
    const char* value = SDL_getenv("KETOBA_SOUND_FRAMES");
    const int frames = framesAskedFor(value, refused);
    if (refused) {
        std::fprintf(stderr, "ketoba: KETOBA_SOUND_FRAMES must be a number of frames from 64 to 8192, not \"%s\": ignored\n",
                     printable(value).c_str());
    }
    return frames;
}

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

// SDL's video on the display that is named: 0 when it is open, else the
// exit status, the reason said.
int openDisplay() {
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
    return 0;
}

// Everything that lives for one run in the window.
struct Session {
    Session(const HostOptions& options, const std::string& directory, pc::Machine& pc, WindowObserver* observer,
            std::vector<ScriptEvent> events)
        : options(options), directory(directory), pc(pc), link(pc, steadyNs()), observer(observer),
          script(std::move(events), directory), limit(options.maxTicks) {}

    // The window, the outputs and the sound: 0 when the run can start, else its exit status.
    int open();
    int run(void (*program)());

    void serve(std::int64_t wallNs);
    void takeEvents();
    void handleEvent(const SDL_Event& event);
    void handleKeyDown(const SDL_KeyboardEvent& key);
    void waitForEvents(std::int64_t until);
    std::int64_t nextMoment() const;
    void pressKeys(const std::vector<pc::KeyCode>& keys);
    void fireScript();
    void saveScreenshot(const std::string& name, bool announce);
    void feedSound();
    void present(std::int64_t wallNs);
    void noteAccess(const pc::PortAccess& access);
    void tellScheduling();
    void holdReport(const std::string& text);
    WindowObserver::RunEnd figures() const;

    const HostOptions& options;
    std::string directory;
    pc::Machine& pc;
    RealTimeLink link;
    WindowObserver* observer;

    SdlWindow window;
    SoundFeed sound;
    SdlAudio& audio = sound.audio;
    KeyTranslator translator;
    RunOutputs outputs;
    ScriptEvents script;
    TickLimit limit;
    TransferStarts transfers;
    int machinePolicy = -1;
    Priority programGiven;

    std::int64_t framePeriod = 1'000'000'000 / 60;
    std::int64_t nextFrame = 0;
    // The program may have drawn since the screen was last compared.
    bool screenDirty = true;
    // Keys went in; what they draw (a trapped key's handler too) is drawn
    // once the program has polled again, so by the next service.
    bool keysTaken = false;
    bool keysTakenBefore = false;

    ScreenWatch screenWatch;
    // Card samples made but not yet handed to the recording.
    static constexpr std::size_t recordingChunk = 2222;
    std::vector<std::uint8_t> unrecorded;
};

// Script events due at a call are in effect for it, as headless.
struct ScriptedLink : pc::HostLink {
    explicit ScriptedLink(Session& s) : s(s) {}
    void elapse(std::int64_t ns) override {
        s.link.elapse(ns);
        s.fireScript();
        endRunIfSignalled();
    }
    void idle(pc::Idle what) override { s.link.idle(what); }
    Session& s;
};

void Session::pressKeys(const std::vector<pc::KeyCode>& keys) {
    for (const pc::KeyCode& key : keys) pc.keyboard.press(key);
    if (keys.empty()) return;
    keysTaken = true;
    // Keys being played want a quick sound, a song listened to a safe one.
    audio.keyCame(steadyNs());
}

void Session::fireScript() {
    if (!script.fireDue(pc)) return;
    keysTaken = true;
    audio.keyCame(steadyNs());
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
    if (window.waitsForInput()) {
        // One wake-up, at the moment or for input.
        while (until - link.wall() > 0) {
            const SdlWindow::Woken woken = window.waitForInput(link.origin + until);
            if (woken == SdlWindow::Woken::time) continue;
            // An event another thread pushes is queued just after it says so.
            SDL_Event event;
            if (woken == SdlWindow::Woken::pushed && SDL_WaitEventTimeout(&event, 2)) handleEvent(event);
            takeEvents();
            return;
        }
        return;
    }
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
    std::int64_t moment = std::min({script.nextTime(), limit.time, sound.nextWake()});
    if (screenDirty || keysTakenBefore) moment = std::min(moment, nextFrame);
    return moment;
}

void Session::handleKeyDown(const SDL_KeyboardEvent& key) {
    switch (hotKeyFor(key.keysym.scancode, key.keysym.mod)) {
    case HotKey::toggleFullScreen:
        if (!key.repeat) window.toggleFullScreen();
        break;
    case HotKey::screenshot:
        if (!key.repeat) {
            const std::string folder = screenshotFolder(options, directory);
            const std::string name = nextScreenshotPath(folder);
            if (name.empty()) complain("no free name for the screen in " + folder + ": ketoba-001.png to ketoba-" +
                                       std::to_string(mostScreenshots) + ".png are taken");
            else saveScreenshot(name, true);
        }
        break;
    case HotKey::none:
        pressKeys(translator.keyDown(key.keysym.scancode, key.keysym.sym, key.keysym.mod));
        break;
    }
}

void Session::handleEvent(const SDL_Event& event) {
    switch (event.type) {
    case SDL_QUIT:
        throw ProgramExit{0, ""};
    case SDL_KEYDOWN:
        handleKeyDown(event.key);
        break;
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

void Session::feedSound() {
    const std::vector<std::uint8_t> samples = pc.drainAudio();
    if (outputs.recording.isOpen()) {
        // Handed to the recording's writer a tenth of a second at a time,
        // not at every service: each hand-over wakes its thread.
        unrecorded.insert(unrecorded.end(), samples.begin(), samples.end());
        if (unrecorded.size() >= recordingChunk) {
            outputs.recording.write(unrecorded);
            unrecorded.clear();
        }
    }
    const std::int64_t now = steadyNs();
    bool idleAfter = !cardSounds(pc);
    std::vector<std::uint8_t> ahead;
    if (!idleAfter && sound.audio.isOpen()) ahead = previewCard(pc, pc.now() + sound.aheadNs, idleAfter);
    sound.publish(samples, ahead, idleAfter, pc.card.transfer.firstSample, now);
    if (observer && !samples.empty() && sound.audio.isOpen()) observer->published(now, sound.ring.end());
}

void Session::present(std::int64_t wallNs) {
    // Keep the display's cadence, but never try to catch up on frames.
    nextFrame = std::max(nextFrame + framePeriod, wallNs);
    screenDirty = false;
    if (screenWatch.changed(pc) && window.show(pc.shownScreen()) && observer) observer->presented(steadyNs());
}

void Session::serve(std::int64_t wallNs) {
    takeEvents();
    feedSound();
    tellScheduling();
    outputs.endRunIfDone();
    if (link.worked || keysTakenBefore) {
        screenDirty = true;
        link.worked = false;
    }
    keysTakenBefore = keysTaken;
    keysTaken = false;
    if (screenDirty && wallNs >= nextFrame) present(wallNs);
    limit.check(pc.now());
}

void Session::noteAccess(const pc::PortAccess& access) {
    if (outputs.trace.isOpen()) outputs.trace.record(access);
    if (observer && transfers.started(pc, access)) {
        observer->transferStarted(WindowObserver::TransferStart{steadyNs(), pc.now(), pc.ticksSinceStart(),
                                                                pc.card.transfer.firstSample});
    }
}

int Session::open() {
    std::string problem;
    if (!window.open(options.scale, options.fullscreen, problem)) {
        noDisplay(problem);
        return 2;
    }
    SDL_SetWindowTitle(window.window, windowTitle(options).c_str());
    if (!outputs.open(options, directory, problem)) {
        complain(problem);
        return outputs.finish(outputFailedStatus);
    }
    audio.observer = observer;
    if (observer) audio.askFrames = observer->deviceFrames;
    if (audio.askFrames == 0) audio.askFrames = framesFixedByUser();
    if (!sound.open(problem)) noSound(problem);
    SDL_StartTextInput();
    // Wake-ups as close to the tick as the kernel can make them.
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    programGiven = raiseNice();
    machinePolicy = SCHED_OTHER;
    framePeriod = 1'000'000'000 / window.refreshRate();
    if (outputs.trace.isOpen() || observer) pc.portObserver = [this](const pc::PortAccess& access) { noteAccess(access); };
    link.service = [this](std::int64_t wallNs) { serve(wallNs); };
    link.hostMoment = [this] { return nextMoment(); };
    link.waitForEvents = [this](std::int64_t until) { waitForEvents(until); };
    return 0;
}

// The text screen with the report stays, as a DOS PC's did, until a key
// (the window's own keys still work), the close button or a signal.
void Session::holdReport(const std::string& text) {
    leaveReportOnScreen(pc, text);
    window.show(pc.shownScreen());
    SDL_FlushEvent(SDL_KEYDOWN);
    while (endSignal() == 0) {
        SDL_Event event;
        if (!SDL_WaitEventTimeout(&event, 100)) continue;
        if (event.type == SDL_QUIT) return;
        if (event.type == SDL_WINDOWEVENT) {
            if (event.window.event == SDL_WINDOWEVENT_CLOSE) return;
            if (event.window.event == SDL_WINDOWEVENT_EXPOSED || event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
                window.redraw();
        }
        if (event.type != SDL_KEYDOWN || event.key.repeat) continue;
        if (hotKeyFor(event.key.keysym.scancode, event.key.keysym.mod) == HotKey::none) return;
        handleKeyDown(event.key);
    }
}

// Once the device's thread first ran: one line of how the sound is played
// and what its threads were given (a gap-free sound on a busy machine
// wants real time for the sound's).
void Session::tellScheduling() {
    Priority sound;
    if (!audio.raiseCallbackThread(sound)) return;
    const double bufferMs = 1000.0 * audio.deviceBufferFrames() / std::max(audio.deviceRate(), 1);
    std::fprintf(stderr, "ketoba: sound through %s at %d frames (%.1f ms); sound thread %s, program thread %s\n",
                 audio.driver().c_str(), audio.deviceBufferFrames(), bufferMs, describe(sound).c_str(),
                 describe(programGiven).c_str());
}

WindowObserver::RunEnd Session::figures() const {
    return WindowObserver::RunEnd{audio.isOpen(),       audio.deviceRate(),     audio.deviceBufferFrames(),
                                  audio.underruns(),    audio.delayNs(),        audio.cushionNs(),
                                  audio.callbackPolicy(), machinePolicy,        audio.measuredRate(),
                                  audio.wakeNs(),       audio.lateCallbacks(),  audio.timesGrown(),
                                  audio.timesHalved(),  audio.driver()};
}

int Session::run(void (*program)()) {
    ScriptedLink scripted(*this);
    link.origin = steadyNs();
    audio.start(link.origin);
    if (observer) observer->started(link.origin);
    StartingLink starting(scripted, outputs);
    const ProgramExit end = runProgram(pc, starting, program);
    if (outputs.recording.isOpen()) outputs.recording.write(unrecorded);
    outputs.recording.write(pc.drainAudio());
    if (observer) observer->ended(figures());
    audio.close();
    if (!end.report.empty()) report(end.report);
    const int status = outputs.finish(end.status);
    // Someone at the window reads it there; a script's run goes on unwatched.
    if (!end.report.empty() && options.script.empty() && !options.maxTicks) holdReport(end.report);
    return status;
}

}  // namespace

const char* windowKeysHelp() {
    return hotKeyHelp();
}

int runSdl(const HostOptions& options, void (*program)(), WindowObserver* observer) {
    std::string problem;
    const std::string directory = workingDirectoryOf(options, problem);
    if (directory.empty()) {
        complain(problem);
        return 2;
    }
    // A bad script ends the run before any window opens.
    ParsedScript parsed;
    if (const int status = prepareRun(options, directory, parsed)) return status;
    if (const int status = openDisplay()) return status;
    pc::MachineConfig config = machineConfigFor(options, directory);
    if (!options.startTimeGiven) config.startTick = localBiosTicks();
    pc::Machine pc(config);
    auto session = std::make_unique<Session>(options, directory, pc, observer, std::move(parsed.events));
    int status = session->open();
    if (status == 0) status = session->run(program);
    session.reset();
    SDL_Quit();
    return status;
}

}  // namespace host
