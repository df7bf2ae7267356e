#include "host/headless/headless_host.h"

#include <cstdio>
#include <limits>

#include "host/run/machine_setup.h"
#include "host/run/program_run.h"
#include "host/run/output_checks.h"
#include "host/run/printable_text.h"
#include "host/outputs/screen_files.h"
#include "platform/platform.h"

namespace host {

namespace {

constexpr std::int64_t never = std::numeric_limits<std::int64_t>::max();
// How much machine time the card's samples may pile up before they go to
// the recording.
constexpr std::int64_t drainInterval = 100'000'000;

int fail(const std::string& message, int status = 2) {
    complain(message);
    return status;
}

}  // namespace

HeadlessClock::HeadlessClock(pc::Machine& pc, std::vector<ScriptEvent> events, std::string workingDirectory,
                             std::optional<std::int64_t> maxTicks, RunOutputs& outputs)
    : pc(pc), events(std::move(events)), workingDirectory(std::move(workingDirectory)), maxTicks(maxTicks),
      outputs(outputs) {
    nextEventTime = this->events.empty() ? never : pc::tickTime(this->events[0].tick);
    stopTime = maxTicks ? pc::tickTime(*maxTicks) : never;
}

void HeadlessClock::fireDueEvents() {
    while (nextEvent < events.size() && pc::tickTime(events[nextEvent].tick) <= pc.now()) {
        const ScriptEvent& event = events[nextEvent++];
        std::string problem;
        bool written = true;
        switch (event.kind) {
        case ScriptEvent::Kind::key: pc.keyboard.press(event.key); break;
        case ScriptEvent::Kind::shot:
            written = writeScreenshot(hostPath(workingDirectory, event.file), pc.shownScreen(), problem);
            break;
        case ScriptEvent::Kind::dump: written = writeBytes(hostPath(workingDirectory, event.file), pc.dump(), problem); break;
        }
        if (!written)
            throw ProgramExit{outputFailedStatus,
                              "script line " + std::to_string(event.line) + ": cannot write " + problem};
    }
    nextEventTime = nextEvent < events.size() ? pc::tickTime(events[nextEvent].tick) : never;
}

void HeadlessClock::drainAudio() {
    std::vector<std::uint8_t> samples = pc.drainAudio();
    outputs.recording.write(samples);
    nextDrainTime = pc.now() + drainInterval;
    outputs.endRunIfDone();
}

void HeadlessClock::stop() {
    throw ProgramExit{3, "--max-ticks " + std::to_string(*maxTicks) + " ran out: the program had not ended"};
}

int runHeadless(const HostOptions& options, void (*program)()) {
    std::string problem;
    std::string workingDirectory = workingDirectoryOf(options, problem);
    if (workingDirectory.empty()) return fail(problem);

    ParsedScript script;
    if (!options.script.empty()) {
        script = loadScript(hostPath(workingDirectory, options.script), options.script);
        if (!script.error.empty()) return fail(script.error);
    }
    problem = checkOutputs(options, workingDirectory, script.events);
    if (!problem.empty()) return fail(problem);

    pc::Machine pc(machineConfigFor(options, workingDirectory));
    RunOutputs outputs;
    if (!outputs.open(options, workingDirectory, problem)) {
        fail(problem);
        return outputs.finish(outputFailedStatus);
    }
    if (outputs.trace.isOpen())
        pc.portObserver = [&outputs](const pc::PortAccess& access) { outputs.trace.record(access); };

    HeadlessClock clock(pc, script.events, workingDirectory, options.maxTicks, outputs);
    const ProgramExit end = runProgram(pc, clock, program);
    outputs.recording.write(pc.drainAudio());

    // No screen to read: what the program printed goes to standard output.
    std::fwrite(pc.display.printed.data(), 1, pc.display.printed.size(), stdout);
    std::fflush(stdout);
    if (!end.report.empty()) report(end.report);
    return outputs.finish(end.status);
}

}  // namespace host
