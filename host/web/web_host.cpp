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
#include "host/realtime/card_resampler.h"
#include "host/realtime/machine_time.h"
#include "host/realtime/report_screen.h"
#include "host/realtime/screen_watch.h"
#include "host/run/machine_setup.h"
#include "host/run/printable_text.h"
#include "host/run/program_run.h"
#include "host/run/run_outputs.h"
#include "host/run/session_rules.h"
#include "host/web/page_bridge.h"
#include "host/web/page_time_link.h"
#include "pc/machine.h"
#include "platform/platform.h"

namespace host {
namespace {

// How many frames the worklet should hold: enough for the gaps between two
// services that a busy page makes, little enough to stay quick.
constexpr double queueTargetSeconds = 0.016;
// While the card plays the page is served this often; while it is silent
// only when the program wakes (the clock's ticks, the retrace, keys, a
// transfer's start) or a frame is due, and the silence is not sent (the
// worklet plays silence when it has nothing). Every wake-up of the page
// costs the browser far more than the work it does.
constexpr std::int64_t soundingServiceNs = 5'000'000;
constexpr std::int64_t quietServiceNs = 0;
constexpr std::int64_t quietAfterNs = 200'000'000;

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
    std::pair<std::int64_t, std::size_t> trimFor(bool wasQuiet, std::int64_t first);
    void giveMarks(std::int64_t first, std::int64_t drop, std::size_t lead);
    std::size_t leadIn() const;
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

    std::optional<CardResampler> resampler;
    std::int64_t samplesBeforeSound = 0;  // card samples drained before the worklet ran
    std::int64_t framesSent = 0;          // what the worklet was given, silence left out
    std::int64_t lastSoundNs = -quietAfterNs;
    bool quiet = true;
    std::int64_t soundStartFrame = -1;    // where the transfer that ends the quiet begins
    std::vector<std::int64_t> pendingMarks;  // for the observer: transfers' first frames not yet given to the worklet
    std::vector<float> frames;
    std::int64_t nextTrim = 0;

