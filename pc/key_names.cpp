/*
 * Turns a key name into its ASCII and scan code pair. keyCodeFor strips the modifier prefixes,
 * then tries a single character, the table of named keys and last the function keys; a name that
 * fits none gives no code. When several modifiers are held, Alt outranks Ctrl and Ctrl outranks
 * Shift in all three.
 */
#include "pc/key_names.h"

#include <array>
#include <cctype>
#include <cstdint>
#include <string>

namespace pc {

namespace {

// One code for each modifier state, so an entry must fill all four even where they are equal.
struct NamedKey {
    std::string_view name;
    KeyCode plain, shift, ctrl, alt;
};

// ASCII 0 marks a key known by its scan code alone; Keyboard::press looks for traps only on such
// codes.
constexpr KeyCode ext(std::uint8_t scan) { return {0, scan}; }

const std::array<NamedKey, 15> namedKeys = {{
    {"esc", {27, 0x01}, {27, 0x01}, {27, 0x01}, ext(0x01)},
    {"enter", {13, 0x1C}, {13, 0x1C}, {10, 0x1C}, ext(0x1C)},
    {"space", {32, 0x39}, {32, 0x39}, {32, 0x39}, {32, 0x39}},
    {"tab", {9, 0x0F}, ext(0x0F), ext(0x94), ext(0xA5)},
    {"backspace", {8, 0x0E}, {8, 0x0E}, {127, 0x0E}, ext(0x0E)},
    {"up", ext(0x48), ext(0x48), ext(0x8D), ext(0x98)},
    {"down", ext(0x50), ext(0x50), ext(0x91), ext(0xA0)},
    {"left", ext(0x4B), ext(0x4B), ext(0x73), ext(0x9B)},
    {"right", ext(0x4D), ext(0x4D), ext(0x74), ext(0x9D)},
    {"home", ext(0x47), ext(0x47), ext(0x77), ext(0x97)},
    {"end", ext(0x4F), ext(0x4F), ext(0x75), ext(0x9F)},
    {"pgup", ext(0x49), ext(0x49), ext(0x84), ext(0x99)},
    {"pgdn", ext(0x51), ext(0x51), ext(0x76), ext(0xA1)},
    {"ins", ext(0x52), ext(0x52), ext(0x92), ext(0xA2)},
    {"del", ext(0x53), ext(0x53), ext(0x93), ext(0xA3)},
}};

// The US layout: scan code, then the character without and with Shift.
struct CharKey {
    std::uint8_t scan;
    char plain, shifted;
};

const std::array<CharKey, 47> charKeys = {{
    {0x02, '1', '!'}, {0x03, '2', '@'}, {0x04, '3', '#'}, {0x05, '4', '$'}, {0x06, '5', '%'},
    {0x07, '6', '^'}, {0x08, '7', '&'}, {0x09, '8', '*'}, {0x0A, '9', '('}, {0x0B, '0', ')'},
    {0x0C, '-', '_'}, {0x0D, '=', '+'}, {0x10, 'q', 'Q'}, {0x11, 'w', 'W'}, {0x12, 'e', 'E'},
    {0x13, 'r', 'R'}, {0x14, 't', 'T'}, {0x15, 'y', 'Y'}, {0x16, 'u', 'U'}, {0x17, 'i', 'I'},
    {0x18, 'o', 'O'}, {0x19, 'p', 'P'}, {0x1A, '[', '{'}, {0x1B, ']', '}'}, {0x1E, 'a', 'A'},
    {0x1F, 's', 'S'}, {0x20, 'd', 'D'}, {0x21, 'f', 'F'}, {0x22, 'g', 'G'}, {0x23, 'h', 'H'},
    {0x24, 'j', 'J'}, {0x25, 'k', 'K'}, {0x26, 'l', 'L'}, {0x27, ';', ':'}, {0x28, '\'', '"'},
    {0x29, '`', '~'}, {0x2B, '\\', '|'}, {0x2C, 'z', 'Z'}, {0x2D, 'x', 'X'}, {0x2E, 'c', 'C'},
    {0x2F, 'v', 'V'}, {0x30, 'b', 'B'}, {0x31, 'n', 'N'}, {0x32, 'm', 'M'}, {0x33, ',', '<'},
    {0x34, '.', '>'}, {0x35, '/', '?'},
}};

struct Modifiers {
    bool shift = false, ctrl = false, alt = false;
};

std::string lowered(std::string_view text) {
    std::string out(text);
    // tolower is undefined for negative values, which a plain char above 127 may have, hence the
    // cast.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Expects n in 1..12, which the caller has checked. F1 to F10 have a run of ten codes for each
// state, F11 and F12 a pair: alt+f4 is 0x68 + 3 = 0x6B, shift+f12 is 0x87 + 1 = 0x88.
std::optional<KeyCode> functionKey(int n, Modifiers mods) {
    if (n >= 1 && n <= 10) {
        std::uint8_t base = mods.alt ? 0x68 : mods.ctrl ? 0x5E : mods.shift ? 0x54 : 0x3B;
        return ext(static_cast<std::uint8_t>(base + n - 1));
    }
    std::uint8_t base = mods.alt ? 0x8B : mods.ctrl ? 0x89 : mods.shift ? 0x87 : 0x85;
    return ext(static_cast<std::uint8_t>(base + n - 11));
}

std::optional<KeyCode> characterKey(char c, Modifiers mods) {
    for (const CharKey& key : charKeys) {
        // A character from the shifted column implies Shift, so "A" and "shift+a" give the same
        // code.
        bool shifted = key.shifted == c;
        if (key.plain != c && !shifted) continue;
        bool shift = shifted || mods.shift;
        if (mods.alt) {
            // With Alt the top row moves to codes of its own, 0x78 to 0x83: alt+1 is 0x02 + 0x76 =
            // 0x78. Other keys keep their scan code.
            if (key.scan >= 0x02 && key.scan <= 0x0D) return ext(static_cast<std::uint8_t>(key.scan + 0x76));
            return ext(key.scan);
        }
        if (mods.ctrl) {
            // Counted from the unshifted letter, so ctrl+c and ctrl+C both give ASCII 3 with scan
            // code 0x2E.
            if (std::isalpha(static_cast<unsigned char>(key.plain)))
                return KeyCode{static_cast<std::uint8_t>(key.plain - 'a' + 1), key.scan};
            switch (key.plain) {
            case '[': return KeyCode{27, key.scan};
            case '\\': return KeyCode{28, key.scan};
            case ']': return KeyCode{29, key.scan};
            case '6': return KeyCode{30, key.scan};
            case '-': return KeyCode{31, key.scan};
            // Ctrl+2 stands for ASCII 0, which leaves only the scan code.
            case '2': return ext(key.scan);
            default: return std::nullopt;  // the BIOS gives nothing for these
            }
        }
        return KeyCode{static_cast<std::uint8_t>(shift ? key.shifted : key.plain), key.scan};
    }
    return std::nullopt;
}

}  // namespace

std::optional<KeyCode> keyCodeFor(std::string_view name) {
    Modifiers mods;
    for (;;) {
        std::string head = lowered(name.substr(0, 6));
        // Prefixes may come in any order and case. Each is taken only when something follows it,
        // so "ctrl++" leaves "+" as the key and a bare "ctrl+" is not reduced to nothing.
        if (name.size() > 6 && head == "shift+") {
            mods.shift = true;
            name.remove_prefix(6);
        } else if (name.size() > 5 && head.substr(0, 5) == "ctrl+") {
            mods.ctrl = true;
            name.remove_prefix(5);
        } else if (name.size() > 4 && head.substr(0, 4) == "alt+") {
            mods.alt = true;
            name.remove_prefix(4);
        } else {
            break;
        }
    }
    // Looked up before any lowering, because the case of a single letter decides whether Shift is
    // implied. A lone "f" ends here too and never reaches the function keys.
    if (name.size() == 1) return characterKey(name[0], mods);
    std::string key = lowered(name);
    for (const NamedKey& named : namedKeys)
        if (named.name == key) return mods.alt ? named.alt : mods.ctrl ? named.ctrl : mods.shift ? named.shift : named.plain;
    // At most two digits, so n stays below 100. "f01" is refused for its leading zero and "f13"
    // for its range.
    if (key.size() >= 2 && key.size() <= 3 && key[0] == 'f') {
        int n = 0;
        for (std::size_t i = 1; i < key.size(); ++i) {
            if (!std::isdigit(static_cast<unsigned char>(key[i]))) return std::nullopt;
            n = n * 10 + (key[i] - '0');
        }
        if (key[1] != '0' && n >= 1 && n <= 12) return functionKey(n, mods);
    }
    return std::nullopt;
}

}  // namespace pc
