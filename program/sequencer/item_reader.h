// Numbers read item by item from text files ("default.txt", song files).
#pragma once

#include <cstdint>
#include <string>

// The value of the longest number at the start of `text` (sign, digits,
// fraction, exponent); 0 when it does not begin with one.
double decimalValue(const std::string& text);

// A new run: no file has been read yet.
void resetItemReading();

// A new file on `handle`: forget what earlier items on it showed.
void startItemReading(std::int16_t handle);

// Reads the next item of the text file on `handle` and steps past its
// separator. `fileName` is what a fatal report names. An item of more
// than 255 bytes ends the program ("Line buffer overflow") before it
// reads on; a report shows an item's first 32 characters.
std::int16_t readTextItem(std::int16_t handle, const std::string& fileName);
