// The 320 x 200 background: the drum kit on its stage and the editor panel.
#pragma once

#include "canvas.h"

Canvas makePicture();

// The two halves, drawn into the same picture.
void drawStage(Canvas& picture);
void drawKit(Canvas& picture);
void drawPanel(Canvas& picture);
