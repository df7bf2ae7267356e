// The drum-kit picture behind everything else.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

extern std::vector<std::uint8_t> pictureBuffer;

void makePictureBuffer();
void showBackground(const std::string& fileName);
void copyToScreen();
