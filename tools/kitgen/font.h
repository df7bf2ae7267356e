// A small proportional pixel font, 5 rows high, for the panel's labels.
#pragma once

#include <string>

#include "canvas.h"

// Width of the text in pixels, one blank column between letters.
int textWidth(const std::string& text, int scale = 1);
// Draws the text with its top-left corner at (x, y); a `shadow` of -1 means none.
void drawText(Canvas& canvas, int x, int y, const std::string& text, int colour, int shadow = -1, int scale = 1);
