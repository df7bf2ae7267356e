/*
 * Queues key presses for read in the order they came, except those a trap takes. A trapped press
 * only sets a mark; no handler is called here.
 */
#include "pc/keyboard.h"

namespace pc {

int functionKeyOf(std::uint8_t scan) {
    if (scan >= 0x3B && scan <= 0x44) return scan - 0x3B + 1;   // F1..F10
    if (scan >= 0x54 && scan <= 0x5D) return scan - 0x54 + 1;   // Shift
    if (scan >= 0x5E && scan <= 0x67) return scan - 0x5E + 1;   // Ctrl
    if (scan >= 0x68 && scan <= 0x71) return scan - 0x68 + 1;   // Alt
    // The codes alternate between the two keys: 0x88 is 3 past 0x85, and 3 % 2 = 1 makes it F12.
    if (scan >= 0x85 && scan <= 0x8C) return 11 + (scan - 0x85) % 2;  // F11, F12 in all four states
    return 0;
}

bool Keyboard::press(KeyCode key) {
    if (key.ascii == 0) {
        if (int f = functionKeyOf(key.scan)) {
            for (KeyTrap& trap : traps)
                if (trap.functionKey == f) {
                    // Comes before the capacity test, so a trapped key is not lost to a full
                    // buffer. Repeated presses leave a single mark.
                    trap.pending = true;
                    return true;
                }
        }
    }
    if (buffer.size() >= capacity) return false;
    buffer.push_back(key);
    return true;
}

std::optional<KeyCode> Keyboard::read() {
    if (buffer.empty()) return std::nullopt;
    KeyCode key = buffer.front();
    buffer.pop_front();
    return key;
}

// A mark already pending stays and passes to the new handler.
void Keyboard::armTrap(int functionKey, void (*handler)()) {
    for (KeyTrap& trap : traps)
        if (trap.functionKey == functionKey) {
            trap.handler = handler;
            return;
        }
    traps.push_back({functionKey, handler, false});
}

}  // namespace pc
