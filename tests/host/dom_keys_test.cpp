/*
 * Checks the translation of browser key events into the BIOS words a DOS program reads. A table
 * pairs a physical code, the key text and the modifiers with the expected words, and one
 * parameterized test runs over its entries. The entry's description becomes part of the test's
 * name.
 */
#include "host/keys/dom_keys.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

namespace {

struct DomPress {
    // Must stay distinct from the other entries even after punctuation turns into underscores,
    // since GoogleTest refuses duplicate names.
    const char* name;
    const char* code;
    const char* key;
    host::KeyModifiers modifiers;
    // 0x1E41 is scan code 0x1E with ASCII 0x41, a capital A. An empty list means the event must
    // produce no key.
    std::vector<std::uint16_t> expected;  // BIOS words, scan << 8 | ASCII
};

constexpr host::KeyModifiers none{};
// The values are positional: Shift, Ctrl, Alt, AltGr, Num Lock. Reordering the fields of
// KeyModifiers would silently change what these constants mean.
constexpr host::KeyModifiers shift{true, false, false, false, false};
constexpr host::KeyModifiers ctrl{false, true, false, false, false};
constexpr host::KeyModifiers alt{false, false, true, false, false};
constexpr host::KeyModifiers altGr{false, true, true, true, false};  // Chrome reports Ctrl and Alt with it
constexpr host::KeyModifiers numLock{false, false, false, false, true};

// The same BIOS words as the window gives for the same physical keys.
const DomPress presses[] = {
    {"up", "ArrowUp", "ArrowUp", none, {0x4800}},
    {"right", "ArrowRight", "ArrowRight", none, {0x4D00}},
    {"enter", "Enter", "Enter", none, {0x1C0D}},
    {"numpad enter", "NumpadEnter", "Enter", none, {0x1C0D}},
    {"esc", "Escape", "Escape", none, {0x011B}},
    {"space", "Space", " ", none, {0x3920}},
    {"digit 5", "Digit5", "5", none, {0x0635}},
    {"minus", "Minus", "-", none, {0x0C2D}},
    {"plus is shift and equal on US", "Equal", "+", shift, {0x0D2B}},
    {"plus on a German layout", "BracketRight", "+", none, {0x1B2B}},
    {"numpad plus", "NumpadAdd", "+", numLock, {0x4E2B}},
    {"numpad digit with num lock", "Numpad8", "8", numLock, {0x4838}},
    {"numpad digit without num lock is up", "Numpad8", "ArrowUp", none, {0x4800}},
    {"shifted letter", "KeyA", "A", shift, {0x1E41}},
    {"F1", "F1", "F1", none, {0x3B00}},
    {"shift F1", "F1", "F1", shift, {0x5400}},
    {"ctrl F1", "F1", "F1", ctrl, {0x5E00}},
    {"alt F1", "F1", "F1", alt, {0x6800}},
    {"ctrl F2", "F2", "F2", ctrl, {0x5F00}},
    {"alt F4", "F4", "F4", alt, {0x6B00}},
    {"ctrl a", "KeyA", "a", ctrl, {0x1E01}},
    {"ctrl q on an AZERTY a-key", "KeyA", "q", ctrl, {0x1E11}},
    {"alt a", "KeyA", "a", alt, {0x1E00}},
    {"alt 1", "Digit1", "1", alt, {0x7800}},
    {"altgr q makes @", "KeyQ", "@", altGr, {0x1040}},
    {"dead key gives nothing", "BracketLeft", "Dead", none, {}},
    {"non-ASCII character gives nothing", "Semicolon", "\xC3\xA9", none, {}},
    {"a modifier alone", "ShiftLeft", "Shift", shift, {}},
    {"unknown code with a character", "Lang1", "x", none, {0x0078}},
};

class DomKeys : public testing::TestWithParam<DomPress> {};

TEST_P(DomKeys, GiveTheBiosCode) {
    const DomPress& p = GetParam();
    std::vector<std::uint16_t> got;
    for (const pc::KeyCode& c : host::biosKeysForDomKeyDown(p.code, p.key, p.modifiers)) {
        // The shift binds tighter than the or, so scan 0x1C and character 0x0D join to 0x1C0D.
        got.push_back(static_cast<std::uint16_t>(c.scan << 8 | c.ascii));
    }
    // Whole lists are compared, so an extra key fails as surely as a missing one.
    EXPECT_EQ(got, p.expected);
}

INSTANTIATE_TEST_SUITE_P(Presses, DomKeys, testing::ValuesIn(presses),
                         [](const testing::TestParamInfo<DomPress>& info) {
                             std::string name;
                             for (const char* p = info.param.name; *p; ++p) {
                                 // GoogleTest accepts just letters, digits and underscores here,
                                 // so "ctrl a" becomes ctrl_a. The cast matters because isalnum is
                                 // undefined for negative char values.
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             }
                             return name;
                         });

}  // namespace
