// The Sound Blaster's DSP and mixer, at `base`:
//   base+0x4  mixer index      base+0x5  mixer data (0x22: master volume,
//                                        left level high nibble, right low)
//   base+0x6  DSP reset: 1 then 0; the DSP answers 0xAA `resetNs` after
//             the 0 (about 100 us on a real card), busy until then
//   base+0xA  DSP read data
//   base+0xC  read: write status (bit 7 set = busy: only while resetting);
//             write: command or command data
//   base+0xE  read status: bit 7 set while a byte waits at base+0xA
// Commands: 0xD1 / 0xD3 speaker on / off, 0x40 time constant, 0x14 8-bit
// single-cycle DMA output (length - 1, low byte then high byte); others
// are ignored.
//
// Output: one sample every 45 us of machine time (outputRate), sample k
// covering [45k, 45k + 45) us and made once machine time reaches its end.
// A transfer started at t plays from sample floor(t / 45 us) on; at another
// time constant the card's own byte clock is resampled into the output
// stream, each output sample taking the byte playing at its start. Every
// byte is fetched from the DMA controller when it is played.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <vector>

#include "pc/dma_8237.h"
#include "pc/port_bus.h"

namespace pc {

constexpr std::int64_t outputSampleNs = 45000;

// Where a card's jumpers can set it: base 0x210 to 0x280 in steps of 0x10,
// 8-bit DMA channel 0, 1 or 3 (channel 2 is the floppy controller's).
constexpr bool isCardPlace(int base, int dmaChannel) {
    return base >= 0x210 && base <= 0x280 && base % 0x10 == 0 && (dmaChannel == 0 || dmaChannel == 1 || dmaChannel == 3);
}

struct DspTransfer {
    bool active = false;
    std::int64_t firstSample = 0;   // output sample at which byte 0 plays
    std::int64_t periodUs = 45;     // 256 - time constant
    std::int64_t length = 0;        // bytes the DSP asks for
    std::int64_t fetched = 0;       // bytes it has had from the controller
    std::uint8_t held = 128;        // the byte playing now
};

struct SoundBlaster : PortDevice {
    SoundBlaster(Dma8237& dma, std::uint16_t base, int dmaChannel, std::int64_t resetNs = 100'000);

    std::uint8_t read(std::uint16_t port, std::int64_t now) override;
    void write(std::uint16_t port, std::uint8_t value, std::int64_t now) override;
    void attachTo(PortBus& bus);

    // Makes every output sample that ends by `ns`. While no transfer runs
    // the output can only be silence, so it is made lazily, when it is
    // drained or a transfer starts.
    void runUntil(std::int64_t ns) {
        if (ns >= nextSampleEnd) makeSamples(ns);
    }
    // The samples made since the last drain, every sample ending by `ns` included.
    std::vector<std::uint8_t> drain(std::int64_t ns);

    Dma8237* dma;
    std::uint16_t base;
    int dmaChannel;
    std::int64_t resetNs;                 // negative: a DSP that never answers

    // DSP
    bool resetting = false;               // the reset line is high
    bool initialising = false;            // the line dropped, the answer is not ready
    std::int64_t answerAt = 0;
    std::deque<std::uint8_t> readQueue;
    std::uint8_t lastRead = 0xFF;
    bool speaker = false;
    std::uint8_t timeConstant = 211;
    std::uint8_t command = 0;             // a command waiting for its data bytes
    std::array<std::uint8_t, 2> data{};
    int dataWanted = 0;
    int dataHave = 0;
    DspTransfer transfer;

    // Mixer
    std::uint8_t mixerIndex = 0;
    std::array<std::uint8_t, 256> mixer{};

    // Output
    std::int64_t samplesMade = 0;
    std::int64_t nextSampleEnd = outputSampleNs;
    std::vector<std::uint8_t> samples;    // made since the last drain

private:
    void makeSamples(std::int64_t ns);
    std::uint8_t nextTransferByte(std::int64_t sample);
    void resetDsp(std::int64_t now);
    void finishReset(std::int64_t now);
    void resetMixer();
    void setVolume(std::uint8_t value);
    void dspCommand(std::uint8_t value, std::int64_t now);
    std::array<std::uint8_t, 256> volume{};  // byte as played to byte as heard
};

}  // namespace pc
