#include "program/state/machine_state.h"

MachineState machineState;

void resetMachineState() {
    machineState = MachineState{};
}
