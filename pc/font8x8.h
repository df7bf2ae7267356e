// Our own 8 x 8 font for the printable ASCII characters (32..126): eight
// rows from the top, bit 7 the leftmost pixel. Other codes draw blank.
#pragma once

#include <array>
#include <cstdint>

namespace pc {

const std::array<std::uint8_t, 8>& glyph(std::uint8_t character);

}  // namespace pc
