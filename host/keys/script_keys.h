// Key names as a script writes them ("esc", "f1", "alt+f4", "A", "+") and
// the codes a US PC keyboard gives for them through the BIOS: a name is a
// physical key with its modifiers, looked up in the one table of BIOS
// codes (bios_keys) that the window and the page use too.
#pragma once

#include <optional>
#include <string_view>

#include "pc/machine_types.h"

namespace host {

std::optional<pc::KeyCode> keyCodeFor(std::string_view name);

}  // namespace host
