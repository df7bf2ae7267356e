// The conventional-memory allocator's promise to the DMA controller.
#include <gtest/gtest.h>

#include "pc/memory.h"

namespace {

TEST(Memory, BlocksNeverCrossASixtyFourKilobytePage) {
    pc::Memory memory;
    for (std::uint32_t size : {32767u, 64000u, 1u, 40000u, 65536u, 100u, 30000u, 50000u}) {
        auto start = memory.allocate(size);
        ASSERT_TRUE(start) << size;
        EXPECT_EQ(*start % 16, 0u) << "paragraph aligned";
        EXPECT_EQ(*start >> 16, (*start + size - 1) >> 16) << "block of " << size << " at " << std::hex << *start;
        EXPECT_LE(*start + size, pc::heapEnd);
    }
}

TEST(Memory, BlocksDoNotOverlap) {
    pc::Memory memory;
    auto a = memory.allocate(1000);
    auto b = memory.allocate(1000);
    ASSERT_TRUE(a && b);
    EXPECT_GE(*b, *a + 1000);
}

TEST(Memory, TheFirstBufferLiesInPageTwo) {
    // The wave buffer is the program's first block: page 2, so that a
    // transfer's page register is visible in a trace.
    pc::Memory memory;
    EXPECT_EQ(*memory.allocate(32767) >> 16, 2u);
}

TEST(Memory, MoreThanAPageOrMoreThanIsLeftFails) {
    pc::Memory memory;
    EXPECT_FALSE(memory.allocate(65537));
    int blocks = 0;
    while (memory.allocate(65536)) ++blocks;
    EXPECT_GT(blocks, 0);
    EXPECT_LT(blocks, 10);
    EXPECT_FALSE(memory.allocate(16));
}

TEST(Memory, BusMastersWrapAtOneMegabyte) {
    pc::Memory memory;
    *memory.at(0x00005) = 42;
    EXPECT_EQ(memory.busRead(0x100005), 42);
}

}  // namespace
