#include "host/web/web_host.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/keys/dom_keys.h"
#include "host/realtime/machine_time.h"
#include "host/realtime/report_screen.h"
#include "host/realtime/screen_watch.h"
#include "host/run/machine_setup.h"
#include "host/run/printable_text.h"
#include "host/run/program_run.h"
#include "host/run/run_outputs.h"
#include "host/run/session_rules.h"
#include "host/web/page_bridge.h"
#include "host/web/page_sound_feed.h"
#include "host/web/page_time_link.h"
#include "pc/machine.h"
#include "platform/platform.h"

namespace host {
namespace {

struct Session {
    Session(const HostOptions& options, std::string directory, pc::Machine& pc, PageObserver* observer)
        : options(options),
          directory(std::move(directory)),
          pc(pc),
          link(pc, pageNowNs()),
          observer(observer),
          limit(options.maxTicks) {}

    void serve(std::int64_t wallNs);
    void takeKeys();
    void feedSound();
    void present();
    bool screenMayHaveChanged();
    bool screenPending() const;
    void noteTransfer(const pc::PortAccess& access);

    const HostOptions& options;
    std::string directory;
    pc::Machine& pc;
    PageTimeLink link;
    PageObserver* observer;

    RunOutputs outputs;
    TickLimit limit;
    TransferStarts transfers;
    PageSoundFeed sound;

    std::int64_t framePeriod = 1'000'000'000 / 60;
    std::int64_t nextFrame = 0;
    ScreenWatch screenWatch;
};

// The page holds the keys that came before the program reads the keyboard
// with its F1 and F2 traps armed (the key that started the page among
// them), so that none is lost or taken as another.
void Session::takeKeys() {
    if (!link.keysRead || pc.keyboard.traps.empty()) return;
    PageKey key;
    while (pageNextKey(key)) {
        const KeyModifiers held{key.shift, key.ctrl, key.alt, key.altGr, key.numLock};
        for (const pc::KeyCode& code : biosKeysForDomKeyDown(key.code, key.key, held)) pc.keyboard.press(code);
    }
}

void Session::feedSound() {
    const std::vector<std::uint8_t> samples = pc.drainAudio();
    outputs.recording.write(samples);
    sound.feed(pc, samples, link.wall(), link.programRan());
}

// Whether the screen differs from the one last shown, without taking it.
bool Session::screenPending() const { return screenWatch.pending(pc); }

bool Session::screenMayHaveChanged() { return screenWatch.changed(pc); }

void Session::present() {
    if (!screenMayHaveChanged()) return;
    const pc::Screen screen = pc.shownScreen();
    pagePresent(screen.indices.data(), screen.rgb.data(), screen.width, screen.height);
}

// The page wakes for the program's ticks and keys, a frame when the screen
// changed, and the sound when what was written ahead runs low.
void Session::serve(std::int64_t wallNs) {
    // Ended as a tick limit ends it: the outputs finished, status 0.
    if (pageAsksToEnd()) throw ProgramExit{0, ""};
    takeKeys();
    feedSound();
    if (screenPending()) {
        if (wallNs >= nextFrame) {
            nextFrame = std::max(nextFrame + framePeriod, wallNs);
            present();
        } else {
            link.serveBy(nextFrame);
        }
    }
    link.serveBy(sound.nextWake());
    link.serveBy(limit.time);
    outputs.endRunIfDone();
    limit.check(pc.now());
}

void Session::noteTransfer(const pc::PortAccess& access) {
    sound.portAccessed(access.port, pc);
    if (!transfers.started(pc, access)) return;
    // Written over what was written ahead at once.
    link.serveSoon();
    sound.transferStarted(pc.card.transfer.firstSample);
}

}  // namespace

int runWeb(const HostOptions& options, void (*program)(), PageObserver* observer) {
    std::string problem;
    const std::string directory = workingDirectoryOf(options, problem);
    if (directory.empty()) {
        complain(problem);
        return 2;
    }
    // Scripts and port traces are the headless host's: the page runs
    // those with --headless.
    if (!options.script.empty() || !options.tracePorts.empty()) {
        complain("--script and --trace-ports need --headless in the page");
        return 2;
    }
    ParsedScript none;
    if (const int status = prepareRun(options, directory, none)) return status;
    pc::MachineConfig config = machineConfigFor(options, directory);
    if (!options.startTimeGiven) config.startTick = localBiosTicks();
    pc::Machine pc(config);
    auto session = std::make_unique<Session>(options, directory, pc, observer);
    Session& s = *session;
    if (!s.outputs.open(options, directory, problem)) {
        complain(problem);
        return s.outputs.finish(outputFailedStatus);
    }
    s.sound.observer = observer;
    pc.portObserver = [&s](const pc::PortAccess& access) { s.noteTransfer(access); };
    s.link.service = [&s](std::int64_t wallNs) { s.serve(wallNs); };
    s.link.origin = pageNowNs();
    const ProgramExit end = runProgram(pc, s.link, program);
    s.feedSound();
    // The last picture (the text screen after shutdown, or with a fatal
    // report, as the window shows it) stays on the canvas.
    if (!end.report.empty()) leaveReportOnScreen(pc, end.report);
    s.present();
    if (!end.report.empty()) report(end.report);
    return s.outputs.finish(end.status);
}

}  // namespace host
