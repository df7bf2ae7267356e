// The trapped keys: F1 switches song-file mode, F2 steps the drum variant.
#pragma once

void toggleSongFileMode();
void cycleVariant();
