/*
 * Shows the water table in a model view, either as triangles in the inherited face list or, when
 * the table is given as a plane, as one legend line. Draw picks between the two. In the triangle
 * case the base Draw calls BuildFaces, then sorts and paints what it appended.
 */
#include "plot/water_item.h"

#include <algorithm>

#include "base/command.h"
#include "base/stream.h"
#include "generate/water_table.h"
#include "view/model_view.h"

WaterPlotItem::WaterPlotItem(ViewPort* owner) : SurfacePlotItem(owner, 297, 1) { SetKeywordFlags(0); }

void WaterPlotItem::Draw(int32_t changeMask) {
  if (!TheWaterTable(TheModel()).planeForm) {
    SurfacePlotItem::Draw(changeMask);
    return;
  }
  if (!View() || !Window()) return;
  DrawLegend(changeMask);
  LegendText("  Infinite plane", GetColorIndex(0));
}

void WaterPlotItem::BuildFaces() {
  ModelView& view = *View();
  for (const WaterFace& triangle : TheWaterTable(TheModel()).faces) {
    view.PollKey();
    const Vec3 p[3] = {{triangle.a[0], triangle.a[1], triangle.a[2]},
                       {triangle.b[0], triangle.b[1], triangle.b[2]},
                       {triangle.c[0], triangle.c[1], triangle.c[2]}};
    WaterPlotFace face(triangle.a, triangle.b, triangle.c);
    if (!Accept(p, 3, face.nearDepth, face.farDepth)) continue;
    face.light = 1.0;
    if (shade_) {
      Vec3 n = Vec3::Cross(p[1] - p[0], p[2] - p[0]);
      const double length = n.Length();
      // A triangle without area has a zero cross product and keeps that zero normal, which avoids
      // a division by zero.
      if (length > 0) n = n * (1.0 / length);
      face.light = view.LightIntensity(n);
      // A value below 0.5 is replaced by that of the reversed normal; 0.5 itself is kept.
      if (face.light < 0.5) face.light = view.LightIntensity(n * -1.0);
    }
    faces_.Append(face);
  }
}

int WaterPlotItem::Parse(CommandType& interp) {
  // "gp" at least: a single "g" is a colour (green) for every item.
  if (interp.HasToken()) {
    const String word = interp.Token();
    if (word.Length() >= 2 && String("gpnum").ComparePrefix(word.c_str()) == 0) return CommandType::kUnrecognized;
  }
  return SurfacePlotItem::Parse(interp);
}

void WaterPlotItem::List(TextOStream& out) {
  // Goes straight to PlotItemBase, so the shading, sort and grid-point lines of ZonePlotItem::List
  // are left out.
  PlotItemBase::List(out);
  out << "     Outline : " << (outline_ ? "On" : "Off") << "\n";
  out << "  Out. Color : " << outlineColor_.Name().str() << "\n";
}

void InstallWaterItem() { static PlotItemTypeOf<WaterPlotItem> water(297, "water", 4183); }
