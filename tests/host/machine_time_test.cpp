// Machine time against a wall clock, and when the DSP starts a transfer.
#include <gtest/gtest.h>

#include <vector>

#include "host/realtime/machine_time.h"
#include "tests/support/card_rig.h"

namespace {

// The program's costs run ahead, keep pace, or lag the wall clock: it
// waits for the wall clock only beyond a millisecond ahead, and machine
// time jumps to the wall clock only beyond two behind.
TEST(MachineTime, WaitsWhenFarAheadAndCatchesUpWhenFarBehind) {
    struct Case {
        const char* what;
        std::int64_t machineNs, costNs, wallNs;
        bool waits;
        std::int64_t after;  // machine time after the cost
    };
    for (const Case c : {Case{"keeping pace", 10'000'000, 50'000, 10'000'000, false, 10'050'000},
                         Case{"a millisecond ahead", 10'000'000, 1'000'000, 10'000'000, false, 11'000'000},
                         Case{"further ahead", 10'000'000, 1'000'001, 10'000'000, true, 11'000'001},
                         Case{"two milliseconds behind", 10'000'000, 0, 12'000'000, false, 10'000'000},
                         Case{"further behind", 10'000'000, 1'000, 12'001'001, false, 12'001'001}}) {
        pc::Machine pc{pc::MachineConfig{}};
        pc.advanceTo(c.machineNs);
        std::int64_t wall = c.wallNs;
        std::vector<std::int64_t> waits;
        const host::MachineTime time;
        const std::int64_t at = time.spend(
            pc, c.costNs, [&] { return wall; },
            [&](std::int64_t until) {
                waits.push_back(until);
                wall = until;
            });
        EXPECT_EQ(!waits.empty(), c.waits) << c.what;
        if (c.waits) {
            EXPECT_EQ(waits.front(), c.machineNs + c.costNs) << c.what;
        }
        EXPECT_EQ(at, wall) << c.what;
        EXPECT_EQ(pc.now(), c.after) << c.what;
    }
}

using testpc::Card;

// The start is told once, at the command's last byte; the transfer's own
// sample fetches and a DSP kept waiting by a masked channel tell nothing more.
TEST_F(Card, ATransferStartIsToldOnceAtItsLastCommandByte) {
    host::TransferStarts starts;
    std::vector<std::size_t> told;
    std::size_t accesses = 0;
    pc->portObserver = [&](const pc::PortAccess& access) {
        ++accesses;
        if (starts.started(*pc, access)) told.push_back(accesses);
    };
    resetDsp();
    dsp({0xD1});
    programChannel1(0x40000, 99);
    dsp({0x40, 211, 0x14, 99});
    EXPECT_TRUE(told.empty()) << "not before the length's high byte";
    dsp({0});
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0], accesses);
    out(0x0A, 0x05);  // the channel masked: the DSP waits, its start slips
    playFor(2'000'000);
    in(base + 0xE);
    out(0x0A, 0x01);
    playFor(2'000'000);
    EXPECT_EQ(told.size(), 1u);
    dsp({0x14, 9, 0});
    EXPECT_EQ(told.size(), 2u) << "a new transfer is told again";
}

}  // namespace
