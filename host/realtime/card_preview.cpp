/*
 * Plays a copied card ahead to predict its output, and reads the live machine to tell whether it
 * sounds.
 */
#include "host/realtime/card_preview.h"

#include <algorithm>

#include "pc/sound_blaster.h"

namespace host {

std::vector<std::uint8_t> previewCard(const pc::Machine& machine, std::int64_t ns, bool& idleAfter) {
    pc::Dma8237 controller = machine.dma;
    pc::SoundBlaster card = machine.card;
    // The copied pointer would still lead to the original controller.
    card.dma = &controller;
    card.samples.clear();
    // Keeps the target from falling before samples already made.
    std::vector<std::uint8_t> ahead = card.drain(std::max(ns, card.samplesMade * pc::outputSampleNs));
    idleAfter = !card.transfer.active;
    return ahead;
}

bool cardSounds(const pc::Machine& machine) {
    return machine.card.transfer.active && !machine.dma.channels[machine.card.dmaChannel & 3].masked;
}

}  // namespace host
