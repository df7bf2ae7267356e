// The window's title: the program's name, and the song file when one is
// given on the command line.
#pragma once

#include <string>

#include "host/run/options.h"

namespace host {

std::string windowTitle(const HostOptions& options);

}  // namespace host
