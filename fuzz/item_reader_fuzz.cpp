// The item reader over any bytes: as "default.txt" at start-up, and as a
// song file played round its end marker a few times, as the step clock
// reopens it.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_pc.h"
#include "program/app/start_up.h"
#include "program/sequencer/item_reader.h"
#include "program/sequencer/song_file.h"
#include "program/state/machine_state.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzpc::FuzzPc pc;
    pc.writeFile("default.txt", data, size);
    pc.writeFile("SONG.TXT", data, size);
    resetMachineState();
    resetItemReading();

    pc.run(readDefaultArrangement);

    MachineState& m = machineState;
    m.songFileName = "song.txt";
    pc.run([&] {
        openSongFile();
        // Every item takes at least one byte, so a pass ends by the end
        // marker or by a fatal error within size + 1 items.
        for (int pass = 0; pass < 3; ++pass) {
            for (std::size_t items = 0; items <= size; ++items) {
                if (readSongItem() == -1) break;
            }
            openSongFile();
        }
        closeSongFile();
    });
    return 0;
}
