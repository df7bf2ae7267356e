// The plain file calls that every output shares.
#pragma once

#include <string>

namespace host {

// Creates or empties `path` for writing; -1 with `problem` set when it
// cannot.
int createOutputFile(const std::string& path, std::string& problem);

// Makes what is written to `descriptor` durable. A device or pipe that has
// nothing to make durable counts as done.
bool syncOutputFile(int descriptor, std::string& problem);

// What errno says, as a short text.
std::string errorText(int error);

}  // namespace host
