// One run of the program on a machine, as every host makes it: the machine
// installed under the platform layer with `link` as its host, the program
// run to its end, and the machine taken away again.
#pragma once

#include "pc/machine.h"
#include "platform/platform.h"

namespace host {

// How the program ended: its own end or fatal error, or an exception from
// inside it, reported as an internal error with status 1. The machine's
// host and port observer are cleared afterwards.
ProgramExit runProgram(pc::Machine& pc, pc::HostLink& link, void (*program)());

}  // namespace host
