// Machine time on a wall clock, as the window and the page keep it.
//
// Machine time starts with the program and follows the wall clock. The
// program's costs (1 us a port access, 50 us a service call) move it on as
// on the virtual clock; when they run more than a millisecond ahead of the
// wall clock the host waits the difference away, so a palette fade takes as
// long as it did on the PC and is seen. When the program is slower than its
// costs, machine time catches up with the wall clock; a short lag is kept
// so that a poll of the 64 us retrace after a late wake-up does not jump
// over it.
#pragma once

#include <cstdint>

#include "pc/machine.h"

namespace host {

struct MachineTime {
    std::int64_t aheadLimitNs = 1'000'000;
    std::int64_t lagLimitNs = 2'000'000;

    // Moves machine time on by a cost of the program. `wall()` reads the
    // wall clock in machine terms; `waitUntil(t)` lets it reach t. Returns
    // the wall time the step was taken at.
    template <typename Wall, typename WaitUntil>
    std::int64_t spend(pc::Machine& pc, std::int64_t nanoseconds, Wall wall, WaitUntil waitUntil) const {
        std::int64_t target = pc.now() + nanoseconds;
        std::int64_t w = wall();
        if (target > w + aheadLimitNs) {
            waitUntil(target);
            w = wall();
        }
        if (target < w - lagLimitNs) target = w;
        pc.advanceTo(target);
        return w;
    }
};

// Tells when the DSP starts a transfer: with the last byte of its command,
// at the sample that machine time falls in. Later a transfer's start only
// slips when the DMA controller keeps the DSP waiting, so each start is
// told once.
struct TransferStarts {
    // Whether `access`, just made, started a transfer.
    bool started(const pc::Machine& pc, const pc::PortAccess& access);

    std::int64_t last = -1;  // the first sample of the last start told
};

}  // namespace host
