/*
 * Runs the program on a virtual machine with a clock that the program's own calls move.
 * runHeadless prepares directory, script and outputs, then hands over a HeadlessClock, which fires
 * script events and moves samples to the recording as time passes. After the program ends it
 * drains the last samples, prints the program's text and finishes the outputs.
 */
#include "host/headless/headless_host.h"

#include <cstdio>

#include "host/run/machine_setup.h"
#include "host/run/printable_text.h"
#include "host/run/program_run.h"
#include "platform/platform.h"

namespace host {

namespace {

// How much machine time the card's samples may pile up before they go to
// the recording.
constexpr std::int64_t drainInterval = 100'000'000;

}  // namespace

HeadlessClock::HeadlessClock(pc::Machine& pc, std::vector<ScriptEvent> events, std::string workingDirectory,
                             std::optional<std::int64_t> maxTicks, RunOutputs& outputs)
    : pc(pc), script(std::move(events), std::move(workingDirectory)), limit(maxTicks), outputs(outputs) {}

void HeadlessClock::drainAudio() {
    std::vector<std::uint8_t> samples = pc.drainAudio();
    outputs.recording.write(samples);
    // Counted from the present time, so one long step leads to one drain and not to a backlog of
    // them.
    nextDrainTime = pc.now() + drainInterval;
    outputs.endRunIfDone();
}

int runHeadless(const HostOptions& options, void (*program)()) {
    std::string problem;
    std::string workingDirectory = workingDirectoryOf(options, problem);
    if (workingDirectory.empty()) {
        complain(problem);
        return 2;
    }
    ParsedScript script;
    // A status other than 0 ends the run here, before outputs.open is reached.
    if (const int status = prepareRun(options, workingDirectory, script)) return status;

    pc::Machine pc(machineConfigFor(options, workingDirectory));
    RunOutputs outputs;
    if (!outputs.open(options, workingDirectory, problem)) {
        complain(problem);
        return outputs.finish(outputFailedStatus);
    }
    if (outputs.trace.isOpen())
        pc.portObserver = [&outputs](const pc::PortAccess& access) { outputs.trace.record(access); };

    HeadlessClock clock(pc, std::move(script.events), workingDirectory, options.maxTicks, outputs);
    StartingLink link(clock, outputs);
    const ProgramExit end = runProgram(pc, link, program);
    // Takes the samples made since the clock's last drain, which would otherwise be lost from the
    // recording's end.
    outputs.recording.write(pc.drainAudio());

    // No screen to read: what the program printed goes to standard output.
    std::fwrite(pc.display.printed.data(), 1, pc.display.printed.size(), stdout);
    std::fflush(stdout);
    if (!end.report.empty()) report(end.report);
    return outputs.finish(end.status);
}

}  // namespace host
