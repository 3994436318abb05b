// The cable items: axial force, axial stress and grout stress drawn as
// diagram bands along every cable element, the nodes where the grout slips
// now or slipped before, and the elements that yield axially now or yielded
// before.
#pragma once

#include <cstdint>

#include "plotsel/sel_diagram_item.h"

class CableSEL;

// The three diagrams differ only in their end values; the type id says which.
class CableDiagramPlotItem : public SELDiagramPlotItem {
 public:
  enum Kind : int32_t { kGroutStress = 61, kForce = 65, kStress = 66 };
  CableDiagramPlotItem(ViewPort* owner, int32_t kind);

  String DisplayName() const override;
  PlotItemBase* NewInstance(ViewPort* owner) const override { return new CableDiagramPlotItem(owner, TypeId()); }
  double FindMaximum() override;
  void DrawAll() override;
  void DrawDistortionLegend() override { SELDistortionLegend(*this); }

  // The values of the item at the element's two ends.
  void EndValues(const CableSEL& cable, double& a, double& b) const;
};

class CableGroutSlipPlotItem : public PlotItemBase {
 public:
  explicit CableGroutSlipPlotItem(ViewPort* owner);
  String DisplayName() const override { return "cable Grout Slip"; }
  PlotItemBase* NewInstance(ViewPort* owner) const override { return new CableGroutSlipPlotItem(owner); }
  bool IsAffectedBy(int32_t) const override { return true; }
  void Draw(int32_t changeMask) override;
};

class CableYieldPlotItem : public PlotItemBase {
 public:
  CableYieldPlotItem(ViewPort* owner, bool tension);
  String DisplayName() const override;
  PlotItemBase* NewInstance(ViewPort* owner) const override { return new CableYieldPlotItem(owner, tension_); }
  bool IsAffectedBy(int32_t) const override { return true; }
  void Draw(int32_t changeMask) override;
  void Copy(const PlotItemBase& other) override;
  void Save(SaveStream& stream) const override;
  void Restore(SaveStream& stream) override;
  bool Tension() const { return tension_; }

 private:
  bool tension_;
};

// A circle of the view's width times the item's scale around the node's
// drawn position, in the colour entry.
void DrawSELNodeMarker(PlotItemBase& item, const SELNd& node, uint32_t colour);

void InstallCableItems();
