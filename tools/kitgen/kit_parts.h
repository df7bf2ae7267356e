// Shaded pieces of a drum kit, lit from the upper left in front: shells,
// heads, hoops, cymbals, stands. Each takes its ramp from the palette.
#pragma once

#include "canvas.h"

// A vertical drum shell seen slightly from above: the front of a cylinder
// whose top edge is the ellipse (cx, top, rx, ry) and whose bottom edge is
// the same ellipse `depth` pixels lower.
void drawShell(Canvas& c, double cx, double top, double rx, double ry, double depth);
// The same shell in polished metal, as a snare's: it shows the room in
// bands, bright above its middle, dark below.
void drawMetalShell(Canvas& c, double cx, double top, double rx, double ry, double depth);
// The drum head on top of a shell (an ellipse), coated white.
void drawHead(Canvas& c, double cx, double cy, double rx, double ry);
// A chrome hoop: an elliptical ring `thickness` pixels wide at the edge,
// shaded in whole steps (no dither), so a thin ring stays unbroken.
// A bottom hoop shows only its front half; the shell hides the rest.
void drawHoop(Canvas& c, double cx, double cy, double rx, double ry, double thickness, bool frontOnly = false);
// Tension lugs spaced round the front of a shell.
void drawLugs(Canvas& c, double cx, double top, double rx, double ry, double depth, int count);
// A cymbal: a bronze disc tipped towards us by `tilt` (ry / rx) and turned
// by `angle` radians, with lathe grooves, a bell and a streak of light.
void drawCymbal(Canvas& c, double cx, double cy, double rx, double ry, double angle);
// A chrome tube from one point to another, `width` pixels thick.
void drawTube(Canvas& c, double x0, double y0, double x1, double y1, double width);
// Three legs from a collar down to the floor, the front two reaching `left`
// and `right` pixels out.
void drawTripod(Canvas& c, double x, double collarY, double floorY, double left, double right);
// A soft dark pool on the floor under a drum.
void drawFloorShadow(Canvas& c, double cx, double cy, double rx, double ry);
