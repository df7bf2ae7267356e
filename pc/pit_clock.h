// The PC timer's tick (1193182 / 65536 Hz) and the DOS time of day built
// on the BIOS tick counter.
#pragma once

#include <cstdint>

namespace pc {

// When tick n begins, in ns since start: floor(n * 65536 * 1e9 / 1193182).
std::int64_t tickTime(std::int64_t n);
// The tick in progress at `ns`: the largest n with tickTime(n) <= ns.
std::int64_t tickAt(std::int64_t ns);

struct DosTime {
    int hours = 0;
    int minutes = 0;
    int seconds = 0;
    int hundredths = 0;
};

// The time of day for a BIOS tick count since midnight.
DosTime dosTimeOf(std::int64_t biosTicks);
// The BIOS tick count at a time of day given in whole seconds.
std::int64_t biosTicksAt(std::int64_t secondsSinceMidnight);

}  // namespace pc
