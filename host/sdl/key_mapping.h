// SDL key events to the codes a PC BIOS key read gives (the table itself is
// host/keys/bios_keys, shared with the page), by the physical key.
//
// Printable characters come from SDL's text input, so that "+" arrives as
// "+" whatever the layout and on the keypad. Keys that make no text (F-keys,
// arrows, Enter, Esc, Ctrl and Alt combinations) are taken from the key-down
// event, and the text event that may follow them is swallowed.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "host/keys/bios_keys.h"
#include "pc/machine.h"

namespace host {

PhysicalKey physicalKeyOf(SDL_Scancode scancode);
// The PC (set 1) scan code of a physical key, 0 for keys it has none for.
std::uint8_t pcScanCode(SDL_Scancode scancode);

// The BIOS code of a key-down that gives no text, or nothing when the key's
// character is to come from text input (or the key gives nothing at all).
KeyDownResult biosKeyForKeyDown(SDL_Scancode scancode, SDL_Keycode keycode, std::uint16_t modifiers);

// Host hot keys: taken by the host, never seen by the program.
enum class HotKey { none, toggleFullScreen, screenshot };
HotKey hotKeyFor(SDL_Scancode scancode, std::uint16_t modifiers);
// The lines --help prints about the window's own keys.
const char* hotKeyHelp();

// Pairs key-down and text events into BIOS codes.
struct KeyTranslator {
    std::vector<pc::KeyCode> keyDown(SDL_Scancode scancode, SDL_Keycode keycode, std::uint16_t modifiers);
    std::vector<pc::KeyCode> textInput(const char* utf8);

private:
    SDL_Scancode lastScancode = SDL_SCANCODE_UNKNOWN;
    bool swallowText = false;
};

}  // namespace host
