// Key names as a script writes them ("esc", "f1", "alt+f4", "A", "+") and
// the codes a US PC keyboard gives for them through the BIOS.
#pragma once

#include <optional>
#include <string_view>

#include "pc/machine_types.h"

namespace pc {

std::optional<KeyCode> keyCodeFor(std::string_view name);

}  // namespace pc
