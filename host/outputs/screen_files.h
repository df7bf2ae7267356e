// Pictures of the screen: a PNG as it is shown (an 8-bit palette PNG with
// the DAC's colours), and a dump of video memory followed by the DAC.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pc/machine_types.h"

namespace host {

// False with `problem` set when the file cannot be written.
bool writeScreenshot(const std::string& path, const pc::Screen& screen, std::string& problem);
bool writeBytes(const std::string& path, const std::vector<std::uint8_t>& bytes, std::string& problem);

}  // namespace host
