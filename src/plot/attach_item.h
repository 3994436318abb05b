// The attach item: every attach tie of the model whose tied grid-point lies
// in the range (and on the sides of the cutting plane the words ask): a
// cross at the tied grid-point in colour 0, its target in colour 1 (a small
// cross at a grid-point, the edge, or the outline of the face), and a line
// from the grid-point to the point it is tied to.
#pragma once

#include "plot/plot_item.h"

class AttachCondition;

class AttachPlotItem : public PlotItemBase {
 public:
  explicit AttachPlotItem(ViewPort* owner);
  String DisplayName() const override { return "Attach"; }
  PlotItemBase* NewInstance(ViewPort* owner) const override { return new AttachPlotItem(owner); }
  bool IsAffectedBy(int32_t changeMask) const override;
  void Draw(int32_t changeMask) override;

  // Whether the tie is drawn: active, with its grid-point in the range and
  // on the sides of the plane the plane words keep.
  bool Shows(const AttachCondition& tie) const;

 private:
  // A cross of half sizes hx, hy (view units) at a model point.
  void Cross(const Vec3& at, double hx, double hy);
};

void InstallAttachItem();
