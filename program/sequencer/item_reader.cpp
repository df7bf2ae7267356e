#include "program/sequencer/item_reader.h"

#include <cmath>
#include <cstdlib>

#include "platform/platform.h"

namespace {

constexpr std::int16_t endOfFile = -1;
constexpr std::int16_t lineFeed = 10;
constexpr std::int16_t carriageReturn = 13;
constexpr std::int16_t space = 32;
constexpr std::int16_t comma = 44;

// Set when the last item of that file ran into its end with line feeds in
// it: the sign of lines ended by a line feed alone.
std::int16_t loneLineFeedHandle = -1;

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

const char* const crLfHint = "; lines must end with CR LF";

// No number that the reader takes is this long; a longer item is a file
// that is no song, read no further. A report shows its first characters.
constexpr std::int16_t longestItem = 255;
constexpr std::int16_t shownLength = 32;

std::string shownItem(const std::string& text) {
    if (text.size() <= static_cast<std::size_t>(shownLength)) {
        return text;
    }
    return text.substr(0, static_cast<std::size_t>(shownLength)) + "...";
}

}  // namespace

double decimalValue(const std::string& text) {
    std::size_t end = 0;
    if (end < text.size() && (text[end] == '+' || text[end] == '-')) {
        ++end;
    }
    std::size_t digits = 0;
    while (end < text.size() && isDigit(text[end])) {
        ++end;
        ++digits;
    }
    if (end < text.size() && text[end] == '.') {
        ++end;
        while (end < text.size() && isDigit(text[end])) {
            ++end;
            ++digits;
        }
    }
    if (digits == 0) {
        return 0.0;
    }
    if (end < text.size() && (text[end] == 'E' || text[end] == 'e')) {
        std::size_t exponent = end + 1;
        if (exponent < text.size() && (text[exponent] == '+' || text[exponent] == '-')) {
            ++exponent;
        }
        if (exponent < text.size() && isDigit(text[exponent])) {
            while (exponent < text.size() && isDigit(text[exponent])) {
                ++exponent;
            }
            end = exponent;
        }
    }
    return std::strtod(text.substr(0, end).c_str(), nullptr);
}

void resetItemReading() {
    loneLineFeedHandle = -1;
}

void startItemReading(std::int16_t handle) {
    if (loneLineFeedHandle == handle) {
        loneLineFeedHandle = -1;
    }
}

std::int16_t readTextItem(std::int16_t handle, const std::string& fileName) {
    while (peekTextByte(handle) == space) {
        readTextByte(handle);
    }
    if (peekTextByte(handle) == endOfFile) {
        const bool hint = loneLineFeedHandle == handle;
        fatalError("Input past end of file", fileName + (hint ? crLfHint : ""));
    }
    std::string text;
    bool sawLineFeed = false;
    std::int16_t taken = 0;
    for (;;) {
        const std::int16_t next = peekTextByte(handle);
        if (next == endOfFile || next == comma || next == space || next == carriageReturn) {
            break;
        }
        if (taken == longestItem) {
            fatalError("Line buffer overflow", shownItem(text) + " in " + fileName + (sawLineFeed ? crLfHint : ""));
        }
        ++taken;
        readTextByte(handle);
        if (next == lineFeed) {
            sawLineFeed = true;  // a line feed alone does not end an item
        } else {
            text += static_cast<char>(next);
        }
    }
    loneLineFeedHandle = (sawLineFeed && peekTextByte(handle) == endOfFile) ? handle : -1;
    while (peekTextByte(handle) == space) {
        readTextByte(handle);
    }
    if (peekTextByte(handle) == comma) {
        readTextByte(handle);
    } else if (peekTextByte(handle) == carriageReturn) {
        readTextByte(handle);
        if (peekTextByte(handle) == lineFeed) {
            readTextByte(handle);
        }
    }
    // Halves go to the even neighbour, as the default rounding mode does.
    const double value = std::nearbyint(decimalValue(text));
    if (!(value >= -32768.0 && value <= 32767.0)) {
        fatalError("Overflow", shownItem(text) + " in " + fileName + (sawLineFeed ? crLfHint : ""));
    }
    return static_cast<std::int16_t>(value);
}
