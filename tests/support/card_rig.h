// A virtual PC with its Sound Blaster driven port by port, as the program
// drives it, and everything the card has played.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

#include "pc/machine.h"

namespace testpc {

struct Card : ::testing::Test {
    pc::MachineConfig config;
    std::unique_ptr<pc::Machine> pc;
    std::uint16_t base = 0x220;

    void SetUp() override { pc = std::make_unique<pc::Machine>(config); }
    // One port access as the platform makes it: 1 us, then the access.
    void out(std::uint16_t port, std::uint8_t value) {
        pc->advanceTo(pc->now() + pc::portAccessNs);
        pc->out(port, value);
    }
    std::uint8_t in(std::uint16_t port) {
        pc->advanceTo(pc->now() + pc::portAccessNs);
        return pc->in(port);
    }
    void startReset() {
        out(base + 6, 1);
        for (int i = 0; i < 4; ++i) in(base + 6);
        out(base + 6, 0);
    }
    // A reset that waits for the DSP's answer, as a driver does.
    void resetDsp() {
        startReset();
        for (int polls = 0; polls < 1000 && !(in(base + 0xE) & 0x80); ++polls) {
        }
        ASSERT_EQ(in(base + 0xA), 0xAA);
    }
    void dsp(std::initializer_list<std::uint8_t> bytes) {
        for (auto b : bytes) out(base + 0xC, b);
    }
    // Channel 1 set up for a single-cycle read of count + 1 bytes at `physical`.
    void programChannel1(std::uint32_t physical, std::uint16_t count) {
        out(0x0A, 0x05);
        out(0x0C, 0x00);
        out(0x0B, 0x49);
        out(0x02, physical & 0xFF);
        out(0x02, (physical >> 8) & 0xFF);
        out(0x83, (physical >> 16) & 0x0F);
        out(0x03, count & 0xFF);
        out(0x03, count >> 8);
        out(0x0A, 0x01);
    }
    void fill(std::uint32_t physical, std::size_t n, std::uint8_t first = 1) {
        for (std::size_t i = 0; i < n; ++i) *pc->memory.at(physical + static_cast<std::uint32_t>(i)) = static_cast<std::uint8_t>(first + i);
    }
    // A single-cycle output of count + 1 bytes at `buffer`, set up as the
    // program sets one up: memory filled first, first + 1, ...; the DSP
    // reset, the speaker on, channel 1 programmed, then the time constant
    // and the output command. Its last byte, the count's high one, starts
    // the transfer.
    struct Transfer {
        std::uint32_t buffer = 0x30000;
        std::uint16_t count = 0;
        std::uint8_t first = 1;
        std::size_t filled = 0;  // bytes filled; 0: the count + 1 played
        std::uint8_t timeConstant = 211;
        bool speaker = true;
        bool masked = false;  // channel 1 masked again before the commands
        bool held = false;    // the starting byte left to the test
    };
    void startTransfer(const Transfer& t) {
        fill(t.buffer, t.filled != 0 ? t.filled : std::size_t{t.count} + 1, t.first);
        resetDsp();
        if (t.speaker) dsp({0xD1});
        programChannel1(t.buffer, t.count);
        if (t.masked) out(0x0A, 0x05);
        dsp({0x40, t.timeConstant, 0x14, static_cast<std::uint8_t>(t.count & 0xFF)});
        if (!t.held) dsp({static_cast<std::uint8_t>(t.count >> 8)});
    }
    // Everything the card has played, sample k at index k.
    std::vector<std::uint8_t> heard;
    const std::vector<std::uint8_t>& playFor(std::int64_t ns) {
        pc->advanceTo(pc->now() + ns);
        auto fresh = pc->drainAudio();
        heard.insert(heard.end(), fresh.begin(), fresh.end());
        return heard;
    }
    // The sample in which a DSP command given now takes effect.
    std::size_t sampleNow() const { return static_cast<std::size_t>(pc->now() / pc::outputSampleNs); }
};

}  // namespace testpc
