#include "program/sound/sound_card.h"

#include <cstdio>

#include "platform/platform.h"

SoundCardConfig soundCardConfig{0x220, 1};
std::int16_t soundEnabled = 1;

namespace {

// A real DSP becomes ready within microseconds and answers a reset within
// about 100 us; this many status reads (about 65 ms of port time) means
// there is no working card at basePort.
constexpr std::int32_t dspReadyPolls = 65536;

void turnSoundOff(const std::string& why) {
    if (soundEnabled == 0) return;
    soundEnabled = 0;
    std::fputs(why.c_str(), stderr);
}

// Says where the program looked, and why there.
std::string noCardWarning() {
    char port[8];
    std::snprintf(port, sizeof port, "%X", static_cast<unsigned>(soundCardConfig.basePort & 0xFFFF));
    if (environmentValue("BLASTER").empty()) {
        return std::string("Warning: BLASTER is not set, and no sound card answers at port ") + port +
               ", where a card then sits; no sound will be played.\n";
    }
    return std::string("Warning: no sound card answers at port ") + port +
           ", where BLASTER says; no sound will be played.\n";
}

std::int16_t hexDigitValue(char c) {
    if (c >= '0' && c <= '9') return static_cast<std::int16_t>(c - '0');
    if (c >= 'A' && c <= 'F') return static_cast<std::int16_t>(c - 'A' + 10);
    if (c >= 'a' && c <= 'f') return static_cast<std::int16_t>(c - 'a' + 10);
    return -1;
}

// The characters after the first `letter` (or the start of the value when
// there is none), read as hexadecimal up to the first non-digit.
std::int16_t blasterField(const std::string& value, char letter, std::size_t width) {
    std::size_t found = value.find(letter);
    std::size_t start = found == std::string::npos ? 0 : found + 1;
    std::string taken = start < value.size() ? value.substr(start, width) : std::string();
    std::int16_t number = 0;
    for (char c : taken) {
        std::int16_t digit = hexDigitValue(c);
        if (digit < 0) break;
        number = static_cast<std::int16_t>(number * 16 + digit);
    }
    return number;
}

}  // namespace

void readBlasterSettings(const std::string& value, SoundCardConfig& config) {
    if (value.empty()) {
        config.basePort = 0x220;
        config.dmaChannel = 1;
        return;
    }
    config.basePort = blasterField(value, 'A', 3);
    config.dmaChannel = blasterField(value, 'D', 1);
}

void configureSoundCard() {
    soundEnabled = 1;
    readBlasterSettings(environmentValue("BLASTER"), soundCardConfig);
    if (soundCardConfig.dmaChannel < 0 || soundCardConfig.dmaChannel > 3) {
        turnSoundOff("Warning: the BLASTER DMA channel is not 0 to 3; no sound will be played.\n");
    }
    resetDsp();
    setMasterVolume(15, 15);
    speakerOn();
}

void resetDsp() {
    std::uint16_t base = static_cast<std::uint16_t>(soundCardConfig.basePort);
    portOut(base + 0x6, 1);
    for (int delay = 0; delay < 4; ++delay) portIn(base + 0x6);
    portOut(base + 0x6, 0);
    // The DSP needs time to come out of its reset: its answer is there once
    // the read status sets bit 7.
    std::int32_t polls = 0;
    while ((portIn(base + 0xE) & 0x80) == 0) {
        if (++polls >= dspReadyPolls) {
            turnSoundOff(noCardWarning());
            return;
        }
    }
    if (portIn(base + 0xA) != 0xAA) turnSoundOff(noCardWarning());
}

void dspWrite(std::int16_t value) {
    if (soundEnabled == 0) return;
    std::uint16_t status = static_cast<std::uint16_t>(soundCardConfig.basePort + 0xC);
    std::int32_t polls = 0;
    while ((portIn(status) & 0x80) != 0) {
        if (++polls >= dspReadyPolls) {
            turnSoundOff("Warning: the sound card's DSP never got ready; no sound will be played.\n");
            return;
        }
    }
    portOut(status, static_cast<std::uint8_t>(value & 0xFF));
}

void setMasterVolume(std::int16_t left, std::int16_t right) {
    std::uint16_t base = static_cast<std::uint16_t>(soundCardConfig.basePort);
    portOut(base + 0x4, 0x22);
    portOut(base + 0x5, static_cast<std::uint8_t>((left * 16 + right) & 0xFF));
}

void speakerOn() {
    dspWrite(0xD1);
}
