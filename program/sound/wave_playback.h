// One wave file played through the card by single-cycle DMA.
#pragma once

#include <cstdint>
#include <string>

#include "platform/platform.h"

constexpr std::int32_t waveBufferBytes = 32767;

extern FarPointer waveBuffer;

void makeWaveBuffer();
void playWave(const std::string& fileName, std::int32_t rate);
void startDmaTransfer(FarPointer address, std::int32_t fileLength, std::int32_t rate);
