// A coordinate triad: three axes drawn from a model point so that each can
// be told from the others without labels. Axis 1 is a double line of the
// full length, axis 2 a single line of half the length, axis 3 a dashed
// line of the full length; all in the view's foreground colour.
#pragma once

#include "base/matrix.h"

class PlotItemBase;

// Draws the triad of unit axes a1, a2, a3 at the origin with the length L
// (model units) through the item's drawing state; the pen is left solid.
void DrawTriad(PlotItemBase& item, const Vec3& origin, double length, const Vec3& a1, const Vec3& a2, const Vec3& a3);
