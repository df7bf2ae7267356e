// A song file of any bytes played through the step clock and hit dispatch
// on a small kit, with keys pressed between passes: the first bytes of the
// input pick the keys (and so the tempo, pauses, live hits, F1 and F2), the
// rest is the song. Every value a song holds reaches hit dispatch.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_pc.h"
#include "host/keys/script_keys.h"
#include "program/app/asset_table.h"
#include "program/app/function_keys.h"
#include "program/app/main_loop.h"
#include "program/app/start_up.h"
#include "program/graphics/sprite.h"
#include "program/sequencer/item_reader.h"
#include "program/sequencer/song_file.h"
#include "program/sound/sound_card.h"
#include "program/sound/wave_playback.h"
#include "program/state/machine_state.h"
#include "tests/program/tiny_kit.h"

namespace {

constexpr std::size_t keyBytes = 24;
constexpr int passesPerKey = 6;

const char* const keyNames[] = {"up",    "down", "left", "right", "+", "-", "enter", "space", "0", "1", "2",
                                "3",     "4",    "5",    "6",     "7", "8", "9",     "f1",    "f2", "+", "+",
                                "space", "-"};

void startLikeTheProgram() {
    resetMachineState();
    resetItemReading();
    makeWaveBuffer();
    configureSoundCard();
    loadAssets();
    setVideoMode(0x13);
    MachineState& m = machineState;
    m.arrangement[1] = 1;
    m.arrangement[2] = 3;
    m.arrangement[3] = 2;
    m.arrangement[4] = 9;
    m.stepTicks = 2;
    setStartValues();
    m.songFileName = "DEMO.TXT";
    armTrap(1, toggleSongFileMode);
    armTrap(2, cycleVariant);
    toggleSongFileMode();
    m.playState = 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzpc::FuzzPc pc;
    for (const auto& [name, bytes] : tinykit::files()) pc.writeFile(name, bytes);
    const std::size_t keys = size < keyBytes ? size : keyBytes;
    pc.writeFile("demo.txt", data + keys, size - keys);

    pc.run([&] {
        startLikeTheProgram();
        for (std::size_t k = 0; k < keys; ++k) {
            const std::size_t pick = data[k] % (sizeof keyNames / sizeof keyNames[0]);
            if (data[k] < 0xF0) pc.pc().keyboard.press(*host::keyCodeFor(keyNames[pick]));
            for (int pass = 0; pass < passesPerKey; ++pass) mainLoopPass();
        }
        // The song on its own for a while.
        for (int pass = 0; pass < 200; ++pass) mainLoopPass();
    });
    return 0;
}
