// Every output of a run (recording, port trace, the script's pictures and
// dumps) is checked before anything is opened: its folder must be there
// and writable, and it must not be a file that the program or the host
// reads (the kit's data/ folder, default.txt, demo.txt, the song named on
// the command line, the script), nor another output.
#pragma once

#include <string>
#include <vector>

#include "host/run/options.h"
#include "host/run/script.h"

namespace host {

// "" when every output may be written, else why not (exit status 2).
std::string checkOutputs(const HostOptions& options, const std::string& workingDirectory,
                         const std::vector<ScriptEvent>& script);

}  // namespace host
