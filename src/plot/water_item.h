// The water table drawn as shaded triangles through the face list of the
// zone items; a water table given as a plane only writes a legend line.
#pragma once

#include "plot/zone_item.h"

class WaterPlotItem : public SurfacePlotItem {
 public:
  explicit WaterPlotItem(ViewPort* owner);

  String DisplayName() const override { return "Water Surfaces"; }
  PlotItemBase* NewInstance(ViewPort* owner) const override { return new WaterPlotItem(owner); }
  void Draw(int32_t changeMask) override;
  // The triangles, each lit from whichever side faces the light.
  void BuildFaces() override;
  // Grid-point numbers are not for the water table.
  int Parse(CommandType& interp) override;
  void List(TextOStream& out) override;
};

void InstallWaterItem();
