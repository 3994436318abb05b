// Beam end forces and moments: one component (Fx, Fy, Fz, Mx, My, Mz in
// each element's own axes) drawn as a diagram band along every beam.
#pragma once

#include <cstdint>

#include "plotsel/sel_diagram_item.h"

class BeamDiagramPlotItem : public SELDiagramPlotItem {
 public:
  BeamDiagramPlotItem(ViewPort* owner, int32_t component);

  String DisplayName() const override;
  PlotItemBase* NewInstance(ViewPort* owner) const override { return new BeamDiagramPlotItem(owner, 1); }
  void Copy(const PlotItemBase& other) override;
  void Save(SaveStream& stream) const override;
  void Restore(SaveStream& stream) override;
  double FindMaximum() override;
  void DrawAll() override;
  void DrawDistortionLegend() override { SELDistortionLegend(*this); }

  int32_t Component() const { return component_; }

 private:
  int32_t component_;
};

// "beam Force Fx" ... "beam Moment Mz" for the components 1-6 (prefix "beam"
// or "pile"); "unknown" for any other.
String SELForceName(const char* kind, int32_t component);
// The end force of a two-node element, component 1-6 at end 1 or 2; 0 for
// an element that is not a two-node finite element.
double SELEndForce(const SEL& element, int32_t component, int end);
// "force Fx Fy Fz" or "moment Mx My Mz" after the leading words: the
// component 1-6, or 0 when the words are not there (the position then as
// MatchSELWords leaves it, for the phrase that began at `phraseStart`).
int32_t ReadSELForceComponent(CommandType& interp, int& position, int phraseStart);

void InstallBeamDiagramItem();
