// The Sound Blaster: settings from "BLASTER", DSP reset and control.
#pragma once

#include <cstdint>
#include <string>

struct SoundCardConfig {
    std::int16_t basePort;
    std::int16_t dmaChannel;
};

extern SoundCardConfig soundCardConfig;
// 1 while sound can be played; 0 for the rest of the run once the card
// proved unusable (no answer, never ready, or a DMA channel outside 0..3).
extern std::int16_t soundEnabled;

void readBlasterSettings(const std::string& value, SoundCardConfig& config);
void configureSoundCard();
void resetDsp();
void dspWrite(std::int16_t value);
void setMasterVolume(std::int16_t left, std::int16_t right);
void speakerOn();
