/*
 * Prints a report on the machine's own screen in text mode 3, starting on a fresh line, with bytes
 * outside printable ASCII escaped.
 */
#include "host/realtime/report_screen.h"

#include <cstdio>

namespace host {
namespace {

constexpr std::uint8_t lightGrey = 0x07;

std::string inFontGlyphs(const std::string& text) {
    std::string shown;
    for (char ch : text) {
        // A negative char would print as FFFFFFE9 instead of E9. Newlines inside the text are
        // escaped too, as \x0A.
        const auto c = static_cast<unsigned char>(ch);
        if (c >= 32 && c < 127) {
            shown += ch;
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
            shown += escaped;
        }
    }
    return shown;
}

}  // namespace

void leaveReportOnScreen(pc::Machine& pc, const std::string& report) {
    pc::VgaDisplay& display = pc.display;
    if (display.mode != 3) display.setMode(3);
    if (display.cursorColumn != 0) display.printText("\r\n", lightGrey);
    display.printText(inFontGlyphs(report) + "\r\n", lightGrey);
}

}  // namespace host
