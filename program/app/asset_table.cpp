/*
 * Fills machineState with the sprites, the blank background buffers and the wave file names. Each
 * sprite file is consulted twice, once for its size and once for its contents. Wave files are not
 * opened here; only their paths are stored.
 */
#include "program/app/asset_table.h"

#include <algorithm>

#include "program/graphics/sprite.h"
#include "program/state/machine_state.h"

namespace {

constexpr int backgroundWords = 1001;

// Row 0 and column 0 are placeholders, so instrument and variant numbers index the table directly
// from 1.
const char* const waveNames[9][4] = {
    {},
    {nullptr, "kick01.wav", "kick02.wav", "kick03.wav"},
    // The snare's second and third recordings were filed the other way round.
    {nullptr, "snare01.wav", "snare03.wav", "snare02.wav"},
    {nullptr, "hihat01.wav", "hihat02.wav", "hihat03.wav"},
    {nullptr, "ohat01.wav", "ohat02.wav", "ohat03.wav"},
    {nullptr, "crash01.wav", "crash02.wav", "crash03.wav"},
    {nullptr, "hitom01.wav", "hitom02.wav", "hitom03.wav"},
    {nullptr, "medtom01.wav", "medtom02.wav", "medtom03.wav"},
    {nullptr, "lotom01.wav", "lotom02.wav", "lotom03.wav"},
};

// Sizes the buffer before loadSprite fills it, with one word more than spriteWords reports. A
// report of 99 gives 100 words; -1 or less gives none.
void load(const std::string& name, Sprite& buffer) {
    const std::string fileName = machineState.dataDir + name;
    // A header whose pixel count wrapped negative gets an empty buffer,
    // which drawing then refuses.
    const int words = std::max(spriteWords(fileName) + 1, 0);
    buffer.assign(static_cast<std::size_t>(words), 0);
    loadSprite(fileName, buffer);
}

}  // namespace

// The arguments are not checked: a null entry cannot become a string, so both must start at 1.
std::string waveName(int instrument, int variant) {
    return waveNames[instrument][variant];
}

void loadAssets() {
    MachineState& m = machineState;
    // Must come before the first load, which puts this prefix before the file name.
    m.dataDir = "data/";
    load("meter01.awd", m.meterSprite[1]);
    load("meter02.awd", m.meterSprite[2]);
    load("meter03.awd", m.meterSprite[3]);
    load("meter04.awd", m.meterSprite[4]);
    load("pow.awd", m.powSprite);
    load("powmask.awd", m.powMaskSprite);
    // The background buffers have no file; they receive pixels saved from the screen.
    m.flashBackground.assign(backgroundWords, 0);
    load("demo.awd", m.demoSprite);
    load("demomask.awd", m.demoMaskSprite);
    m.demoBackground.assign(backgroundWords, 0);
    load("play.awd", m.playSprite);
    load("stop.awd", m.stopSprite);
    load("pause.awd", m.pauseSprite);
    for (int d = 1; d <= 9; ++d) {
        load(std::to_string(d) + ".awd", m.digitSprite[d]);
    }
    load("0.awd", m.digitSprite[0]);
    load("#.awd", m.hashSprite);
    for (int n = 1; n <= 4; ++n) {
        load("ss0" + std::to_string(n) + ".awd", m.variantSprite[n]);
    }
    load("sel.awd", m.markerSprite);
    for (int n = 1; n <= 4; ++n) {
        load("sel0" + std::to_string(n) + ".awd", m.columnSprite[n]);
    }
    load("selhit.awd", m.highlightSprite);
    for (int instrument = 1; instrument <= 8; ++instrument) {
        for (int variant = 1; variant <= 3; ++variant) {
            // Instrument 2, variant 2 gives "data/snare03.wav", following the swapped names in the
            // table.
            m.waveFileNames[instrument][variant] = m.dataDir + waveName(instrument, variant);
        }
    }
}
