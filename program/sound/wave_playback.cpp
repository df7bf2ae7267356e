#include "program/sound/wave_playback.h"

#include "program/sound/sound_card.h"

FarPointer waveBuffer{0, 0};

namespace {

// The wave file is not parsed: its bytes from offset 43 are loaded, and
// playback starts 68 bytes into the buffer (file offset 111).
constexpr std::int32_t firstByteRead = 43;
constexpr std::int32_t firstBytePlayed = 68;
constexpr std::int32_t shortestPlayable = 400;
// The longest file whose played region (up to offset L - 289) still lies in
// waveBuffer; longer files play only what the buffer holds.
constexpr std::int32_t longestPlayable = firstByteRead + waveBufferBytes - 1 + 289;

struct DmaChannelPorts {
    std::uint16_t page;
    std::uint16_t address;
    std::uint16_t count;
    std::uint8_t mode;
};

// Mode 0x48 + channel: single transfer, address increment, no auto-init,
// memory to the card.
constexpr DmaChannelPorts dmaChannelPorts[4] = {
    {0x87, 0x00, 0x01, 0x48},
    {0x83, 0x02, 0x03, 0x49},
    {0x81, 0x04, 0x05, 0x4A},
    {0x82, 0x06, 0x07, 0x4B},
};

constexpr std::uint16_t dmaSingleMask = 0x0A;
constexpr std::uint16_t dmaMode = 0x0B;
constexpr std::uint16_t dmaClearFlipFlop = 0x0C;

FarPointer bytesInto(FarPointer start, std::int32_t skip) {
    std::uint32_t physical = std::uint32_t{start.segment} * 16 + start.offset + static_cast<std::uint32_t>(skip);
    return FarPointer{static_cast<std::uint16_t>(physical >> 4), static_cast<std::uint16_t>(physical & 15)};
}

}  // namespace

void makeWaveBuffer() {
    waveBuffer = allocateConventional(waveBufferBytes);
}

void playWave(const std::string& fileName, std::int32_t rate) {
    std::int16_t handle = openRawFile(fileName);
    std::int32_t length = fileLength(handle);
    // Below 400 bytes the count would wrap to nearly 64 KiB and the DMA
    // would read far past the buffer: such a file (a missing one is empty)
    // plays nothing. It is not loaded either, since the sound still playing
    // is read from waveBuffer, and neither is a wave without a rate.
    if (length >= shortestPlayable && rate > 0) {
        readRawBytes(handle, firstByteRead, farBytes(waveBuffer), waveBufferBytes);
        if (length > longestPlayable) length = longestPlayable;
        startDmaTransfer(bytesInto(waveBuffer, firstBytePlayed), length, rate);
    }
    closeFile(handle);
}

void startDmaTransfer(FarPointer address, std::int32_t fileLength, std::int32_t rate) {
    if (soundEnabled == 0) return;
    // The time constant divides by the rate.
    if (rate <= 0) return;
    if (soundCardConfig.dmaChannel < 0 || soundCardConfig.dmaChannel > 3) return;
    const DmaChannelPorts& ports = dmaChannelPorts[soundCardConfig.dmaChannel];
    std::uint8_t channel = static_cast<std::uint8_t>(soundCardConfig.dmaChannel);

    std::uint16_t count = static_cast<std::uint16_t>((fileLength - 400) & 0xFFFF);
    std::uint32_t physical = std::uint32_t{address.segment} * 16 + address.offset;

    portOut(dmaSingleMask, static_cast<std::uint8_t>(channel + 4));
    portOut(dmaClearFlipFlop, 0);
    portOut(dmaMode, ports.mode);
    portOut(ports.address, static_cast<std::uint8_t>(physical & 0xFF));
    portOut(ports.address, static_cast<std::uint8_t>((physical & 0xFFFF) >> 8));
    portOut(ports.page, static_cast<std::uint8_t>((physical >> 16) & 0x0F));
    portOut(ports.count, static_cast<std::uint8_t>(count & 0xFF));
    portOut(ports.count, static_cast<std::uint8_t>(count >> 8));
    portOut(dmaSingleMask, channel);

    std::int16_t timeConstant = static_cast<std::int16_t>(256 - 1000000 / rate);
    dspWrite(0x40);
    dspWrite(timeConstant);
    dspWrite(0x14);
    dspWrite(static_cast<std::int16_t>(count & 0xFF));
    dspWrite(static_cast<std::int16_t>(count >> 8));
}
