/*
 * Turns script events and the tick limit into machine times that a run can compare with its clock.
 * Problems found by prepareRun come back as a status before the run; later ones are thrown as
 * ProgramExit, carrying status and message.
 */
#include "host/run/session_rules.h"

#include <limits>

#include "host/outputs/screen_files.h"
#include "host/run/machine_setup.h"
#include "host/run/output_checks.h"
#include "host/run/printable_text.h"
#include "host/run/run_outputs.h"
#include "platform/platform.h"

namespace host {

namespace {
// Stands for no event or no limit, so fireDue and check need only one comparison.
constexpr std::int64_t never = std::numeric_limits<std::int64_t>::max();
}

int prepareRun(const HostOptions& options, const std::string& directory, ParsedScript& script) {
    if (!options.script.empty()) {
        script = loadScript(hostPath(directory, options.script), options.script);
        if (!script.error.empty()) {
            complain(script.error);
            return 2;
        }
    }
    // Done without a script too, since the options can name outputs themselves.
    if (std::string problem = checkOutputs(options, directory, script.events); !problem.empty()) {
        complain(problem);
        return 2;
    }
    return 0;
}

ScriptEvents::ScriptEvents(std::vector<ScriptEvent> events, std::string directory)
    : events(std::move(events)), directory(std::move(directory)) {
    // this-> matters: the parameter of the same name has been moved from and is empty here.
    next = this->events.empty() ? never : pc::tickTime(this->events[0].tick);
}

bool ScriptEvents::fireAll(pc::Machine& pc) {
    bool keys = false;
    // Stops at the first event not yet due, which relies on ticks never decreasing. With events at
    // ticks 5, 5 and 9 and the clock at tick 7, two fire and next becomes the time of tick 9.
    while (nextEvent < events.size() && pc::tickTime(events[nextEvent].tick) <= pc.now()) {
        const ScriptEvent& event = events[nextEvent++];
        std::string problem;
        bool written = true;
        switch (event.kind) {
        case ScriptEvent::Kind::key:
            pc.keyboard.press(event.key);
            keys = true;
            break;
        case ScriptEvent::Kind::shot:
            written = writeScreenshot(hostPath(directory, event.file), pc.shownScreen(), problem);
            break;
        case ScriptEvent::Kind::dump: written = writeBytes(hostPath(directory, event.file), pc.dump(), problem); break;
        }
        if (!written)
            throw ProgramExit{outputFailedStatus, "script line " + std::to_string(event.line) + ": cannot write " + problem};
    }
    next = nextEvent < events.size() ? pc::tickTime(events[nextEvent].tick) : never;
    return keys;
}

TickLimit::TickLimit(std::optional<std::int64_t> maxTicks)
    : maxTicks(maxTicks), time(maxTicks ? pc::tickTime(*maxTicks) : never) {}

// Needs a limit to be set, as it dereferences maxTicks.
void TickLimit::ranOut() const {
    throw ProgramExit{3, "--max-ticks " + std::to_string(*maxTicks) + " ran out: the program had not ended"};
}

}  // namespace host
