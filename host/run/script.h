// The headless script: what to press and what to save, by clock tick.
//   <tick> key <name>        press one key (host/keys/script_keys.h)
//   <tick> shot <file.png>   save the screen as it is shown
//   <tick> dump <file>       save video memory, then the DAC
// "#" starts a comment line; blank lines are ignored; ticks never decrease.
// A script is at most scriptMostBytes long, a line at most scriptMostLine.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pc/machine_types.h"

namespace host {

constexpr std::size_t scriptMostBytes = 16 << 20;
constexpr std::size_t scriptMostLine = 4096;

struct ScriptEvent {
    enum class Kind { key, shot, dump };
    std::int64_t tick = 0;
    Kind kind = Kind::key;
    pc::KeyCode key;
    std::string file;
    int line = 0;
};

struct ParsedScript {
    std::vector<ScriptEvent> events;
    std::string error;  // "script FILE line N: <what>"
};

ParsedScript parseScript(const std::string& text, const std::string& fileName);
// Reads and parses a script file; a file that cannot be read is an error too.
ParsedScript loadScript(const std::string& path, const std::string& fileName);

}  // namespace host
