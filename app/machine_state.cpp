/*
 * Holds the one global state that ketobaMain resets before start-up.
 */
#include "app/machine_state.h"

MachineState machineState;

void resetMachineState() {
    // Replaces every field, so nothing carries over between runs.
    machineState = MachineState{};
}
