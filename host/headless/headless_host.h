// The headless host: no window and no sound device; the virtual clock
// moves only by the time costs of the program's calls, so the same script
// and options give the same pictures, dumps, recordings and traces.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/run/end_signals.h"
#include "host/run/options.h"
#include "host/run/run_outputs.h"
#include "host/run/session_rules.h"
#include "pc/machine.h"

namespace host {

// Runs `program` headless as `options` say and returns the exit status.
int runHeadless(const HostOptions& options, void (*program)());

// The virtual clock of a headless run: moves the machine on by each cost,
// fires the script's events that are due and stops at --max-ticks.
struct HeadlessClock : pc::HostLink {
    HeadlessClock(pc::Machine& pc, std::vector<ScriptEvent> events, std::string workingDirectory,
                  std::optional<std::int64_t> maxTicks, RunOutputs& outputs);

    void elapse(std::int64_t nanoseconds) override {
        pc.advanceTo(pc.now() + nanoseconds);
        script.fireDue(pc);
        if (pc.now() >= nextDrainTime) drainAudio();
        limit.check(pc.now());
        endRunIfSignalled();
    }
    void idle(pc::Idle) override {}

    // Hands the card's samples to the recording (or drops them); ends the
    // run when an output has failed.
    void drainAudio();

    pc::Machine& pc;
    ScriptEvents script;
    TickLimit limit;
    RunOutputs& outputs;

private:
    std::int64_t nextDrainTime = 0;
};

}  // namespace host
