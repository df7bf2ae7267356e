// Text from outside (option values, file names, what a kit file holds) on
// its way to the terminal: control bytes are shown escaped so that they
// cannot move the cursor, change colours or retitle the window.
#pragma once

#include <string>

namespace host {

// `text` with every C0 and C1 control character, DEL and every byte that
// is not part of valid UTF-8 written as \xHH; all else as it stands.
std::string printable(const std::string& text);

// Writes "ketoba: " and the printable `message` as one line to standard
// error.
void complain(const std::string& message);

// Writes a report (the program's fatal-error report, a host's) as one
// printable line to standard error.
void report(const std::string& text);

}  // namespace host
