#include "sequencer/song_file.h"

#include "app/machine_state.h"
#include "platform/platform.h"
#include "sequencer/item_reader.h"

void openSongFile() {
    closeSongFile();
    const std::int16_t handle = openTextFile(machineState.songFileName);
    if (handle < 0) {
        fatalError("File not found", machineState.songFileName);
    }
    startItemReading(handle);
    machineState.songFile = handle;
}

void closeSongFile() {
    if (machineState.songFile >= 0) {
        closeFile(machineState.songFile);
        machineState.songFile = -1;
    }
}

std::int16_t readSongItem() {
    return readTextItem(machineState.songFile, machineState.songFileName);
}
