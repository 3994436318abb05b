// The fixity item: at each grid-point in range, a short bar along each
// direction whose velocity is fixed, by FIX or by an applied velocity (in
// the condition's own axes when it has them).
#pragma once

#include "plot/plot_item.h"

class GridPoint;

class FixityPlotItem : public PlotItemBase {
 public:
  explicit FixityPlotItem(ViewPort* owner);
  String DisplayName() const override { return "Fixity Conditions"; }
  PlotItemBase* NewInstance(ViewPort* owner) const override { return new FixityPlotItem(owner); }
  void Draw(int32_t changeMask) override;

  // The fixed directions of a grid-point (bits 1, 2, 4) and the direction of each.
  static uint32_t FixedDirections(const GridPoint& gp, Vec3 directions[3]);
  // A bar of half length L (model units, kept on the screen at any depth)
  // through a model point along a direction.
  void DrawFixityBar(const Vec3& position, const Vec3& direction, double length);
};

void InstallFixityItem();
