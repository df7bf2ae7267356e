#include "host/sdl/key_mapping.h"

#include <array>

namespace host {
namespace {

using machine::KeyCode;

constexpr KeyCode code(std::uint16_t biosWord) {
    return KeyCode{static_cast<std::uint8_t>(biosWord & 0xFF), static_cast<std::uint8_t>(biosWord >> 8)};
}

// The BIOS word (scan << 8 | ASCII) of a key alone and with Shift, Ctrl and
// Alt; 0 where the PC gives nothing.
struct KeyRow {
    SDL_Scancode scancode;
    std::uint16_t plain, shift, ctrl, alt;
};

constexpr KeyRow extendedKeys[] = {
    {SDL_SCANCODE_F1, 0x3B00, 0x5400, 0x5E00, 0x6800},
    {SDL_SCANCODE_F2, 0x3C00, 0x5500, 0x5F00, 0x6900},
    {SDL_SCANCODE_F3, 0x3D00, 0x5600, 0x6000, 0x6A00},
    {SDL_SCANCODE_F4, 0x3E00, 0x5700, 0x6100, 0x6B00},
    {SDL_SCANCODE_F5, 0x3F00, 0x5800, 0x6200, 0x6C00},
    {SDL_SCANCODE_F6, 0x4000, 0x5900, 0x6300, 0x6D00},
    {SDL_SCANCODE_F7, 0x4100, 0x5A00, 0x6400, 0x6E00},
    {SDL_SCANCODE_F8, 0x4200, 0x5B00, 0x6500, 0x6F00},
    {SDL_SCANCODE_F9, 0x4300, 0x5C00, 0x6600, 0x7000},
    {SDL_SCANCODE_F10, 0x4400, 0x5D00, 0x6700, 0x7100},
    {SDL_SCANCODE_F11, 0x8500, 0x8700, 0x8900, 0x8B00},
    {SDL_SCANCODE_F12, 0x8600, 0x8800, 0x8A00, 0x8C00},
    {SDL_SCANCODE_UP, 0x4800, 0x4800, 0x8D00, 0x9800},
    {SDL_SCANCODE_DOWN, 0x5000, 0x5000, 0x9100, 0xA000},
    {SDL_SCANCODE_LEFT, 0x4B00, 0x4B00, 0x7300, 0x9B00},
    {SDL_SCANCODE_RIGHT, 0x4D00, 0x4D00, 0x7400, 0x9D00},
    {SDL_SCANCODE_HOME, 0x4700, 0x4700, 0x7700, 0x9700},
    {SDL_SCANCODE_END, 0x4F00, 0x4F00, 0x7500, 0x9F00},
    {SDL_SCANCODE_PAGEUP, 0x4900, 0x4900, 0x8400, 0x9900},
    {SDL_SCANCODE_PAGEDOWN, 0x5100, 0x5100, 0x7600, 0xA100},
    {SDL_SCANCODE_INSERT, 0x5200, 0x5200, 0x9200, 0xA200},
    {SDL_SCANCODE_DELETE, 0x5300, 0x5300, 0x9300, 0xA300},
    {SDL_SCANCODE_ESCAPE, 0x011B, 0x011B, 0x011B, 0x0100},
    {SDL_SCANCODE_BACKSPACE, 0x0E08, 0x0E08, 0x0E7F, 0x0E00},
    {SDL_SCANCODE_TAB, 0x0F09, 0x0F00, 0x9400, 0xA500},
    {SDL_SCANCODE_RETURN, 0x1C0D, 0x1C0D, 0x1C0A, 0x1C00},
    {SDL_SCANCODE_KP_ENTER, 0x1C0D, 0x1C0D, 0x1C0A, 0xA600},
    {SDL_SCANCODE_SPACE, 0x3920, 0x3920, 0x3920, 0x3920},
};

// Keypad keys in their cursor role (Num Lock off, or Shift with it on).
// Alt with keypad digits composes a character code on the PC; not done here.
constexpr KeyRow keypadCursorKeys[] = {
    {SDL_SCANCODE_KP_8, 0x4800, 0x4800, 0x8D00, 0},
    {SDL_SCANCODE_KP_2, 0x5000, 0x5000, 0x9100, 0},
    {SDL_SCANCODE_KP_4, 0x4B00, 0x4B00, 0x7300, 0},
    {SDL_SCANCODE_KP_6, 0x4D00, 0x4D00, 0x7400, 0},
    {SDL_SCANCODE_KP_7, 0x4700, 0x4700, 0x7700, 0},
    {SDL_SCANCODE_KP_1, 0x4F00, 0x4F00, 0x7500, 0},
    {SDL_SCANCODE_KP_9, 0x4900, 0x4900, 0x8400, 0},
    {SDL_SCANCODE_KP_3, 0x5100, 0x5100, 0x7600, 0},
    {SDL_SCANCODE_KP_0, 0x5200, 0x5200, 0x9200, 0},
    {SDL_SCANCODE_KP_PERIOD, 0x5300, 0x5300, 0x9300, 0},
    {SDL_SCANCODE_KP_5, 0, 0, 0, 0},
};

// Keypad operators: their plain and shifted characters come as text.
constexpr KeyRow keypadOperators[] = {
    {SDL_SCANCODE_KP_PLUS, 0, 0, 0x9000, 0x4E00},
    {SDL_SCANCODE_KP_MINUS, 0, 0, 0x8E00, 0x4A00},
    {SDL_SCANCODE_KP_MULTIPLY, 0, 0, 0x9600, 0x3700},
    {SDL_SCANCODE_KP_DIVIDE, 0, 0, 0x9500, 0xA400},
};

struct ScanRow {
    SDL_Scancode scancode;
    std::uint8_t scan;
};

constexpr ScanRow scanCodes[] = {
    {SDL_SCANCODE_ESCAPE, 0x01}, {SDL_SCANCODE_1, 0x02}, {SDL_SCANCODE_2, 0x03}, {SDL_SCANCODE_3, 0x04},
    {SDL_SCANCODE_4, 0x05}, {SDL_SCANCODE_5, 0x06}, {SDL_SCANCODE_6, 0x07}, {SDL_SCANCODE_7, 0x08},
    {SDL_SCANCODE_8, 0x09}, {SDL_SCANCODE_9, 0x0A}, {SDL_SCANCODE_0, 0x0B}, {SDL_SCANCODE_MINUS, 0x0C},
    {SDL_SCANCODE_EQUALS, 0x0D}, {SDL_SCANCODE_BACKSPACE, 0x0E}, {SDL_SCANCODE_TAB, 0x0F},
    {SDL_SCANCODE_Q, 0x10}, {SDL_SCANCODE_W, 0x11}, {SDL_SCANCODE_E, 0x12}, {SDL_SCANCODE_R, 0x13},
    {SDL_SCANCODE_T, 0x14}, {SDL_SCANCODE_Y, 0x15}, {SDL_SCANCODE_U, 0x16}, {SDL_SCANCODE_I, 0x17},
    {SDL_SCANCODE_O, 0x18}, {SDL_SCANCODE_P, 0x19}, {SDL_SCANCODE_LEFTBRACKET, 0x1A},
    {SDL_SCANCODE_RIGHTBRACKET, 0x1B}, {SDL_SCANCODE_RETURN, 0x1C}, {SDL_SCANCODE_KP_ENTER, 0x1C},
    {SDL_SCANCODE_A, 0x1E}, {SDL_SCANCODE_S, 0x1F}, {SDL_SCANCODE_D, 0x20}, {SDL_SCANCODE_F, 0x21},
    {SDL_SCANCODE_G, 0x22}, {SDL_SCANCODE_H, 0x23}, {SDL_SCANCODE_J, 0x24}, {SDL_SCANCODE_K, 0x25},
    {SDL_SCANCODE_L, 0x26}, {SDL_SCANCODE_SEMICOLON, 0x27}, {SDL_SCANCODE_APOSTROPHE, 0x28},
    {SDL_SCANCODE_GRAVE, 0x29}, {SDL_SCANCODE_BACKSLASH, 0x2B}, {SDL_SCANCODE_NONUSHASH, 0x2B},
    {SDL_SCANCODE_Z, 0x2C}, {SDL_SCANCODE_X, 0x2D}, {SDL_SCANCODE_C, 0x2E}, {SDL_SCANCODE_V, 0x2F},
    {SDL_SCANCODE_B, 0x30}, {SDL_SCANCODE_N, 0x31}, {SDL_SCANCODE_M, 0x32}, {SDL_SCANCODE_COMMA, 0x33},
    {SDL_SCANCODE_PERIOD, 0x34}, {SDL_SCANCODE_SLASH, 0x35}, {SDL_SCANCODE_KP_DIVIDE, 0x35},
    {SDL_SCANCODE_KP_MULTIPLY, 0x37}, {SDL_SCANCODE_SPACE, 0x39},
    {SDL_SCANCODE_KP_7, 0x47}, {SDL_SCANCODE_KP_8, 0x48}, {SDL_SCANCODE_KP_9, 0x49},
    {SDL_SCANCODE_KP_MINUS, 0x4A}, {SDL_SCANCODE_KP_4, 0x4B}, {SDL_SCANCODE_KP_5, 0x4C},
    {SDL_SCANCODE_KP_6, 0x4D}, {SDL_SCANCODE_KP_PLUS, 0x4E}, {SDL_SCANCODE_KP_1, 0x4F},
    {SDL_SCANCODE_KP_2, 0x50}, {SDL_SCANCODE_KP_3, 0x51}, {SDL_SCANCODE_KP_0, 0x52},
    {SDL_SCANCODE_KP_PERIOD, 0x53}, {SDL_SCANCODE_NONUSBACKSLASH, 0x56},
};

// Alt with the top-row digits and the two keys after them has codes of its own.
constexpr ScanRow altTopRow[] = {
    {SDL_SCANCODE_1, 0x78}, {SDL_SCANCODE_2, 0x79}, {SDL_SCANCODE_3, 0x7A}, {SDL_SCANCODE_4, 0x7B},
    {SDL_SCANCODE_5, 0x7C}, {SDL_SCANCODE_6, 0x7D}, {SDL_SCANCODE_7, 0x7E}, {SDL_SCANCODE_8, 0x7F},
    {SDL_SCANCODE_9, 0x80}, {SDL_SCANCODE_0, 0x81}, {SDL_SCANCODE_MINUS, 0x82}, {SDL_SCANCODE_EQUALS, 0x83},
};

// Ctrl with a character key: the control character, by the character the
// layout puts on the key.
struct CtrlRow {
    SDL_Keycode keycode;
    std::uint8_t ascii;
};
constexpr CtrlRow ctrlCharacters[] = {
    {SDLK_LEFTBRACKET, 0x1B}, {SDLK_BACKSLASH, 0x1C}, {SDLK_RIGHTBRACKET, 0x1D},
    {SDLK_6, 0x1E}, {SDLK_MINUS, 0x1F}, {SDLK_2, 0x00},
};

template <typename Rows>
const KeyRow* findRow(const Rows& rows, SDL_Scancode scancode) {
    for (const KeyRow& row : rows) {
        if (row.scancode == scancode) return &row;
    }
    return nullptr;
}

bool isModifierKey(SDL_Scancode scancode) {
    return (scancode >= SDL_SCANCODE_LCTRL && scancode <= SDL_SCANCODE_RGUI) || scancode == SDL_SCANCODE_MODE ||
           scancode == SDL_SCANCODE_CAPSLOCK || scancode == SDL_SCANCODE_NUMLOCKCLEAR ||
           scancode == SDL_SCANCODE_SCROLLLOCK;
}

bool isKeypadDigit(SDL_Scancode scancode) {
    return findRow(keypadCursorKeys, scancode) != nullptr;
}

// AltGr makes characters on many layouts; those come as text, not as Alt.
bool altHeld(std::uint16_t modifiers) {
    return (modifiers & KMOD_ALT) != 0 && (modifiers & KMOD_MODE) == 0;
}
bool ctrlHeld(std::uint16_t modifiers) {
    return (modifiers & KMOD_CTRL) != 0 && (modifiers & KMOD_MODE) == 0;
}

KeyDownResult fromRow(const KeyRow& row, std::uint16_t modifiers) {
    std::uint16_t word = row.plain;
    if (altHeld(modifiers)) {
        word = row.alt;
    } else if (ctrlHeld(modifiers)) {
        word = row.ctrl;
    } else if (modifiers & KMOD_SHIFT) {
        word = row.shift;
    }
    if (word == 0) return {std::nullopt, true};
    return {code(word), true};
}

}  // namespace

std::uint8_t pcScanCode(SDL_Scancode scancode) {
    for (const ScanRow& row : scanCodes) {
        if (row.scancode == scancode) return row.scan;
    }
    return 0;
}

KeyDownResult biosKeyForKeyDown(SDL_Scancode scancode, SDL_Keycode keycode, std::uint16_t modifiers) {
    if (isModifierKey(scancode)) return {std::nullopt, true};
    if (const KeyRow* row = findRow(extendedKeys, scancode)) return fromRow(*row, modifiers);
    if (isKeypadDigit(scancode)) {
        const bool numLock = (modifiers & KMOD_NUM) != 0;
        const bool shift = (modifiers & KMOD_SHIFT) != 0;
        const bool cursorRole = numLock == shift;
        if (cursorRole || altHeld(modifiers) || ctrlHeld(modifiers)) {
            return fromRow(*findRow(keypadCursorKeys, scancode), modifiers & ~KMOD_SHIFT);
        }
        return {std::nullopt, false};
    }
    if (const KeyRow* row = findRow(keypadOperators, scancode)) {
        if (altHeld(modifiers) || ctrlHeld(modifiers)) return fromRow(*row, modifiers);
        return {std::nullopt, false};
    }
    const std::uint8_t scan = pcScanCode(scancode);
    if (altHeld(modifiers)) {
        for (const ScanRow& row : altTopRow) {
            if (row.scancode == scancode) return {KeyCode{0, row.scan}, true};
        }
        if (scan == 0) return {std::nullopt, true};
        return {KeyCode{0, scan}, true};
    }
    if (ctrlHeld(modifiers)) {
        if (keycode >= SDLK_a && keycode <= SDLK_z) {
            return {KeyCode{static_cast<std::uint8_t>(keycode - SDLK_a + 1), scan}, true};
        }
        for (const CtrlRow& row : ctrlCharacters) {
            if (row.keycode == keycode) return {KeyCode{row.ascii, scan}, true};
        }
        return {std::nullopt, true};
    }
    return {std::nullopt, false};
}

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
    if (isModifierKey(scancode)) return {};
    lastScancode = scancode;
    const KeyDownResult result = biosKeyForKeyDown(scancode, keycode, modifiers);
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
    lastScancode = SDL_SCANCODE_UNKNOWN;
    for (const char* p = utf8; *p != '\0'; ++p) {
        const auto byte = static_cast<unsigned char>(*p);
        // Characters beyond ASCII have no place in the BIOS codes we give.
        if (byte < 0x20 || byte > 0x7E) continue;
        codes.push_back(KeyCode{byte, codes.empty() ? scan : std::uint8_t{0}});
    }
    return codes;
}

}  // namespace host
