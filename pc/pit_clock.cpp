/*
 * Converts between nanoseconds, timer ticks and time of day in integers, rounding down.
 */
#include "pc/pit_clock.h"

#include "pc/machine_types.h"

namespace pc {

namespace {
constexpr __int128 nsPerTickNumerator = static_cast<__int128>(65536) * 1000000000;
}

std::int64_t tickTime(std::int64_t n) {
    // The product passes 63 bits at tick 140738, a little over two hours in, hence 128-bit
    // arithmetic.
    return static_cast<std::int64_t>(static_cast<__int128>(n) * nsPerTickNumerator / pitHz);
}

std::int64_t tickAt(std::int64_t ns) {
    // floor(n * K / P) <= ns  <=>  n * K < (ns + 1) * P
    if (ns < 0) return 0;
    // Tick 1 begins at 54925401 ns; without the + 1 that very nanosecond would still count as tick
    // 0.
    __int128 scaled = (static_cast<__int128>(ns) + 1) * pitHz - 1;
    return static_cast<std::int64_t>(scaled / nsPerTickNumerator);
}

DosTime dosTimeOf(std::int64_t biosTicks) {
    std::int64_t hundredths = static_cast<std::int64_t>(static_cast<__int128>(biosTicks) * 65536 * 100 / pitHz);
    DosTime time;
    time.hours = static_cast<int>(hundredths / 360000);
    time.minutes = static_cast<int>(hundredths / 6000 % 60);
    time.seconds = static_cast<int>(hundredths / 100 % 60);
    time.hundredths = static_cast<int>(hundredths % 100);
    return time;
}

std::int64_t biosTicksAt(std::int64_t secondsSinceMidnight) {
    // Rounding down makes one second 18 ticks, which dosTimeOf reads back as 0.98 s.
    return secondsSinceMidnight * pitHz / 65536;
}

}  // namespace pc
