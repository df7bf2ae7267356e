/*
 * Turns SDL keyboard events into PC BIOS key codes: a table takes the scancode to a physical key,
 * and the shared BIOS key functions work from that. A key-down either yields its code at once or
 * leaves its scancode for the text event that follows, which supplies the character. KeyTranslator
 * holds that state between the two calls, so events must reach it in the order SDL gives them.
 */
#include "host/sdl/key_mapping.h"

namespace host {
namespace {

using pc::KeyCode;
using K = PhysicalKey;

struct SdlKeyRow {
    SDL_Scancode scancode;
    PhysicalKey key;
};

// Keypad keys have rows of their own, so the BIOS side can tell them from the main block.
// Modifiers have none, because physicalKeyOf() answers for them before it searches.
constexpr SdlKeyRow sdlKeys[] = {
    {SDL_SCANCODE_F1, K::f1},
    {SDL_SCANCODE_F2, K::f2},
    {SDL_SCANCODE_F3, K::f3},
    {SDL_SCANCODE_F4, K::f4},
    {SDL_SCANCODE_F5, K::f5},
    {SDL_SCANCODE_F6, K::f6},
    {SDL_SCANCODE_F7, K::f7},
    {SDL_SCANCODE_F8, K::f8},
    {SDL_SCANCODE_F9, K::f9},
    {SDL_SCANCODE_F10, K::f10},
    {SDL_SCANCODE_F11, K::f11},
    {SDL_SCANCODE_F12, K::f12},
    {SDL_SCANCODE_UP, K::up},
    {SDL_SCANCODE_DOWN, K::down},
    {SDL_SCANCODE_LEFT, K::left},
    {SDL_SCANCODE_RIGHT, K::right},
    {SDL_SCANCODE_HOME, K::home},
    {SDL_SCANCODE_END, K::end},
    {SDL_SCANCODE_PAGEUP, K::pageUp},
    {SDL_SCANCODE_PAGEDOWN, K::pageDown},
    {SDL_SCANCODE_INSERT, K::insert},
    {SDL_SCANCODE_DELETE, K::del},
    {SDL_SCANCODE_ESCAPE, K::escape},
    {SDL_SCANCODE_BACKSPACE, K::backspace},
    {SDL_SCANCODE_TAB, K::tab},
    {SDL_SCANCODE_RETURN, K::enter},
    {SDL_SCANCODE_KP_ENTER, K::keypadEnter},
    {SDL_SCANCODE_SPACE, K::space},
    {SDL_SCANCODE_MINUS, K::minus},
    {SDL_SCANCODE_EQUALS, K::equals},
    {SDL_SCANCODE_LEFTBRACKET, K::leftBracket},
    {SDL_SCANCODE_RIGHTBRACKET, K::rightBracket},
    {SDL_SCANCODE_SEMICOLON, K::semicolon},
    {SDL_SCANCODE_APOSTROPHE, K::apostrophe},
    {SDL_SCANCODE_GRAVE, K::grave},
    {SDL_SCANCODE_BACKSLASH, K::backslash},
    {SDL_SCANCODE_NONUSHASH, K::nonUsHash},
    {SDL_SCANCODE_COMMA, K::comma},
    {SDL_SCANCODE_PERIOD, K::period},
    {SDL_SCANCODE_SLASH, K::slash},
    {SDL_SCANCODE_NONUSBACKSLASH, K::nonUsBackslash},
    {SDL_SCANCODE_KP_PERIOD, K::keypadPeriod},
    {SDL_SCANCODE_KP_PLUS, K::keypadPlus},
    {SDL_SCANCODE_KP_MINUS, K::keypadMinus},
    {SDL_SCANCODE_KP_MULTIPLY, K::keypadMultiply},
    {SDL_SCANCODE_KP_DIVIDE, K::keypadDivide},
    {SDL_SCANCODE_0, K::digit0},
    {SDL_SCANCODE_KP_0, K::keypad0},
    {SDL_SCANCODE_1, K::digit1},
    {SDL_SCANCODE_KP_1, K::keypad1},
    {SDL_SCANCODE_2, K::digit2},
    {SDL_SCANCODE_KP_2, K::keypad2},
    {SDL_SCANCODE_3, K::digit3},
    {SDL_SCANCODE_KP_3, K::keypad3},
    {SDL_SCANCODE_4, K::digit4},
    {SDL_SCANCODE_KP_4, K::keypad4},
    {SDL_SCANCODE_5, K::digit5},
    {SDL_SCANCODE_KP_5, K::keypad5},
    {SDL_SCANCODE_6, K::digit6},
    {SDL_SCANCODE_KP_6, K::keypad6},
    {SDL_SCANCODE_7, K::digit7},
    {SDL_SCANCODE_KP_7, K::keypad7},
    {SDL_SCANCODE_8, K::digit8},
    {SDL_SCANCODE_KP_8, K::keypad8},
    {SDL_SCANCODE_9, K::digit9},
    {SDL_SCANCODE_KP_9, K::keypad9},
    {SDL_SCANCODE_A, K::a},
    {SDL_SCANCODE_B, K::b},
    {SDL_SCANCODE_C, K::c},
    {SDL_SCANCODE_D, K::d},
    {SDL_SCANCODE_E, K::e},
    {SDL_SCANCODE_F, K::f},
    {SDL_SCANCODE_G, K::g},
    {SDL_SCANCODE_H, K::h},
    {SDL_SCANCODE_I, K::i},
    {SDL_SCANCODE_J, K::j},
    {SDL_SCANCODE_K, K::k},
    {SDL_SCANCODE_L, K::l},
    {SDL_SCANCODE_M, K::m},
    {SDL_SCANCODE_N, K::n},
    {SDL_SCANCODE_O, K::o},
    {SDL_SCANCODE_P, K::p},
    {SDL_SCANCODE_Q, K::q},
    {SDL_SCANCODE_R, K::r},
    {SDL_SCANCODE_S, K::s},
    {SDL_SCANCODE_T, K::t},
    {SDL_SCANCODE_U, K::u},
    {SDL_SCANCODE_V, K::v},
    {SDL_SCANCODE_W, K::w},
    {SDL_SCANCODE_X, K::x},
    {SDL_SCANCODE_Y, K::y},
    {SDL_SCANCODE_Z, K::z},
};

// SDL numbers the left and right Ctrl, Shift, Alt and GUI keys in one run, so a range covers them;
// Mode and the lock keys lie outside it.
bool isModifierKey(SDL_Scancode scancode) {
    return (scancode >= SDL_SCANCODE_LCTRL && scancode <= SDL_SCANCODE_RGUI) || scancode == SDL_SCANCODE_MODE ||
           scancode == SDL_SCANCODE_CAPSLOCK || scancode == SDL_SCANCODE_NUMLOCKCLEAR ||
           scancode == SDL_SCANCODE_SCROLLLOCK;
}

// The Shift, Ctrl and Alt masks join a left and a right bit, so either side counts. altGr follows
// KMOD_MODE alone: a right Alt reported as KMOD_RALT sets alt instead.
KeyModifiers modifiersOf(std::uint16_t modifiers) {
    KeyModifiers held;
    held.shift = (modifiers & KMOD_SHIFT) != 0;
    held.ctrl = (modifiers & KMOD_CTRL) != 0;
    held.alt = (modifiers & KMOD_ALT) != 0;
    held.altGr = (modifiers & KMOD_MODE) != 0;
    held.numLock = (modifiers & KMOD_NUM) != 0;
    return held;
}

}  // namespace

PhysicalKey physicalKeyOf(SDL_Scancode scancode) {
    if (isModifierKey(scancode)) return K::modifier;
    for (const SdlKeyRow& row : sdlKeys) {
        if (row.scancode == scancode) return row.key;
    }
    return K::unknown;
}

std::uint8_t pcScanCode(SDL_Scancode scancode) { return pcScanCode(physicalKeyOf(scancode)); }

// Keys without a character have bit 30 set in their SDL key code, so F1 (0x4000003A) fails the
// range test and passes '\0', while the A key passes 'a' (0x61) even with Shift held.
KeyDownResult biosKeyForKeyDown(SDL_Scancode scancode, SDL_Keycode keycode, std::uint16_t modifiers) {
    // SDL's key codes of character keys are the characters themselves.
    const char character = keycode > 0 && keycode < 0x80 ? static_cast<char>(keycode) : '\0';
    return biosKeyForKeyDown(physicalKeyOf(scancode), character, modifiersOf(modifiers));
}

// Only the bare key counts: Shift+F11 gives none and goes on to the translator. The lock keys are
// not tested, so Num Lock does not disable the hot keys.
HotKey hotKeyFor(SDL_Scancode scancode, std::uint16_t modifiers) {
    if ((modifiers & (KMOD_SHIFT | KMOD_CTRL | KMOD_ALT | KMOD_GUI)) != 0) return HotKey::none;
    if (scancode == SDL_SCANCODE_F11) return HotKey::toggleFullScreen;
    if (scancode == SDL_SCANCODE_F12) return HotKey::screenshot;
    return HotKey::none;
}

const char* hotKeyHelp() {
    return "Window keys (taken by the window, never seen by the program):\n"
           "  F11                      full screen on and off\n"
           "  F12                      save the screen as ketoba-NNN.png in the current directory\n"
           "                           (the --dir one when given; else Pictures or home if unwritable)\n";
}

std::vector<KeyCode> KeyTranslator::keyDown(SDL_Scancode scancode, SDL_Keycode keycode, std::uint16_t modifiers) {
    // Returns before any state changes, so a Shift pressed between a key-down and its text does
    // not displace the scancode the text still needs.
    if (isModifierKey(scancode)) return {};
    lastScancode = scancode;
    const KeyDownResult result = biosKeyForKeyDown(scancode, keycode, modifiers);
    // Set anew, true or false, by each key-down that gets this far, so a flag whose text event
    // never came does not outlive the next key.
    swallowText = result.handled;
    if (result.code) return {*result.code};
    return {};
}

std::vector<KeyCode> KeyTranslator::textInput(const char* utf8) {
    std::vector<KeyCode> codes;
    if (swallowText) {
        swallowText = false;
        return codes;
    }
    const std::uint8_t scan = pcScanCode(lastScancode);
    // Text that arrives without a new key-down then gets the scan code of an unknown key, not that
    // of an old one.
    lastScancode = SDL_SCANCODE_UNKNOWN;
    for (const char* p = utf8; *p != '\0'; ++p) {
        const auto byte = static_cast<unsigned char>(*p);
        // Characters beyond ASCII have no place in the BIOS codes we give.
        if (byte < 0x20 || byte > 0x7E) continue;
        // Only the first code kept carries the key's scan code: with the A key, a text of "ab"
        // gives {0x61, 0x1E} and then {0x62, 0}.
        codes.push_back(KeyCode{byte, codes.empty() ? scan : std::uint8_t{0}});
    }
    return codes;
}

}  // namespace host
