// Outside text on its way to the terminal: control bytes escaped, text
// as it stands.
#include <gtest/gtest.h>

#include "host/run/printable_text.h"

namespace {

TEST(Printable, EscapesControlsAndBrokenUtf8AndKeepsTheRest) {
    struct Case {
        std::string text, shown;
    };
    const Case cases[] = {
        {"rock.txt", "rock.txt"},
        {"songs\\rock.txt", "songs\\rock.txt"},
        {"\x1b[2J", "\\x1B[2J"},
        {std::string("a\0b", 3), "a\\x00b"},
        {"tab\there\r\n", "tab\\x09here\\x0D\\x0A"},
        {"\x7f", "\\x7F"},
        {"tr\xc3\xa4um \xe2\x82\xac \xf0\x9f\x8e\xb5", "tr\xc3\xa4um \xe2\x82\xac \xf0\x9f\x8e\xb5"},
        {"\x9b" "31m", "\\x9B31m"},                       // a raw C1 byte
        {"\xc2\x9b" "31m", "\\xC2\\x9B31m"},              // C1 in UTF-8
        {"\xc2\xa0", "\xc2\xa0"},                         // the first code point past C1
        {"\xc3", "\\xC3"},                                // cut short at the end
        {"\xe2\x82", "\\xE2\\x82"},
        {"\xc0\xaf", "\\xC0\\xAF"},                       // overlong
        {"\xe0\x80\xaf", "\\xE0\\x80\\xAF"},
        {"\xed\xa0\x80", "\\xED\\xA0\\x80"},              // a surrogate
        {"\xf4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},     // past U+10FFFF
        {"\x82" "A", "\\x82A"},                           // a CP437 byte
    };
    for (const Case& c : cases) EXPECT_EQ(host::printable(c.text), c.shown) << c.shown;
}

}  // namespace
