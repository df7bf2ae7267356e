/*
 * Turns a key press into the ASCII and scan code pair that a BIOS key read returns.
 * biosKeyForKeyDown tries the tables in turn: keys with fixed codes, then the keypad, then
 * character keys under Alt and Ctrl. What is left, plain or shifted characters, is reported as
 * unhandled, so that the caller takes the character from the text input and can add the scan code
 * from pcScanCode. The tables are constant and no state is kept between calls.
 */
#include "host/keys/bios_keys.h"

namespace host {
namespace {

using pc::KeyCode;
using K = PhysicalKey;

// The low byte is the ASCII code and the high byte the scan code: 0x011B becomes ASCII 0x1B with
// scan 0x01.
constexpr KeyCode code(std::uint16_t biosWord) {
    return KeyCode{static_cast<std::uint8_t>(biosWord & 0xFF), static_cast<std::uint8_t>(biosWord >> 8)};
}

// The BIOS word (scan << 8 | ASCII) of a key alone and with Shift, Ctrl and
// Alt; 0 where the PC gives nothing.
struct KeyRow {
    PhysicalKey key;
    std::uint16_t plain, shift, ctrl, alt;
};

// The codes of these keys do not depend on the layout, so they are looked up before its character
// is considered. A low byte of 0 marks an extended key, told by its scan code alone: Shift+Tab is
// 0x0F00.
constexpr KeyRow extendedKeys[] = {
    {K::f1, 0x3B00, 0x5400, 0x5E00, 0x6800},
    {K::f2, 0x3C00, 0x5500, 0x5F00, 0x6900},
    {K::f3, 0x3D00, 0x5600, 0x6000, 0x6A00},
    {K::f4, 0x3E00, 0x5700, 0x6100, 0x6B00},
    {K::f5, 0x3F00, 0x5800, 0x6200, 0x6C00},
    {K::f6, 0x4000, 0x5900, 0x6300, 0x6D00},
    {K::f7, 0x4100, 0x5A00, 0x6400, 0x6E00},
    {K::f8, 0x4200, 0x5B00, 0x6500, 0x6F00},
    {K::f9, 0x4300, 0x5C00, 0x6600, 0x7000},
    {K::f10, 0x4400, 0x5D00, 0x6700, 0x7100},
    {K::f11, 0x8500, 0x8700, 0x8900, 0x8B00},
    {K::f12, 0x8600, 0x8800, 0x8A00, 0x8C00},
    {K::up, 0x4800, 0x4800, 0x8D00, 0x9800},
    {K::down, 0x5000, 0x5000, 0x9100, 0xA000},
    {K::left, 0x4B00, 0x4B00, 0x7300, 0x9B00},
    {K::right, 0x4D00, 0x4D00, 0x7400, 0x9D00},
    {K::home, 0x4700, 0x4700, 0x7700, 0x9700},
    {K::end, 0x4F00, 0x4F00, 0x7500, 0x9F00},
    {K::pageUp, 0x4900, 0x4900, 0x8400, 0x9900},
    {K::pageDown, 0x5100, 0x5100, 0x7600, 0xA100},
    {K::insert, 0x5200, 0x5200, 0x9200, 0xA200},
    {K::del, 0x5300, 0x5300, 0x9300, 0xA300},
    {K::escape, 0x011B, 0x011B, 0x011B, 0x0100},
    {K::backspace, 0x0E08, 0x0E08, 0x0E7F, 0x0E00},
    {K::tab, 0x0F09, 0x0F00, 0x9400, 0xA500},
    {K::enter, 0x1C0D, 0x1C0D, 0x1C0A, 0x1C00},
    {K::keypadEnter, 0x1C0D, 0x1C0D, 0x1C0A, 0xA600},
    {K::space, 0x3920, 0x3920, 0x3920, 0x3920},
};

// Keypad keys in their cursor role (Num Lock off, or Shift with it on).
// Alt with keypad digits composes a character code on the PC; not done here.
constexpr KeyRow keypadCursorKeys[] = {
    {K::keypad8, 0x4800, 0x4800, 0x8D00, 0},
    {K::keypad2, 0x5000, 0x5000, 0x9100, 0},
    {K::keypad4, 0x4B00, 0x4B00, 0x7300, 0},
    {K::keypad6, 0x4D00, 0x4D00, 0x7400, 0},
    {K::keypad7, 0x4700, 0x4700, 0x7700, 0},
    {K::keypad1, 0x4F00, 0x4F00, 0x7500, 0},
    {K::keypad9, 0x4900, 0x4900, 0x8400, 0},
    {K::keypad3, 0x5100, 0x5100, 0x7600, 0},
    {K::keypad0, 0x5200, 0x5200, 0x9200, 0},
    {K::keypadPeriod, 0x5300, 0x5300, 0x9300, 0},
    {K::keypad5, 0, 0, 0, 0},
};

// Keypad operators: their plain and shifted characters come as text.
constexpr KeyRow keypadOperators[] = {
    {K::keypadPlus, 0, 0, 0x9000, 0x4E00},
    {K::keypadMinus, 0, 0, 0x8E00, 0x4A00},
    {K::keypadMultiply, 0, 0, 0x9600, 0x3700},
    {K::keypadDivide, 0, 0, 0x9500, 0xA400},
};

struct ScanRow {
    PhysicalKey key;
    std::uint8_t scan;
};

// Keys that share a code have a row each, such as both Enter keys with 0x1C. Function and cursor
// keys have none, as extendedKeys carries their scan codes in its words.
constexpr ScanRow scanCodes[] = {
    {K::escape, 0x01}, {K::digit1, 0x02}, {K::digit2, 0x03}, {K::digit3, 0x04}, {K::digit4, 0x05},
    {K::digit5, 0x06}, {K::digit6, 0x07}, {K::digit7, 0x08}, {K::digit8, 0x09}, {K::digit9, 0x0A},
    {K::digit0, 0x0B}, {K::minus, 0x0C}, {K::equals, 0x0D}, {K::backspace, 0x0E}, {K::tab, 0x0F},
    {K::q, 0x10}, {K::w, 0x11}, {K::e, 0x12}, {K::r, 0x13}, {K::t, 0x14}, {K::y, 0x15}, {K::u, 0x16},
    {K::i, 0x17}, {K::o, 0x18}, {K::p, 0x19}, {K::leftBracket, 0x1A}, {K::rightBracket, 0x1B},
    {K::enter, 0x1C}, {K::keypadEnter, 0x1C},
    {K::a, 0x1E}, {K::s, 0x1F}, {K::d, 0x20}, {K::f, 0x21}, {K::g, 0x22}, {K::h, 0x23}, {K::j, 0x24},
    {K::k, 0x25}, {K::l, 0x26}, {K::semicolon, 0x27}, {K::apostrophe, 0x28}, {K::grave, 0x29},
    {K::backslash, 0x2B}, {K::nonUsHash, 0x2B},
    {K::z, 0x2C}, {K::x, 0x2D}, {K::c, 0x2E}, {K::v, 0x2F}, {K::b, 0x30}, {K::n, 0x31}, {K::m, 0x32},
    {K::comma, 0x33}, {K::period, 0x34}, {K::slash, 0x35}, {K::keypadDivide, 0x35},
    {K::keypadMultiply, 0x37}, {K::space, 0x39},
    {K::keypad7, 0x47}, {K::keypad8, 0x48}, {K::keypad9, 0x49}, {K::keypadMinus, 0x4A},
    {K::keypad4, 0x4B}, {K::keypad5, 0x4C}, {K::keypad6, 0x4D}, {K::keypadPlus, 0x4E},
    {K::keypad1, 0x4F}, {K::keypad2, 0x50}, {K::keypad3, 0x51}, {K::keypad0, 0x52},
    {K::keypadPeriod, 0x53}, {K::nonUsBackslash, 0x56},
};

// Alt with the top-row digits and the two keys after them has codes of its own.
constexpr ScanRow altTopRow[] = {
    {K::digit1, 0x78}, {K::digit2, 0x79}, {K::digit3, 0x7A}, {K::digit4, 0x7B},
    {K::digit5, 0x7C}, {K::digit6, 0x7D}, {K::digit7, 0x7E}, {K::digit8, 0x7F},
    {K::digit9, 0x80}, {K::digit0, 0x81}, {K::minus, 0x82}, {K::equals, 0x83},
};

// Ctrl with a character key: the control character, by the character the
// layout puts on the key.
struct CtrlRow {
    char character;
    std::uint8_t ascii;
};
constexpr CtrlRow ctrlCharacters[] = {
    {'[', 0x1B}, {'\\', 0x1C}, {']', 0x1D}, {'6', 0x1E}, {'-', 0x1F}, {'2', 0x00},
};

template <typename Rows>
const KeyRow* findRow(const Rows& rows, PhysicalKey key) {
    for (const KeyRow& row : rows) {
        if (row.key == key) return &row;
    }
    return nullptr;
}

// Some systems report AltGr as Ctrl and Alt together. Ignoring both while altGr is set lets the
// character it makes come as text.
bool altHeld(KeyModifiers modifiers) { return modifiers.alt && !modifiers.altGr; }
bool ctrlHeld(KeyModifiers modifiers) { return modifiers.ctrl && !modifiers.altGr; }

// Alt wins over Ctrl and Ctrl over Shift, so Ctrl+Shift+F1 takes the ctrl column, 0x5E00.
KeyDownResult fromRow(const KeyRow& row, KeyModifiers modifiers) {
    std::uint16_t word = row.plain;
    if (altHeld(modifiers)) {
        word = row.alt;
    } else if (ctrlHeld(modifiers)) {
        word = row.ctrl;
    } else if (modifiers.shift) {
        word = row.shift;
    }
    // Zero still counts as handled, or the caller would look for text from a key that gives none,
    // such as Alt with keypad 8.
    if (word == 0) return {std::nullopt, true};
    return {code(word), true};
}

}  // namespace

std::uint8_t pcScanCode(PhysicalKey key) {
    for (const ScanRow& row : scanCodes) {
        if (row.key == key) return row.scan;
    }
    // No row holds 0, so callers can test for it.
    return 0;
}

KeyDownResult biosKeyForKeyDown(PhysicalKey key, char layoutCharacter, KeyModifiers modifiers) {
    if (key == K::modifier) return {std::nullopt, true};
    if (const KeyRow* row = findRow(extendedKeys, key)) return fromRow(*row, modifiers);
    if (const KeyRow* row = findRow(keypadCursorKeys, key)) {
        // Shift reverses Num Lock: the cursor role applies when both are off or both are on. With
        // only one of them the key types its digit, which comes as text.
        const bool cursorRole = modifiers.numLock == modifiers.shift;
        if (cursorRole || altHeld(modifiers) || ctrlHeld(modifiers)) {
            KeyModifiers unshifted = modifiers;
            unshifted.shift = false;
            return fromRow(*row, unshifted);
        }
        return {std::nullopt, false};
    }
    if (const KeyRow* row = findRow(keypadOperators, key)) {
        if (altHeld(modifiers) || ctrlHeld(modifiers)) return fromRow(*row, modifiers);
        return {std::nullopt, false};
    }
    const std::uint8_t scan = pcScanCode(key);
    // Alt gives ASCII 0 with a scan code: Alt+A is 0 and 0x1E, while Alt+1 takes 0x78 from
    // altTopRow and not its own 0x02.
    if (altHeld(modifiers)) {
        for (const ScanRow& row : altTopRow) {
            if (row.key == key) return {KeyCode{0, row.scan}, true};
        }
        if (scan == 0) return {std::nullopt, true};
        return {KeyCode{0, scan}, true};
    }
    if (ctrlHeld(modifiers)) {
        // The layout decides the control character and the key's place the scan code: C gives 'c'
        // - 'a' + 1 = 3 with 0x2E. Capitals match nothing here, so the caller must pass the
        // unshifted character.
        if (layoutCharacter >= 'a' && layoutCharacter <= 'z') {
            return {KeyCode{static_cast<std::uint8_t>(layoutCharacter - 'a' + 1), scan}, true};
        }
        for (const CtrlRow& row : ctrlCharacters) {
            // ASCII 0 is a real result here: Ctrl+2 gives 0 with scan 0x03.
            if (row.character == layoutCharacter) return {KeyCode{row.ascii, scan}, true};
        }
        // Handled, so that Ctrl with some other character does not arrive as plain text.
        return {std::nullopt, true};
    }
    return {std::nullopt, false};
}

}  // namespace host
