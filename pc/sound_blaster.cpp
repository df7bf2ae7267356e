/*
 * Turns port writes into a stream of unsigned 8-bit samples, with 128 as silence. Writes reach
 * dspCommand, which gathers a command's data bytes and, for 0x14, starts a transfer; makeSamples
 * then fetches its bytes by DMA as machine time passes. The times given must not go back, because
 * samplesMade only grows. nextSampleEnd tells runUntil when there is work to do.
 */
#include "pc/sound_blaster.h"

#include <algorithm>
#include <limits>

namespace pc {

SoundBlaster::SoundBlaster(Dma8237& dma, std::uint16_t base, int dmaChannel, std::int64_t resetNs)
    : dma(&dma), base(base), dmaChannel(dmaChannel), resetNs(resetNs) {
    resetMixer();
}

void SoundBlaster::attachTo(PortBus& bus) {
    for (std::uint16_t offset : {0x4, 0x5, 0x6, 0xA, 0xC, 0xE}) bus.attach(static_cast<std::uint16_t>(base + offset), this);
}

void SoundBlaster::resetMixer() {
    mixer.fill(0);
    // Full volume until the program says otherwise, so that what the card
    // plays is heard byte for byte.
    mixer[0x22] = 0xFF;
    setVolume(0xFF);
}

void SoundBlaster::setVolume(std::uint8_t value) {
    // 0xFF gives level 30 and leaves bytes unchanged; 0x88 gives 16, so 255 becomes 128 + 127 * 16
    // / 30 = 195. Silence stays 128 at every level.
    int level = (value >> 4) + (value & 15);  // mono: the mean of both sides
    for (int b = 0; b < 256; ++b) volume[b] = static_cast<std::uint8_t>(128 + (b - 128) * level / 30);
}

// The time constant, the mixer and the samples already made outlive a DSP reset.
void SoundBlaster::resetDsp(std::int64_t now) {
    readQueue.clear();
    speaker = false;
    command = 0;
    dataWanted = dataHave = 0;
    transfer = {};
    initialising = true;
    answerAt = resetNs < 0 ? std::numeric_limits<std::int64_t>::max() : now + resetNs;
}

// No timer ends a reset: read and write call this first, so 0xAA appears at the first access at or
// after answerAt.
void SoundBlaster::finishReset(std::int64_t now) {
    if (!initialising || now < answerAt) return;
    initialising = false;
    readQueue.assign(1, 0xAA);
}

std::uint8_t SoundBlaster::read(std::uint16_t port, std::int64_t now) {
    finishReset(now);
    switch (port - base) {
    case 0x4: return mixerIndex;
    case 0x5: return mixer[mixerIndex];
    case 0xA:
        if (!readQueue.empty()) {
            lastRead = readQueue.front();
            readQueue.pop_front();
        }
        return lastRead;
    case 0xC: return resetting || initialising ? 0xFF : 0x7F;
    case 0xE: return readQueue.empty() ? 0x7F : 0xFF;
    default: return 0xFF;
    }
}

void SoundBlaster::write(std::uint16_t port, std::uint8_t value, std::int64_t now) {
    finishReset(now);
    switch (port - base) {
    case 0x4: mixerIndex = value; break;
    case 0x5:
        if (mixerIndex == 0x00) {
            resetMixer();
        } else {
            mixer[mixerIndex] = value;
            if (mixerIndex == 0x22) setVolume(value);
        }
        break;
    case 0x6:
        // Only a drop from 1 to 0 resets; a 0 with no 1 before it does nothing.
        if (value & 1) {
            resetting = true;
        } else if (resetting) {
            resetting = false;
            resetDsp(now);
        }
        break;
    case 0xC:
        if (!resetting && !initialising) dspCommand(value, now);
        break;
    default: break;
    }
}

void SoundBlaster::dspCommand(std::uint8_t value, std::int64_t now) {
    // While data is wanted, a byte is data whatever its value: 0xD1 after 0x40 sets the time
    // constant, not the speaker.
    if (dataWanted > 0) {
        data[dataHave++] = value;
        if (dataHave < dataWanted) return;
        dataWanted = 0;
        if (command == 0x40) {
            timeConstant = data[0];
        } else if (command == 0x14) {
            // The samples before the one that `now` falls in are the old
            // sound's; the new transfer takes over from there.
            makeSamples(now);
            transfer = {};
            transfer.active = true;
            transfer.firstSample = now / outputSampleNs;
            // Between 1 and 256, so nextTransferByte never divides by zero.
            transfer.periodUs = 256 - timeConstant;
            transfer.length = (data[0] | (data[1] << 8)) + 1;
            // With no transfer running, makeSamples has just left this at the maximum; unless it
            // is lowered, runUntil would fetch nothing.
            nextSampleEnd = (samplesMade + 1) * outputSampleNs;
        }
        return;
    }
    command = value;
    dataHave = 0;
    switch (value) {
    case 0xD1: speaker = true; break;
    case 0xD3: speaker = false; break;
    case 0x40: dataWanted = 1; break;
    case 0x14: dataWanted = 2; break;
    default: break;
    }
}

std::uint8_t SoundBlaster::nextTransferByte(std::int64_t sample) {
    // The byte playing at the start of this output sample; the bytes the
    // card's clock passed over since the last sample are fetched too.
    std::int64_t wanted = (sample - transfer.firstSample) * 45 / transfer.periodUs;
    // At time constant 234 a byte lasts 22 us, so sample 1 wants byte 45 / 22 = 2 and byte 1 is
    // fetched but not heard. At 166 it lasts 90 us, and two samples share each byte.
    while (transfer.fetched <= wanted) {
        if (transfer.fetched == transfer.length) {
            transfer.active = false;
            return 128;
        }
        auto byte = dma->deviceRead(dmaChannel);
        if (!byte) {
            // The DSP waits for the controller: the stream slips by one sample.
            ++transfer.firstSample;
            return transfer.fetched > 0 ? transfer.held : 128;
        }
        transfer.held = *byte;
        ++transfer.fetched;
    }
    return transfer.held;
}

void SoundBlaster::makeSamples(std::int64_t ns) {
    std::int64_t end = ns / outputSampleNs;  // samples [samplesMade, end) are due
    while (samplesMade < end) {
        if (!transfer.active || samplesMade < transfer.firstSample) {
            std::int64_t until = transfer.active ? std::min(end, transfer.firstSample) : end;
            samples.insert(samples.end(), static_cast<std::size_t>(until - samplesMade), 128);
            samplesMade = until;
            continue;
        }
        std::uint8_t byte = nextTransferByte(samplesMade);
        // The byte is fetched even with the speaker off, so a muted transfer still runs to its
        // end.
        samples.push_back(speaker ? volume[byte] : 128);
        ++samplesMade;
    }
    nextSampleEnd = transfer.active ? (samplesMade + 1) * outputSampleNs : std::numeric_limits<std::int64_t>::max();
}

std::vector<std::uint8_t> SoundBlaster::drain(std::int64_t ns) {
    // Catches up first, as silence may not have been made yet. The swap empties the buffer, but
    // samplesMade counts on, so sample times stay fixed to machine time.
    makeSamples(ns);
    std::vector<std::uint8_t> out;
    out.swap(samples);
    return out;
}

}  // namespace pc
