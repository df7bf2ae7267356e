// The icon written out: a PNG with its transparency, an SVG that draws the
// same pixels as squares (so it scales without blurring), or the RGBA bytes
// as a C++ list for a program to build in.
#pragma once

#include <string>

#include "icon_frame.h"

// Each throws std::runtime_error naming the file that could not be written.
void writePng(const std::string& path, const RgbaImage& icon);
void writeSvg(const std::string& path, const RgbaImage& icon);
void writeByteList(const std::string& path, const RgbaImage& icon);
