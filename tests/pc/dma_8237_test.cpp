// The 8237's registers as the program and the card use them.
#include <gtest/gtest.h>

#include "pc/dma_8237.h"

namespace {

using pc::Dma8237;
using pc::Memory;

// Drives a Dma8237 over its own Memory through port writes, as a program would, then pulls bytes
// with deviceRead as the card would. A channel has to be given its mode, address, page and count
// and then be unmasked before deviceRead yields a byte; an empty result means that the channel is
// masked. The 16-bit registers go through 8-bit ports, so the order of the bytes matters.
struct Dma : ::testing::Test {
    Memory memory;
    Dma8237 dma{memory};
    void out(std::uint16_t port, std::uint8_t value) { dma.write(port, value, 0); }
    std::uint8_t in(std::uint16_t port) { return dma.read(port, 0); }
    // The channel is masked while its registers are half written and unmasked last. For program(1,
    // 0x21C84, 4, 0x48) port 2 gets 0x84 then 0x1C, page port 0x83 gets 2, and port 3 gets 4 then
    // 0, which moves five bytes.
    void program(int channel, std::uint32_t physical, std::uint16_t count, std::uint8_t mode) {
        static const std::uint16_t pages[4] = {0x87, 0x83, 0x81, 0x82};
        out(0x0A, static_cast<std::uint8_t>(channel + 4));
        out(0x0C, 0);
        out(0x0B, static_cast<std::uint8_t>(mode + channel));
        out(static_cast<std::uint16_t>(channel * 2), physical & 0xFF);
        out(static_cast<std::uint16_t>(channel * 2), (physical >> 8) & 0xFF);
        out(pages[channel], (physical >> 16) & 0x0F);
        out(static_cast<std::uint16_t>(channel * 2 + 1), count & 0xFF);
        out(static_cast<std::uint16_t>(channel * 2 + 1), count >> 8);
        out(0x0A, static_cast<std::uint8_t>(channel));
    }
};

TEST_F(Dma, EachChannelReadsFromItsPageAndAddress) {
    // Channel: page register, address port, count port, as the card's channel table has them.
    struct Row {
        int channel;
        std::uint16_t page, address, count;
    };
    for (Row row : {Row{0, 0x87, 0x00, 0x01}, Row{1, 0x83, 0x02, 0x03}, Row{2, 0x81, 0x04, 0x05}, Row{3, 0x82, 0x06, 0x07}}) {
        // Each channel gets a page of its own, from 0x21234 for channel 0 to 0x51234 for channel
        // 3, and a byte of its own, so a mixed-up page port shows as a wrong value.
        std::uint32_t physical = 0x10000u * static_cast<std::uint32_t>(row.channel + 2) + 0x1234;
        *memory.at(physical) = static_cast<std::uint8_t>(0xA0 + row.channel);
        out(0x0C, 0);
        out(row.address, 0x34);
        out(row.address, 0x12);
        out(row.page, static_cast<std::uint8_t>(row.channel + 2));
        out(row.count, 0);
        out(row.count, 0);
        out(0x0B, static_cast<std::uint8_t>(0x48 + row.channel));
        out(0x0A, static_cast<std::uint8_t>(row.channel));
        EXPECT_EQ(dma.deviceRead(row.channel), 0xA0 + row.channel) << "channel " << row.channel;
    }
}

TEST_F(Dma, TheFlipFlopTakesLowThenHighAndClearingRestartsIt) {
    out(0x0C, 0);
    out(0x02, 0x11);  // low
    out(0x0C, 0);     // cleared again: the next byte is a low byte once more
    out(0x02, 0x22);
    out(0x02, 0x33);
    // Without the second clear, 0x22 would have been taken as the high byte and 0x33 as the next
    // low byte.
    EXPECT_EQ(dma.channels[1].baseAddress, 0x3322);
    // Reading walks the same flip-flop.
    out(0x0C, 0);
    EXPECT_EQ(in(0x02), 0x22);
    EXPECT_EQ(in(0x02), 0x33);
}

TEST_F(Dma, MovesCountPlusOneBytesThenMasksItself) {
    for (std::uint32_t i = 0; i < 8; ++i) *memory.at(0x21C84 + i) = static_cast<std::uint8_t>(i + 1);
    program(1, 0x21C84, 4, 0x48);
    std::vector<int> got;
    while (auto byte = dma.deviceRead(1)) got.push_back(*byte);
    EXPECT_EQ(got, (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_TRUE(dma.channels[1].masked);
    EXPECT_EQ(in(0x08) & 0x0F, 0x02) << "terminal count of channel 1";
    EXPECT_EQ(in(0x08) & 0x0F, 0x00) << "reading the status clears it";
    // The count register has run down past zero; the address stands after the last byte.
    out(0x0C, 0);
    EXPECT_EQ(in(0x03), 0xFF);
    EXPECT_EQ(in(0x03), 0xFF);
    // Five bytes from offset 0x1C84 leave the address at 0x1C89, read low byte first.
    EXPECT_EQ(in(0x02), 0x89);
    EXPECT_EQ(in(0x02), 0x1C);
}

TEST_F(Dma, CountZeroMovesOneByte) {
    *memory.at(0x40000) = 9;
    program(1, 0x40000, 0, 0x48);
    EXPECT_EQ(dma.deviceRead(1), 9);
    EXPECT_FALSE(dma.deviceRead(1));
}

TEST_F(Dma, TheAddressWrapsInsideItsPage) {
    // The page register does not count: after 0x2FFFF comes 0x20000.
    *memory.at(0x2FFFF) = 1;
    *memory.at(0x20000) = 2;
    *memory.at(0x30000) = 3;
    program(1, 0x2FFFF, 1, 0x48);
    EXPECT_EQ(dma.deviceRead(1), 1);
    // A carry into the page would read the 3 at 0x30000 instead.
    EXPECT_EQ(dma.deviceRead(1), 2);
}

TEST_F(Dma, AutoInitStartsOverInsteadOfMasking) {
    *memory.at(0x50000) = 1;
    *memory.at(0x50001) = 2;
    program(2, 0x50000, 1, 0x58);
    std::vector<int> got;
    // Count 1 means two bytes, so the address and count are reloaded after the second and the
    // fourth read.
    for (int i = 0; i < 5; ++i) got.push_back(*dma.deviceRead(2));
    EXPECT_EQ(got, (std::vector<int>{1, 2, 1, 2, 1}));
    EXPECT_FALSE(dma.channels[2].masked);
}

TEST_F(Dma, DecrementModeWalksDownwards) {
    *memory.at(0x50010) = 1;
    *memory.at(0x5000F) = 2;
    program(3, 0x50010, 1, 0x68);
    EXPECT_EQ(dma.deviceRead(3), 1);
    EXPECT_EQ(dma.deviceRead(3), 2);
}

TEST_F(Dma, SingleMaskMasksAndUnmasksOneChannel) {
    program(0, 0x60000, 10, 0x48);
    program(1, 0x60000, 10, 0x48);
    out(0x0A, 0x04);
    EXPECT_FALSE(dma.deviceRead(0));
    // This asks only whether a byte came, not what it is. Count 10 allows eleven bytes, so neither
    // channel runs out here.
    EXPECT_TRUE(dma.deviceRead(1));
    out(0x0A, 0x00);
    EXPECT_TRUE(dma.deviceRead(0));
}

TEST_F(Dma, MasterClearMasksEveryChannel) {
    program(1, 0x60000, 10, 0x48);
    out(0x0D, 0);
    EXPECT_FALSE(dma.deviceRead(1));
    out(0x0E, 0);
    // Port 0x0E unmasks the channels, and channel 1 delivers again without being reprogrammed.
    EXPECT_TRUE(dma.deviceRead(1));
}

}  // namespace
