/*
 * Draws the three axes through the item's own DrawModelLine, setting the foreground pen first and
 * changing only the line style for the third axis.
 */
#include "plot/triad.h"

#include "base/color.h"
#include "plot/plot_item.h"

void DrawTriad(PlotItemBase& item, const Vec3& origin, double length, const Vec3& a1, const Vec3& a2, const Vec3& a3) {
  CanvasState& state = item.State();
  state.SetPen(PredefinedLineStyle(0));
  item.SetPen(item.ForegroundIndex(), false);
  // Axis 1: two lines a little to either side of the axis.
  const Vec3 side = a2 * (0.05 * length);
  // With length 10 the two lines run 0.5 to either side of the axis.
  item.DrawModelLine(origin + side, origin + (a1 + a2 * 0.05) * length);
  item.DrawModelLine(origin - side, origin + (a1 - a2 * 0.05) * length);
  item.DrawModelLine(origin, origin + a2 * (0.5 * length));
  state.SetPen(PredefinedLineStyle(1));
  item.DrawModelLine(origin, origin + a3 * length);
  state.SetPen(PredefinedLineStyle(0));
}
