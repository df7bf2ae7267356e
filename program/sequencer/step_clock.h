// The step clock: paces playing passes by the clock and makes the steps.
#pragma once

// Waits a tenth of `seconds` (which it replaces by that tenth), but at
// least until the clock's next tick; serves the function keys meanwhile.
void waitSeconds(float& seconds);

// The hit that follows sets the instrument whose burst it erases.
void takePreviousInstrument();

// One turn, at the end of every main-loop pass.
void stepClock();
