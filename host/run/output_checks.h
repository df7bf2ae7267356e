// Every output of a run (recording, port trace, the script's pictures and
// dumps) is checked before anything is opened: its folder must be there
// and writable, and the file that its name comes to (through every link,
// one that points at nothing too) must not be one that this run reads or
// that belongs to the kit: the kit's data/ folder, default.txt, demo.txt,
// the song named on the command line, the script, any other song of the
// kit; nor another output. Anything else may be written over.
#pragma once

#include <string>
#include <vector>

#include "host/run/options.h"
#include "host/run/script.h"

namespace host {

// "" when every output may be written, else why not (exit status 2).
// `kitFolders` are the folders that the program's files come from, in
// the order they are looked in.
std::string checkOutputs(const HostOptions& options, const std::string& workingDirectory,
                         const std::vector<ScriptEvent>& script, const std::vector<std::string>& kitFolders);

// The same, with the working directory and the read-only folders under
// it (an installed kit) as the kit folders.
std::string checkOutputs(const HostOptions& options, const std::string& workingDirectory,
                         const std::vector<ScriptEvent>& script);

// True when a .txt file of a kit holds a song: text whose first item
// begins like a number. A port trace, a dump or an empty file is none.
bool looksLikeSong(const std::string& head);

}  // namespace host
