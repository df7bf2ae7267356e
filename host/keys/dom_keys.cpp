/*
 * Translates a browser's key-down, given as its code and key strings, into BIOS key codes. The
 * code string names the place of the key and picks the PhysicalKey; the key string holds the
 * character the layout makes of it. Both go with the modifiers to biosKeyForKeyDown, and only when
 * that leaves the key to text is the character itself used. The result holds one code, or none for
 * a press that gives nothing.
 */
#include "host/keys/dom_keys.h"

namespace host {
namespace {

using K = PhysicalKey;

struct DomKeyRow {
    const char* code;
    PhysicalKey key;
};

// Backslash is the US key; on ISO keyboards the key left of Enter is
// reported as Backslash too (there is no separate code for it).
constexpr DomKeyRow domKeys[] = {
    {"F1", K::f1},
    {"F2", K::f2},
    {"F3", K::f3},
    {"F4", K::f4},
    {"F5", K::f5},
    {"F6", K::f6},
    {"F7", K::f7},
    {"F8", K::f8},
    {"F9", K::f9},
    {"F10", K::f10},
    {"F11", K::f11},
    {"F12", K::f12},
    {"ArrowUp", K::up},
    {"ArrowDown", K::down},
    {"ArrowLeft", K::left},
    {"ArrowRight", K::right},
    {"Home", K::home},
    {"End", K::end},
    {"PageUp", K::pageUp},
    {"PageDown", K::pageDown},
    {"Insert", K::insert},
    {"Delete", K::del},
    {"Escape", K::escape},
    {"Backspace", K::backspace},
    {"Tab", K::tab},
    {"Enter", K::enter},
    {"NumpadEnter", K::keypadEnter},
    {"Space", K::space},
    {"Minus", K::minus},
    {"Equal", K::equals},
    {"BracketLeft", K::leftBracket},
    {"BracketRight", K::rightBracket},
    {"Semicolon", K::semicolon},
    {"Quote", K::apostrophe},
    {"Backquote", K::grave},
    {"Backslash", K::backslash},
    {"IntlBackslash", K::nonUsBackslash},
    {"Comma", K::comma},
    {"Period", K::period},
    {"Slash", K::slash},
    {"NumpadDecimal", K::keypadPeriod},
    {"NumpadAdd", K::keypadPlus},
    {"NumpadSubtract", K::keypadMinus},
    {"NumpadMultiply", K::keypadMultiply},
    {"NumpadDivide", K::keypadDivide},
    {"Digit0", K::digit0},
    {"Numpad0", K::keypad0},
    {"Digit1", K::digit1},
    {"Numpad1", K::keypad1},
    {"Digit2", K::digit2},
    {"Numpad2", K::keypad2},
    {"Digit3", K::digit3},
    {"Numpad3", K::keypad3},
    {"Digit4", K::digit4},
    {"Numpad4", K::keypad4},
    {"Digit5", K::digit5},
    {"Numpad5", K::keypad5},
    {"Digit6", K::digit6},
    {"Numpad6", K::keypad6},
    {"Digit7", K::digit7},
    {"Numpad7", K::keypad7},
    {"Digit8", K::digit8},
    {"Numpad8", K::keypad8},
    {"Digit9", K::digit9},
    {"Numpad9", K::keypad9},
    {"KeyA", K::a},
    {"KeyB", K::b},
    {"KeyC", K::c},
    {"KeyD", K::d},
    {"KeyE", K::e},
    {"KeyF", K::f},
    {"KeyG", K::g},
    {"KeyH", K::h},
    {"KeyI", K::i},
    {"KeyJ", K::j},
    {"KeyK", K::k},
    {"KeyL", K::l},
    {"KeyM", K::m},
    {"KeyN", K::n},
    {"KeyO", K::o},
    {"KeyP", K::p},
    {"KeyQ", K::q},
    {"KeyR", K::r},
    {"KeyS", K::s},
    {"KeyT", K::t},
    {"KeyU", K::u},
    {"KeyV", K::v},
    {"KeyW", K::w},
    {"KeyX", K::x},
    {"KeyY", K::y},
    {"KeyZ", K::z},
    {"ShiftLeft", K::modifier},
    {"ShiftRight", K::modifier},
    {"ControlLeft", K::modifier},
    {"ControlRight", K::modifier},
    {"AltLeft", K::modifier},
    {"AltRight", K::modifier},
    {"MetaLeft", K::modifier},
    {"MetaRight", K::modifier},
    {"OSLeft", K::modifier},
    {"OSRight", K::modifier},
    {"CapsLock", K::modifier},
    {"NumLock", K::modifier},
    {"ScrollLock", K::modifier},
    {"ContextMenu", K::modifier},
};

// Named keys such as "Shift" are longer than one character and fail, as does a character that
// takes more than one byte, such as an accented letter in UTF-8.
bool printable(const std::string& key) {
    return key.size() == 1 && static_cast<unsigned char>(key[0]) >= 0x20 && static_cast<unsigned char>(key[0]) <= 0x7E;
}

}  // namespace

// The match is exact, capitals included. A code not in the table gives unknown, which by itself
// does not stop the character from coming through as text.
PhysicalKey physicalKeyOfDomCode(const std::string& code) {
    for (const DomKeyRow& row : domKeys) {
        if (code == row.code) return row.key;
    }
    return K::unknown;
}

std::vector<pc::KeyCode> biosKeysForDomKeyDown(const std::string& code, const std::string& key,
                                                    KeyModifiers modifiers) {
    const PhysicalKey physical = physicalKeyOfDomCode(code);
    // With Ctrl held `key` is still the layout's character (Shift applied).
    char character = printable(key) ? key[0] : '\0';
    // biosKeyForKeyDown matches only small letters for Ctrl, so Ctrl+Shift+C, which arrives as
    // "C", is folded to c and gives 3.
    if (character >= 'A' && character <= 'Z') character = static_cast<char>(character - 'A' + 'a');
    const KeyDownResult result = biosKeyForKeyDown(physical, character, modifiers);
    if (result.code) return {*result.code};
    // Handled without a code means that the press gives nothing, so its character must not slip
    // through, as with Ctrl and an unlisted sign.
    if (result.handled || !printable(key)) return {};
    // Uses key, not the folded character: Shift+A gives 'A' (0x41) with scan 0x1E. An unknown code
    // gives the character with scan 0.
    return {pc::KeyCode{static_cast<std::uint8_t>(key[0]), pcScanCode(physical)}};
}

}  // namespace host
