// The rules of a run that every host keeps alike: what the script and the
// outputs must pass before anything opens, the script's events fired when
// they are due, and the end when --max-ticks runs out.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/run/options.h"
#include "host/run/script.h"
#include "pc/machine.h"

namespace host {

// Loads the script that --script names and checks every output that the
// options and the script name. 0 when the run may start, else the exit
// status for bad options (2), the reason said on stderr.
int prepareRun(const HostOptions& options, const std::string& directory, ParsedScript& script);

// A script's events, each at the first call at or after its tick.
struct ScriptEvents {
    ScriptEvents(std::vector<ScriptEvent> events, std::string directory);

    // The machine time of the next event; INT64_MAX when none is left.
    std::int64_t nextTime() const { return next; }
    // Fires every event due by machine time now: keys go into the key
    // buffer together, pictures and dumps are written. True when a key
    // went in. A file that cannot be written ends the run. Asked at every
    // cost of the program, so the usual answer is quick.
    bool fireDue(pc::Machine& pc) { return pc.now() >= next && fireAll(pc); }

private:
    bool fireAll(pc::Machine& pc);

    std::vector<ScriptEvent> events;
    std::string directory;
    std::size_t nextEvent = 0;
    std::int64_t next;
};

// --max-ticks: the run ends with status 3 once machine time reaches the tick.
struct TickLimit {
    explicit TickLimit(std::optional<std::int64_t> maxTicks);

    void check(std::int64_t machineNs) const {
        if (machineNs >= time) ranOut();
    }
    [[noreturn]] void ranOut() const;

    std::optional<std::int64_t> maxTicks;
    std::int64_t time;  // INT64_MAX without a limit
};

}  // namespace host
