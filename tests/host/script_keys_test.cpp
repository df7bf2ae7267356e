// Key names as scripts write them, and the BIOS codes they give.
#include <gtest/gtest.h>

#include "host/keys/script_keys.h"

namespace {

using host::keyCodeFor;

// The rows pair each written name with the two codes a program would read for it, and an ascii of
// 0 marks a key that yields no character.
TEST(KeyNames, GiveThePcKeyboardCodes) {
    struct Row {
        const char* name;
        int ascii, scan;
    };
    // Modifiers act on the scan code of function keys but on the ascii of letters. F1 gives 0x3B
    // alone, 0x54 with shift, 0x5E with ctrl and 0x68 with alt, while a, shift+a and ctrl+a keep
    // 0x1E and give 'a', 'A' and 1.
    const Row rows[] = {
        {"esc", 27, 0x01},       {"enter", 13, 0x1C},     {"space", 32, 0x39},     {"tab", 9, 0x0F},
        {"backspace", 8, 0x0E},  {"up", 0, 0x48},         {"down", 0, 0x50},       {"left", 0, 0x4B},
        {"right", 0, 0x4D},      {"home", 0, 0x47},       {"end", 0, 0x4F},        {"pgup", 0, 0x49},
        {"pgdn", 0, 0x51},       {"ins", 0, 0x52},        {"del", 0, 0x53},        {"f1", 0, 0x3B},
        {"f2", 0, 0x3C},         {"f10", 0, 0x44},        {"f11", 0, 0x85},        {"f12", 0, 0x86},
        {"shift+f1", 0, 0x54},   {"ctrl+f1", 0, 0x5E},    {"alt+f1", 0, 0x68},     {"alt+f4", 0, 0x6B},
        {"alt+f6", 0, 0x6D},     {"alt+f9", 0, 0x70},     {"ctrl+f2", 0, 0x5F},    {"shift+f12", 0, 0x88},
        {"ctrl+f12", 0, 0x8A},   {"alt+f12", 0, 0x8C},    {"+", '+', 0x0D},        {"-", '-', 0x0C},
        {"0", '0', 0x0B},        {"1", '1', 0x02},        {"9", '9', 0x0A},        {"a", 'a', 0x1E},
        {"A", 'A', 0x1E},        {"shift+a", 'A', 0x1E},  {"shift+=", '+', 0x0D},  {"ctrl+a", 1, 0x1E},
        {"ctrl+z", 26, 0x2C},    {"alt+x", 0, 0x2D},      {"alt+1", 0, 0x78},      {"alt+0", 0, 0x81},
        {"ctrl+left", 0, 0x73},  {"alt+up", 0, 0x98},     {"shift+tab", 0, 0x0F},  {"ctrl+enter", 10, 0x1C},
        {"ESC", 27, 0x01},       {"Alt+F4", 0, 0x6B},     {"/", '/', 0x35},        {"?", '?', 0x35},
    };
    for (const Row& row : rows) {
        auto key = keyCodeFor(row.name);
        // A fatal check, because the two lines below dereference the result.
        ASSERT_TRUE(key) << row.name;
        EXPECT_EQ(key->ascii, row.ascii) << row.name;
        EXPECT_EQ(key->scan, row.scan) << row.name;
    }
}

TEST(KeyNames, RejectWhatNoKeyGives) {
    // Near misses of accepted names: f0 and f13 lie just outside f1 to f12, f01 adds a leading
    // zero, and ctrl+1 joins a modifier and a key that are each known but give no code together.
    for (const char* name : {"", "f0", "f13", "f01", "escape", "shift+", "meta+a", "ctrl+1", "ab", "é"})
        EXPECT_FALSE(keyCodeFor(name)) << name;
}

}  // namespace
