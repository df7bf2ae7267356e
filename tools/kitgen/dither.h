// From a signal in steps of the 8-bit scale to unsigned bytes. Plain
// rounding turns a quiet tail into distortion that follows the signal (a
// decaying sine becomes a falling chirp); triangular dither of two steps'
// width turns it into a steady, faint hiss instead.
#pragma once

#include <cstdint>
#include <vector>

std::vector<std::uint8_t> ditherToBytes(const std::vector<double>& steps, std::uint32_t seed);
