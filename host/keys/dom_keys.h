// A page's KeyboardEvent (its `code`, `key` and modifier state) to the codes
// a PC BIOS key read gives, through the shared table of bios_keys.
#pragma once

#include <string>
#include <vector>

#include "host/keys/bios_keys.h"
#include "pc/machine_types.h"

namespace host {

// KeyboardEvent.code ("KeyA", "ArrowUp", "Numpad8", "F1") to the physical key.
PhysicalKey physicalKeyOfDomCode(const std::string& code);

// The BIOS codes of one keydown: none, or one. `key` is KeyboardEvent.key:
// the character the key makes, or a name ("Enter", "Dead", ...).
std::vector<pc::KeyCode> biosKeysForDomKeyDown(const std::string& code, const std::string& key,
                                                    KeyModifiers modifiers);

}  // namespace host
