/*
 * Feeds SDL key events to a translator and checks the BIOS key codes that come out. Table rows
 * each run a key-down, then its text if there is any, on a translator of their own, and the codes
 * from both events together must match the row. The tests after the table keep one translator
 * through several events, because it carries state from a key-down to the text that follows. The
 * last test asks a separate function which keys the window takes for itself.
 */
#include "host/sdl/key_mapping.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

namespace {

using host::KeyTranslator;
using pc::KeyCode;

// One press and the codes it must give. A null `text` means no text event is sent at all, and an
// empty `expected` means the press must give no code.
struct Press {
    const char* name;
    SDL_Scancode scancode;
    SDL_Keycode keycode;
    std::uint16_t modifiers;
    const char* text;  // the text event SDL sends after the key-down, or nullptr
    // The high byte follows the physical key, the low byte the character: plus on the German
    // layout sits on the right bracket key, so 0x1B and 0x2B make 0x1B2B.
    std::vector<std::uint16_t> expected;  // BIOS words, scan << 8 | ASCII
};

// Packs each code into one number in the order given, so that a wrong order or an extra code fails
// the comparison too. Scan 0x1E with ASCII 0x41 becomes 0x1E41.
std::vector<std::uint16_t> words(const std::vector<KeyCode>& codes) {
    std::vector<std::uint16_t> out;
    for (const KeyCode& c : codes) out.push_back(static_cast<std::uint16_t>(c.scan << 8 | c.ascii));
    return out;
}

// The key-down has to go first, as SDL sends it: the translator takes the text's scan code from
// it. Text alone would give "+" as 0x002B instead of 0x0D2B.
std::vector<std::uint16_t> press(KeyTranslator& translator, const Press& p) {
    std::vector<KeyCode> codes = translator.keyDown(p.scancode, p.keycode, p.modifiers);
    if (p.text != nullptr) {
        const std::vector<KeyCode> more = translator.textInput(p.text);
        // Appended rather than put in place of the key-down's codes, so a key reported by both
        // events shows up as two words where the row expects one.
        codes.insert(codes.end(), more.begin(), more.end());
    }
    return words(codes);
}

// Names must stay distinct once everything but letters and digits has become an underscore, since
// they serve as test names.
const Press presses[] = {
    // The program's own keys.
    {"up", SDL_SCANCODE_UP, SDLK_UP, KMOD_NONE, nullptr, {0x4800}},
    {"down", SDL_SCANCODE_DOWN, SDLK_DOWN, KMOD_NONE, nullptr, {0x5000}},
    {"left", SDL_SCANCODE_LEFT, SDLK_LEFT, KMOD_NONE, nullptr, {0x4B00}},
    {"right", SDL_SCANCODE_RIGHT, SDLK_RIGHT, KMOD_NONE, nullptr, {0x4D00}},
    {"enter", SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_NONE, nullptr, {0x1C0D}},
    {"keypad enter", SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, KMOD_NONE, nullptr, {0x1C0D}},
    {"esc", SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, KMOD_NONE, nullptr, {0x011B}},
    {"space with its text", SDL_SCANCODE_SPACE, SDLK_SPACE, KMOD_NONE, " ", {0x3920}},
    {"digit 5 as text", SDL_SCANCODE_5, SDLK_5, KMOD_NONE, "5", {0x0635}},
    {"minus as text", SDL_SCANCODE_MINUS, SDLK_MINUS, KMOD_NONE, "-", {0x0C2D}},
    {"plus is shift and equals on US", SDL_SCANCODE_EQUALS, SDLK_EQUALS, KMOD_LSHIFT, "+", {0x0D2B}},
    {"plus on a German layout", SDL_SCANCODE_RIGHTBRACKET, SDLK_PLUS, KMOD_NONE, "+", {0x1B2B}},
    {"keypad plus", SDL_SCANCODE_KP_PLUS, SDLK_KP_PLUS, KMOD_NUM, "+", {0x4E2B}},
    {"keypad plus without num lock", SDL_SCANCODE_KP_PLUS, SDLK_KP_PLUS, KMOD_NONE, "+", {0x4E2B}},
    {"keypad minus", SDL_SCANCODE_KP_MINUS, SDLK_KP_MINUS, KMOD_NUM, "-", {0x4A2D}},
    {"keypad digit with num lock", SDL_SCANCODE_KP_8, SDLK_KP_8, KMOD_NUM, "8", {0x4838}},
    {"keypad digit without num lock is up", SDL_SCANCODE_KP_8, SDLK_KP_8, KMOD_NONE, nullptr, {0x4800}},
    {"shift turns num lock's digit into left", SDL_SCANCODE_KP_4, SDLK_KP_4, KMOD_NUM | KMOD_LSHIFT, nullptr,
     {0x4B00}},
    {"keypad 5 without num lock gives nothing", SDL_SCANCODE_KP_5, SDLK_KP_5, KMOD_NONE, nullptr, {}},
    {"letter and shifted letter", SDL_SCANCODE_A, SDLK_a, KMOD_RSHIFT, "A", {0x1E41}},
    // F1 and F2 with every modifier, as the traps need.
    {"F1", SDL_SCANCODE_F1, SDLK_F1, KMOD_NONE, nullptr, {0x3B00}},
    {"shift F1", SDL_SCANCODE_F1, SDLK_F1, KMOD_LSHIFT, nullptr, {0x5400}},
    {"ctrl F1", SDL_SCANCODE_F1, SDLK_F1, KMOD_RCTRL, nullptr, {0x5E00}},
    {"alt F1", SDL_SCANCODE_F1, SDLK_F1, KMOD_LALT, nullptr, {0x6800}},
    {"F2", SDL_SCANCODE_F2, SDLK_F2, KMOD_NONE, nullptr, {0x3C00}},
    {"shift F2", SDL_SCANCODE_F2, SDLK_F2, KMOD_RSHIFT, nullptr, {0x5500}},
    {"ctrl F2", SDL_SCANCODE_F2, SDLK_F2, KMOD_LCTRL, nullptr, {0x5F00}},
    {"alt F2", SDL_SCANCODE_F2, SDLK_F2, KMOD_RALT, nullptr, {0x6900}},
    {"alt wins over ctrl and shift", SDL_SCANCODE_F2, SDLK_F2, KMOD_LALT | KMOD_LCTRL | KMOD_LSHIFT, nullptr,
     {0x6900}},
    {"alt F4", SDL_SCANCODE_F4, SDLK_F4, KMOD_LALT, nullptr, {0x6B00}},
    {"alt F6", SDL_SCANCODE_F6, SDLK_F6, KMOD_LALT, nullptr, {0x6D00}},
    {"alt F9", SDL_SCANCODE_F9, SDLK_F9, KMOD_LALT, nullptr, {0x7000}},
    {"F10", SDL_SCANCODE_F10, SDLK_F10, KMOD_NONE, nullptr, {0x4400}},
    {"shift F12", SDL_SCANCODE_F12, SDLK_F12, KMOD_LSHIFT, nullptr, {0x8800}},
    // Modified cursor and editing keys.
    {"ctrl left", SDL_SCANCODE_LEFT, SDLK_LEFT, KMOD_LCTRL, nullptr, {0x7300}},
    {"alt up", SDL_SCANCODE_UP, SDLK_UP, KMOD_LALT, nullptr, {0x9800}},
    {"shift up is up", SDL_SCANCODE_UP, SDLK_UP, KMOD_LSHIFT, nullptr, {0x4800}},
    {"ctrl enter", SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_LCTRL, nullptr, {0x1C0A}},
    {"alt esc", SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, KMOD_LALT, nullptr, {0x0100}},
    {"shift tab", SDL_SCANCODE_TAB, SDLK_TAB, KMOD_LSHIFT, nullptr, {0x0F00}},
    {"backspace", SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, KMOD_NONE, nullptr, {0x0E08}},
    {"ctrl backspace", SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, KMOD_LCTRL, nullptr, {0x0E7F}},
    // Ctrl and Alt with character keys: from the key-down; any text swallowed.
    {"ctrl a", SDL_SCANCODE_A, SDLK_a, KMOD_LCTRL, nullptr, {0x1E01}},
    {"ctrl q on an AZERTY a-key", SDL_SCANCODE_A, SDLK_q, KMOD_LCTRL, nullptr, {0x1E11}},
    {"alt a swallows its text", SDL_SCANCODE_A, SDLK_a, KMOD_LALT, "a", {0x1E00}},
    {"alt 1", SDL_SCANCODE_1, SDLK_1, KMOD_LALT, "1", {0x7800}},
    {"alt equals", SDL_SCANCODE_EQUALS, SDLK_EQUALS, KMOD_LALT, nullptr, {0x8300}},
    {"ctrl plus gives nothing", SDL_SCANCODE_EQUALS, SDLK_EQUALS, KMOD_LCTRL | KMOD_LSHIFT, "+", {}},
    {"ctrl minus", SDL_SCANCODE_MINUS, SDLK_MINUS, KMOD_LCTRL, nullptr, {0x0C1F}},
    {"ctrl keypad plus", SDL_SCANCODE_KP_PLUS, SDLK_KP_PLUS, KMOD_LCTRL | KMOD_NUM, nullptr, {0x9000}},
    {"ctrl space", SDL_SCANCODE_SPACE, SDLK_SPACE, KMOD_LCTRL, nullptr, {0x3920}},
    // AltGr makes characters: they come as text, not as Alt codes.
    {"altgr q makes @ on a German layout", SDL_SCANCODE_Q, SDLK_q, KMOD_RALT | KMOD_MODE, "@", {0x1040}},
    // Text beyond ASCII, and keys that make nothing.
    {"non-ASCII text is dropped", SDL_SCANCODE_SEMICOLON, SDLK_SEMICOLON, KMOD_NONE, "\xC3\xA9", {}},
    {"a modifier key alone", SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, KMOD_LSHIFT, nullptr, {}},
};

// Holds nothing of its own; it only gives each row its own test.
class KeyMapping : public testing::TestWithParam<Press> {};

// A new translator for each row keeps a remembered key or a pending swallow from reaching the next
// one.
TEST_P(KeyMapping, GivesTheBiosCode) {
    KeyTranslator translator;
    EXPECT_EQ(press(translator, GetParam()), GetParam().expected);
}

// The whole array is taken, so a row added to the table becomes a test with no change here.
INSTANTIATE_TEST_SUITE_P(Presses, KeyMapping, testing::ValuesIn(presses),
                         [](const testing::TestParamInfo<Press>& info) {
                             std::string name;
                             for (const char* p = info.param.name; *p; ++p) {
                                 // GoogleTest accepts only letters, digits and underscores in
                                 // these names: "ctrl a" becomes "ctrl_a". The cast matters
                                 // because isalnum is undefined for a negative char.
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             }
                             return name;
                         });

TEST(KeyTranslatorTest, AModifierKeyBetweenKeyDownAndTextKeepsTheScanCode) {
    // A modifier pressed between a key and its text does not lose the key.
    KeyTranslator translator;
    // No code yet: a plain character key waits for its text, which decides the low byte.
    EXPECT_TRUE(translator.keyDown(SDL_SCANCODE_EQUALS, SDLK_EQUALS, KMOD_NONE).empty());
    // Shift must neither give a code nor put its own scan code in place of the remembered 0x0D.
    EXPECT_TRUE(translator.keyDown(SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, KMOD_LSHIFT).empty());
    EXPECT_EQ(words(translator.textInput("+")), std::vector<std::uint16_t>{0x0D2B});
}

// Alt+A is complete at the key-down, so its text must not count as a second press. The plain B
// after it, on the same translator, shows that the swallowing does not outlast that key.
TEST(KeyTranslatorTest, SwallowsOnlyTheTextOfTheKeyThatWasHandled) {
    KeyTranslator translator;
    EXPECT_EQ(words(translator.keyDown(SDL_SCANCODE_A, SDLK_a, KMOD_LALT)), std::vector<std::uint16_t>{0x1E00});
    EXPECT_TRUE(translator.textInput("a").empty());
    EXPECT_TRUE(translator.keyDown(SDL_SCANCODE_B, SDLK_b, KMOD_NONE).empty());
    EXPECT_EQ(words(translator.textInput("b")), std::vector<std::uint16_t>{0x3062});
}

TEST(KeyTranslatorTest, TextWithoutAKeyDownHasNoScanCodeAndEveryCharacterCounts) {
    // An input method may commit several characters at once.
    KeyTranslator translator;
    // With no key to take a scan code from, the high byte is zero. The extra parentheses keep the
    // macro from splitting its arguments at the comma inside the braces.
    EXPECT_EQ(words(translator.textInput("+-")), (std::vector<std::uint16_t>{0x002B, 0x002D}));
}

// No key-up comes between the calls, as when a key is held down; each call must still give its one
// word.
TEST(KeyTranslatorTest, RepeatedKeyDownsAreRepeatedPresses) {
    KeyTranslator translator;
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(words(translator.keyDown(SDL_SCANCODE_RIGHT, SDLK_RIGHT, KMOD_NONE)),
                  std::vector<std::uint16_t>{0x4D00});
    }
}

