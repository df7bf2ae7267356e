#include "program/app/ketoba.h"

#include "program/app/main_loop.h"
#include "program/app/shutdown.h"
#include "program/app/start_up.h"
#include "program/sequencer/item_reader.h"
#include "program/state/machine_state.h"

void ketobaMain() {
    // A fresh program each time: tests start it many times in one process.
    resetMachineState();
    resetItemReading();
    startUp();
    mainLoop();
    shutDown();
}
