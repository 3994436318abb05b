// The pile items: end forces and moments of every pile segment and the
// stress in the piles' coupling springs as diagram bands, and the pile nodes
// whose coupling spring yields now or yielded before.
#pragma once

#include <cstdint>

#include "plotsel/sel_diagram_item.h"

// Adds to the diagram base the choice of one end force or moment; scaling, legend and band shape
// come from SELDiagramPlotItem.
class PileDiagramPlotItem : public SELDiagramPlotItem {
 public:
  PileDiagramPlotItem(ViewPort* owner, int32_t component);
  String DisplayName() const override;
  // Component 1 is only a start value; the new item can get another one through Copy or Restore.
  PlotItemBase* NewInstance(ViewPort* owner) const override { return new PileDiagramPlotItem(owner, 1); }
  void Copy(const PlotItemBase& other) override;
  void Save(SaveStream& stream) const override;
  void Restore(SaveStream& stream) override;
  double FindMaximum() override;
  void DrawAll() override;
  void DrawDistortionLegend() override { SELDistortionLegend(*this); }
  int32_t Component() const { return component_; }

 private:
  // From the menu 1 to 6, for Fx, Fy, Fz, Mx, My and Mz.
  int32_t component_;
};

// Directions of the coupling springs.
enum PileDirection : int32_t { kPileShear = 1, kPileNormal = 2 };

class PileCouplingStressPlotItem : public SELDiagramPlotItem {
 public:
  PileCouplingStressPlotItem(ViewPort* owner, int32_t direction);
  String DisplayName() const override;
  PlotItemBase* NewInstance(ViewPort* owner) const override { return new PileCouplingStressPlotItem(owner, 1); }
  void Copy(const PlotItemBase& other) override;
  void Save(SaveStream& stream) const override;
  void Restore(SaveStream& stream) override;
  double FindMaximum() override;
  void DrawAll() override;
  void DrawDistortionLegend() override { SELDistortionLegend(*this); }
  int32_t Direction() const { return direction_; }

 private:
  // A PileDirection value; it selects the spring stress and, in the constructor, the captions.
  int32_t direction_;
};

// Derives from PlotItemBase directly, since it puts markers on nodes and needs neither bands nor a
// maximum.
class PileCouplingYieldPlotItem : public PlotItemBase {
 public:
  PileCouplingYieldPlotItem(ViewPort* owner, int32_t direction);
  String DisplayName() const override;
  PlotItemBase* NewInstance(ViewPort* owner) const override { return new PileCouplingYieldPlotItem(owner, 1); }
  // Counts each change as its own, whatever the mask says.
  bool IsAffectedBy(int32_t) const override { return true; }
  void Draw(int32_t changeMask) override;
  void Copy(const PlotItemBase& other) override;
  void Save(SaveStream& stream) const override;
  void Restore(SaveStream& stream) override;
  int32_t Direction() const { return direction_; }

 private:
  int32_t direction_;
};

// Until this has run, the three pile item types are not built and cannot turn commands or menu
// choices into items.
void InstallPileItems();
