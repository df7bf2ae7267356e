#include "app/ketoba.h"

#include "app/machine_state.h"
#include "app/main_loop.h"
#include "app/shutdown.h"
#include "app/start_up.h"
#include "sequencer/item_reader.h"

void ketobaMain() {
    // A fresh program each time: tests start it many times in one process.
    resetMachineState();
    resetItemReading();
    startUp();
    mainLoop();
    shutDown();
}
