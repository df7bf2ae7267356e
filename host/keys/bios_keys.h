// Key presses to the codes a PC BIOS key read gives: ASCII and scan code,
// or ASCII 0 and the scan code for extended keys, with Shift, Ctrl and Alt.
// Keyed by the physical key, so that every host (SDL scancodes, a page's
// KeyboardEvent.code) shares one table.
#pragma once

#include <cstdint>
#include <optional>

#include "pc/machine_types.h"

namespace host {

// A key by its place on a PC keyboard (US names), whatever the layout.
enum class PhysicalKey : std::uint8_t {
    unknown,
    modifier,  // Shift, Ctrl, Alt, AltGr, GUI, Caps/Num/Scroll Lock: nothing alone
    f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12,
    up, down, left, right, home, end, pageUp, pageDown, insert, del,
    escape, backspace, tab, enter, space,
    digit1, digit2, digit3, digit4, digit5, digit6, digit7, digit8, digit9, digit0, minus, equals,
    q, w, e, r, t, y, u, i, o, p, leftBracket, rightBracket,
    a, s, d, f, g, h, j, k, l, semicolon, apostrophe, grave, backslash, nonUsHash,
    z, x, c, v, b, n, m, comma, period, slash, nonUsBackslash,
    keypad0, keypad1, keypad2, keypad3, keypad4, keypad5, keypad6, keypad7, keypad8, keypad9,
    keypadPeriod, keypadPlus, keypadMinus, keypadMultiply, keypadDivide, keypadEnter,
};

struct KeyModifiers {
    bool shift = false;
    bool ctrl = false;
    bool alt = false;
    bool altGr = false;  // makes characters on many layouts: those come as text, not as Alt
    bool numLock = false;
};

// The PC (set 1) scan code of a physical key, 0 for keys it has none for.
std::uint8_t pcScanCode(PhysicalKey key);

// The BIOS code of a key-down that gives no text, or nothing when the key's
// character is to come as text (or the key gives nothing at all).
// `handled` tells apart "comes as text" (false) from "gives nothing" (true).
// `layoutCharacter` is the unshifted ASCII character the layout puts on the
// key (0 for none): Ctrl with a character key gives its control character.
struct KeyDownResult {
    std::optional<pc::KeyCode> code;
    bool handled = false;
};
KeyDownResult biosKeyForKeyDown(PhysicalKey key, char layoutCharacter, KeyModifiers modifiers);

}  // namespace host
