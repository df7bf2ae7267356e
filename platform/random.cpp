#include <cstring>

#include "platform/installed_machine.h"
#include "platform/platform.h"

void seedRandom(float seed) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &seed, sizeof bits);
    installedMachine().random.seed(bits);
}

float randomUniform() {
    // 24 bits: every value is exact in a float, so runs agree on every compiler.
    std::uint32_t next = installedMachine().random();
    return static_cast<float>(next >> 8) / 16777216.0f;
}
