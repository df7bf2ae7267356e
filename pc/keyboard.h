// The keyboard as the BIOS shows it: a buffer of 15 (ASCII, scan code)
// pairs, and traps that take every press of a function key, whatever
// Shift, Ctrl or Alt is held, out of the stream and mark their handler
// pending.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "pc/machine_types.h"

namespace pc {

// 1..12 for the scan code of F1..F12 with any modifier, 0 for other keys.
int functionKeyOf(std::uint8_t scan);

struct KeyTrap {
    int functionKey = 0;
    void (*handler)() = nullptr;
    bool pending = false;
};

struct Keyboard {
    static constexpr std::size_t capacity = 15;

    // False when the key was lost: the buffer was full.
    bool press(KeyCode key);
    std::optional<KeyCode> read();

    // Arming a key again gives it the new handler in its old place.
    void armTrap(int functionKey, void (*handler)());

    std::deque<KeyCode> buffer;
    std::vector<KeyTrap> traps;          // in arming order
    bool runningHandlers = false;
};

}  // namespace pc
