// The Sound Blaster: settings from "BLASTER", DSP reset and control.
#pragma once

#include <cstdint>
#include <string>

struct SoundCardConfig {
    std::int16_t basePort;
    std::int16_t dmaChannel;
};

extern SoundCardConfig soundCardConfig;

void readBlasterSettings(const std::string& value, SoundCardConfig& config);
void configureSoundCard();
void resetDsp();
void dspWrite(std::int16_t value);
void setMasterVolume(std::int16_t left, std::int16_t right);
void speakerOn();
