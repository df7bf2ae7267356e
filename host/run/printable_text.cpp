/*
 * Copies text for the terminal, keeping printable ASCII and valid UTF-8 sequences and escaping
 * other bytes one at a time. goodSequence gives the length of a sequence, which printable takes as
 * its step, and complain and report write the result to standard error.
 */
#include "host/run/printable_text.h"

#include <cstdio>

namespace host {

namespace {

// The length of the UTF-8 sequence at `at` when it is well formed and not
// a C1 control, else 0.
std::size_t goodSequence(const std::string& text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char first = byte(at);
    std::size_t length = 0;
    char32_t code = 0;
    // 0xC0 and 0xC1 could only begin overlong forms, and 0xF5 up would pass 0x10FFFF.
    if (first >= 0xC2 && first <= 0xDF) {
        length = 2;
        code = first & 0x1F;
    } else if (first >= 0xE0 && first <= 0xEF) {
        length = 3;
        code = first & 0x0F;
    } else if (first >= 0xF0 && first <= 0xF4) {
        length = 4;
        code = first & 0x07;
    } else {
        return 0;
    }
    // Tested before the following bytes are read, so a sequence cut off by the end of the text is
    // refused.
    if (at + length > text.size()) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) return 0;
        code = code << 6 | (byte(at + i) & 0x3F);
    }
    // E0 80 9B would decode to 0x1B, an escape character hidden in three bytes.
    const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
    const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
    const bool c1 = code >= 0x80 && code <= 0x9F;
    if (overlong || surrogate || c1 || code > 0x10FFFF) return 0;
    return length;
}

}  // namespace

std::string printable(const std::string& text) {
    std::string shown;
    shown.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c < 0x7F) {
            shown += text[i++];
            continue;
        }
        if (std::size_t length = c >= 0x80 ? goodSequence(text, i) : 0) {
            shown.append(text, i, length);
            i += length;
            continue;
        }
        // Holds four characters and the closing zero: a line feed becomes \x0A, which keeps a
        // message on one line.
        char escaped[5];
        std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
        shown += escaped;
        ++i;
    }
    return shown;
}

void complain(const std::string& message) {
    std::fprintf(stderr, "ketoba: %s\n", printable(message).c_str());
}

void report(const std::string& text) {
    std::fprintf(stderr, "%s\n", printable(text).c_str());
}

}  // namespace host
