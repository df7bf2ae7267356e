#include "program/sequencer/song_file.h"

#include "platform/platform.h"
#include "program/sequencer/item_reader.h"
#include "program/state/machine_state.h"

// Set once the end marker has been read, until the file is opened again. A
// live hit in the pass after the marker keeps the step clock from reopening
// the file; the next read then starts the song again instead of running
// past its end.
static std::int16_t songEnded = 0;

void openSongFile() {
    closeSongFile();
    const std::int16_t handle = openTextFile(machineState.songFileName);
    if (handle < 0) {
        fatalError("File not found", machineState.songFileName);
    }
    startItemReading(handle);
    machineState.songFile = handle;
    songEnded = 0;
}

void closeSongFile() {
    if (machineState.songFile >= 0) {
        closeFile(machineState.songFile);
        machineState.songFile = -1;
    }
}

std::int16_t readSongItem() {
    if (songEnded == 1) {
        openSongFile();
    }
    const std::int16_t item = readTextItem(machineState.songFile, machineState.songFileName);
    songEnded = item == -1 ? 1 : 0;
    return item;
}