    std::int64_t framePeriod = 1'000'000'000 / 60;
    std::int64_t nextFrame = 0;
    ScreenWatch screenWatch;
};

void Session::takeKeys() {
    PageKey key;
    while (pageNextKey(key)) {
        const KeyModifiers held{key.shift, key.ctrl, key.alt, key.altGr, key.numLock};
        for (const pc::KeyCode& code : biosKeysForDomKeyDown(key.code, key.key, held)) pc.keyboard.press(code);
    }
}

std::size_t Session::leadIn() const {
    const double target = queueTargetSeconds * pageAudioRate();
    return static_cast<std::size_t>(std::max(0.0, target - static_cast<double>(pageAudioQueued())));
}

// What is left out of the frames just made, and how much silence goes
// before them, so that the worklet's queue stays near its target.
std::pair<std::int64_t, std::size_t> Session::trimFor(bool wasQuiet, std::int64_t first) {
    const double target = queueTargetSeconds * pageAudioRate();
    std::int64_t drop = 0;
    std::size_t lead = 0;
    if (wasQuiet) {
        // The silence before the transfer is left out (it may be a quiet
        // service period long), and the worklet, which has run dry, gets
        // its queue's worth of silence first, so that the sound that starts
        // does not run dry at the next service.
        drop = soundStartFrame - first;
        lead = leadIn();
        soundStartFrame = -1;
    } else {
        // After a stall (a busy page, the machine catching up with the wall
        // clock) the queue is too long: silence is left out until it is
        // back near its target, so that no sound is cut.
        const double excess = static_cast<double>(pageAudioQueued()) - 2 * target;
        std::int64_t zeros = 0;
        while (zeros < std::ssize(frames) && frames[static_cast<std::size_t>(zeros)] == 0.0f) ++zeros;
        if (excess > 0) drop = std::min(zeros, static_cast<std::int64_t>(excess));
    }
    return {std::clamp<std::int64_t>(drop, 0, std::ssize(frames)), lead};
}

// Where the transfers noted since the last feed begin in what the worklet is given.
void Session::giveMarks(std::int64_t first, std::int64_t drop, std::size_t lead) {
    std::erase_if(pendingMarks, [&](std::int64_t frame) {
        if (frame >= resampler->outputCount()) return false;
        const std::int64_t at = std::max<std::int64_t>(frame - first - drop, 0) + static_cast<std::int64_t>(lead);
        observer->frameGiven(frame, framesSent + at);
        return true;
    });
}

void Session::feedSound() {
    const std::vector<std::uint8_t> samples = pc.drainAudio();
    outputs.recording.write(samples);
    if (!resampler) {
        const double rate = pageAudioRate();
        if (rate <= 0) {
            samplesBeforeSound += static_cast<std::int64_t>(samples.size());
            return;
        }
        resampler.emplace(pc::outputRate, rate);
    }
    frames.clear();
    resampler->convert(samples.data(), samples.size(), frames);
    const std::int64_t first = resampler->outputCount() - std::ssize(frames);
    const std::int64_t now = link.wall();
    const bool sounding = pc.card.transfer.active ||
                          std::any_of(samples.begin(), samples.end(), [](std::uint8_t v) { return v != 128; });
    if (sounding) lastSoundNs = now;
    const bool wasQuiet = quiet;
    quiet = now - lastSoundNs > quietAfterNs;
    link.servicePeriodNs = quiet ? quietServiceNs : soundingServiceNs;
    if (quiet) return;

    const auto [drop, lead] = trimFor(wasQuiet, first);
    frames.erase(frames.begin(), frames.begin() + drop);
    frames.insert(frames.begin(), lead, 0.0f);
    if (observer) giveMarks(first, drop, lead);
    pagePushAudio(frames.data(), frames.size());
    framesSent += std::ssize(frames);
    // The machine follows performance.now(), the worklet the sound card's
    // clock: a small trim keeps the worklet's queue near its target.
    if (now >= nextTrim) {
        nextTrim = now + 250'000'000;
        const double target = queueTargetSeconds * pageAudioRate();
        const double off = (static_cast<double>(pageAudioQueued()) - target) / target;
        resampler->setTrim(std::clamp(off * 0.002, -0.003, 0.003));
    }
}

// Whether the screen differs from the one last shown, without taking it.
bool Session::screenPending() const { return screenWatch.pending(pc); }

bool Session::screenMayHaveChanged() { return screenWatch.changed(pc); }

void Session::present() {
    if (!screenMayHaveChanged()) return;
    const pc::Screen screen = pc.shownScreen();
    pagePresent(screen.indices.data(), screen.rgb.data(), screen.width, screen.height);
}

void Session::serve(std::int64_t wallNs) {
    takeKeys();
    feedSound();
    if (wallNs >= nextFrame) {
        nextFrame = std::max(nextFrame + framePeriod, wallNs);
        present();
    } else if (quiet && screenPending()) {
        // Nothing else may wake the page before the frame is due.
        link.serveBy(nextFrame);
    }
    outputs.endRunIfDone();
    limit.check(pc.now());
}

void Session::noteTransfer(const pc::PortAccess& access) {
    if (!transfers.started(pc, access)) return;
    const pc::DspTransfer& transfer = pc.card.transfer;
    // Served at once: the page may be sleeping at the quiet pace.
    link.serveSoon();
    lastSoundNs = link.wall();
    if (!resampler) return;
    // The worklet counts only what it was given: the frames left out (and
    // the lead-in put in) move its count against the resampler's.
    const std::int64_t frame = resampler->frameOfSample(transfer.firstSample - samplesBeforeSound);
    if (quiet) soundStartFrame = frame;
    if (!observer) return;
    // The benchmark's mark: the time now, the place in the worklet's queue
    // when the frame is given to it.
    observer->transferStarted(frame);
    pendingMarks.push_back(frame);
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
