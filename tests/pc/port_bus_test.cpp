// One owner a port: a device is never attached over another's port.
#include <gtest/gtest.h>

#include "pc/machine.h"

namespace {

struct Answers : pc::PortDevice {
    explicit Answers(std::uint8_t value) : value(value) {}
    std::uint8_t read(std::uint16_t, std::int64_t) override { return value; }
    void write(std::uint16_t, std::uint8_t v, std::int64_t) override { written = v; }
    std::uint8_t value;
    int written = -1;
};

TEST(PortBus, RefusesADeviceOnAPortThatAnotherOwns) {
    pc::PortBus bus;
    Answers first(0x11), second(0x22);
    bus.attach(0x3DA, &first);
    bus.attach(0x3DA, &first);  // the owner again: nothing changes
    EXPECT_THROW(bus.attach(0x3DA, &second), pc::PortConflict);
    EXPECT_EQ(bus.read(0x3DA, 0), 0x11);
    bus.write(0x3DA, 5, 0);
    EXPECT_EQ(first.written, 5);
    EXPECT_EQ(second.written, -1);
    EXPECT_EQ(bus.read(0x3DB, 0), 0xFF) << "nobody's port";
}

// A card placed over the DMA controller or the VGA is a machine that
// cannot be built, never one whose card silently takes the ports.
TEST(Machine, ACardOnAnotherDevicesPortsIsAStartUpError) {
    for (std::uint16_t base : {0x000, 0x3C0, 0x3CC, 0x3D4, 0x07D}) {
        pc::MachineConfig config;
        config.cardBasePort = base;
        try {
            pc::Machine pc(config);
            ADD_FAILURE() << "no conflict reported for 0x" << std::hex << base;
        } catch (const pc::PortConflict& conflict) {
            EXPECT_NE(std::string(conflict.what()).find("sound card"), std::string::npos) << conflict.what();
        }
    }
}

TEST(Machine, EveryPlaceACardCanBeSetToIsFree) {
    for (int base = 0x210; base <= 0x280; base += 0x10) {
        for (std::int16_t channel : {0, 1, 3}) {
            ASSERT_TRUE(pc::isCardPlace(base, channel));
            pc::MachineConfig config;
            config.cardBasePort = static_cast<std::uint16_t>(base);
            config.cardDmaChannel = channel;
            EXPECT_NO_THROW(pc::Machine{config}) << std::hex << base;
        }
    }
    EXPECT_FALSE(pc::isCardPlace(0x220, 2));
    EXPECT_FALSE(pc::isCardPlace(0x200, 1));
    EXPECT_FALSE(pc::isCardPlace(0x290, 1));
    EXPECT_FALSE(pc::isCardPlace(0x228, 1));
}

}  // namespace