// There is no keycode here: the choice is made from the physical key and the modifiers alone.
struct HotKeyCase {
    SDL_Scancode scancode;
    std::uint16_t modifiers;
    host::HotKey expected;
};

// Num Lock and Caps Lock still count as plain, or the keys would stop working while a lock is on.
// With Shift or Alt the window leaves them alone, and the translator can give the program its
// code, such as 0x8800 for Shift+F12.
TEST(HotKeys, OnlyPlainF11AndF12AreTakenByTheWindow) {
    const HotKeyCase cases[] = {
        {SDL_SCANCODE_F11, KMOD_NONE, host::HotKey::toggleFullScreen},
        {SDL_SCANCODE_F12, KMOD_NONE, host::HotKey::screenshot},
        {SDL_SCANCODE_F11, KMOD_NUM | KMOD_CAPS, host::HotKey::toggleFullScreen},
        {SDL_SCANCODE_F12, KMOD_LSHIFT, host::HotKey::none},
        {SDL_SCANCODE_F11, KMOD_LALT, host::HotKey::none},
        {SDL_SCANCODE_F1, KMOD_NONE, host::HotKey::none},
        {SDL_SCANCODE_F2, KMOD_NONE, host::HotKey::none},
        {SDL_SCANCODE_ESCAPE, KMOD_NONE, host::HotKey::none},
    };
    for (const HotKeyCase& c : cases) {
        // A failed expectation does not end the loop, so one run reports every wrong row, named by
        // its key.
        EXPECT_EQ(host::hotKeyFor(c.scancode, c.modifiers), c.expected) << SDL_GetScancodeName(c.scancode);
    }
}

}  // namespace
