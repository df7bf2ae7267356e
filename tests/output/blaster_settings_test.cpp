// "BLASTER" values as a card's install program writes them, and the odd
// ones: letters found wherever they stand, case-sensitive, hex everywhere.
#include <gtest/gtest.h>

#include "program/sound/sound_card.h"

namespace {

struct BlasterCase {
    const char* value;
    std::int16_t basePort;
    std::int16_t dmaChannel;
};

class BlasterSettings : public testing::TestWithParam<BlasterCase> {};

TEST_P(BlasterSettings, ReadsPortAndChannel) {
    const BlasterCase& c = GetParam();
    SoundCardConfig config{-1, -1};
    readBlasterSettings(c.value, config);
    EXPECT_EQ(config.basePort, c.basePort) << '"' << c.value << '"';
    EXPECT_EQ(config.dmaChannel, c.dmaChannel) << '"' << c.value << '"';
}

INSTANTIATE_TEST_SUITE_P(Values, BlasterSettings, testing::Values(
    BlasterCase{"", 0x220, 1},
    BlasterCase{"A220 I5 D1 H5 P330 T6", 0x220, 1},
    BlasterCase{"A240 I7 D3", 0x240, 3},
    BlasterCase{"T6 D0 I10 A280", 0x280, 0},
    BlasterCase{"A22 I5 D1", 0x22, 1},          // the blank ends the number
    BlasterCase{"I5 D1", 0, 1},                 // no A: "I5 " from the start
    BlasterCase{"A220 I5", 0x220, 10},          // no D: the A is a hex digit
    BlasterCase{"a220 i5 d1", 0xA22, 10},       // lower case letters are not found
    BlasterCase{"A2", 0x2, 10},                 // the value ends before three characters
    BlasterCase{"D", 0xD, 0},                   // nothing after the letter; no A reads the D
    BlasterCase{"A220 DF", 0x220, 15},          // channel digits are hexadecimal too
    BlasterCase{"A2G0 D1", 0x2, 1}));           // a non-digit ends the number

}  // namespace
