// What both hosts make of the options before the program runs: the
// working directory, the machine's configuration and the files that
// options and scripts name.
#pragma once

#include <cstdint>
#include <string>

#include "host/run/options.h"
#include "pc/machine_types.h"

namespace host {

// The directory DOS starts in: --dir made absolute. Empty with `problem`
// set when it is not a directory.
std::string workingDirectoryOf(const HostOptions& options, std::string& problem);

// The machine for a run in `workingDirectory`: the process environment
// (BLASTER included, passed on unchanged), the command tail, the start
// time, and the virtual card at cardPlaceFor's place.
pc::MachineConfig machineConfigFor(const HostOptions& options, const std::string& workingDirectory);

// The BIOS tick count of the local time now, as DOS set it from the
// real-time clock at boot: where a host in real time starts the clock.
std::int64_t localBiosTicks();

// Where the card's jumpers are: --sound-card; else the place that BLASTER
// gives, read as the program reads it, when a card can be set there; else
// A220 D1. A BLASTER that points elsewhere then finds no card.
CardPlace cardPlaceFor(const HostOptions& options, const std::string& blaster);

// The song named on the command line. A path (any length and case), or a
// bare name of a file in `start` when that is not the kit's own folder, is
// given to the program under a DOS name of its own that stands for the
// file, read only; any other bare name is the kit's, as on DOS. 0 when the
// run may go on, else 1 with the folders looked in said on standard error.
int placeSong(HostOptions& options, const std::string& start);

// The DOS name a song at `path` is given: 8.3, with a "~1" that no name of
// a kit's own has.
std::string dosNameForSong(const std::string& path);

// A file named by an option or a script: relative to the working directory.
std::string hostPath(const std::string& workingDirectory, const std::string& name);

}  // namespace host
