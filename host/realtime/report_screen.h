// The screen a DOS PC was left with when a program ended on a fatal error:
// the 80-column text screen, the report printed where the cursor stood, as
// the runtime printed its message before DOS took over again. The window
// and the page show it until a key.
#pragma once

#include <string>

#include "pc/machine.h"

namespace host {

// Puts the display in text mode if it is not (what the program printed
// there stays) and prints `report` on a line of its own, in the PC's grey.
// Bytes the PC font has no glyph for are shown as \xHH.
void leaveReportOnScreen(pc::Machine& pc, const std::string& report);

}  // namespace host
