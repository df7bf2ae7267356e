#include "pc/vga_status.h"

namespace pc {

namespace {
constexpr std::int64_t nsPerSecond = 1000000000;
// Position within the frame, in units of 1 / (70 * 449 * 1e9) s, so that
// every boundary is exact.
std::int64_t framePhase(std::int64_t ns) { return ns * framesPerSecond % nsPerSecond; }
}  // namespace

int scanLineAt(std::int64_t ns) {
    return static_cast<int>(framePhase(ns) * linesPerFrame / nsPerSecond);
}

bool inVerticalRetrace(std::int64_t ns) { return scanLineAt(ns) >= linesPerFrame - retraceLines; }

std::int64_t nextRetraceStart(std::int64_t ns) {
    if (inVerticalRetrace(ns)) return ns;
    // The first ns of a frame k at which the line reaches 447:
    // (t * 70 mod 1e9) * 449 >= 447 * 1e9.
    std::int64_t frame = ns * framesPerSecond / nsPerSecond;
    for (;; ++frame) {
        std::int64_t phaseStart = frame * nsPerSecond + (nsPerSecond * (linesPerFrame - retraceLines) + linesPerFrame - 1) / linesPerFrame;
        std::int64_t t = (phaseStart + framesPerSecond - 1) / framesPerSecond;
        if (t >= ns) return t;
    }
}

std::uint8_t VgaStatus::read(std::uint16_t, std::int64_t now) {
    int line = scanLineAt(now);
    std::uint8_t value = 0;
    if (line >= linesPerFrame - retraceLines) value |= 0x08;
    if (line >= linesPerFrame - blankLines) value |= 0x01;
    return value;
}

}  // namespace pc
