#include "dither.h"

#include <algorithm>
#include <cmath>

#include "synth.h"

std::vector<std::uint8_t> ditherToBytes(const std::vector<double>& steps, std::uint32_t seed) {
    Noise a(seed), b(seed ^ 0x5A5A5A5Au);
    std::vector<std::uint8_t> out;
    out.reserve(steps.size());
    for (double s : steps) {
        // Two uniform values of one step each: triangular, from -1 to +1 step.
        double d = 0.5 * (a.next() + b.next());
        long v = std::lround(128.0 + s + d);
        out.push_back(static_cast<std::uint8_t>(std::clamp(v, 1L, 255L)));
    }
    return out;
}
