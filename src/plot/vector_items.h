// Vector items: one arrow per sample of a vector field of the model, all
// arrows on one scale, the largest magnitude (found, or the user's maximum)
// drawn `scale` times the view window's width long. The grid-point items
// (velocity, displacement, unbalanced and applied force) sample the
// grid-points in range, the crossings of zone edges with the cutting plane,
// or only the grid-points on the outside seen from the eye; the flow and
// flux items sample zones of the fluid and thermal modes.
#pragma once

#include <cstdint>
#include <vector>

#include "base/matrix.h"
#include "plot/object_values.h"
#include "plot/plot_item.h"

class GridPoint;
class ModelView;
class Zone;

class VectorPlotItem : public PlotItemBase {
 public:
  VectorPlotItem(ViewPort* owner, int32_t typeId, uint32_t colourCount);

  // The samples (when the change asks for them), the scale, the arrows and
  // the legend lines.
  void Draw(int32_t changeMask) override;
  void Copy(const PlotItemBase& other) override;
  void Save(SaveStream& stream) const override;
  void Restore(SaveStream& stream) override;

  // Prepares the samples of the next drawing; the largest magnitude among them.
  virtual double CollectVectors() = 0;
  // Draws every sample through DrawArrow.
  virtual void DrawVectors() = 0;

  // One arrow from a model point along a model vector, at the item's scale.
  void DrawArrow(const Vec3& position, const Vec3& vector);
  // A shaft and a two-barbed head between two view points.
  void DrawArrow2D(const DVect2& tail, const DVect2& head);

  double ScaleFactor() const { return scaleFactor_; }
  double LargestDrawn() const { return largest_; }
  double ArrowScale() const { return arrowScale_; }

 protected:
  // The position of a grid-point as the plane tests and samples take it,
  // under the model's large-strain setting.
  static Vec3 Position(const GridPoint& gp, bool largeStrain);
  // The larger of a largest magnitude and a vector's; a vector of no finite
  // length leaves it as it is and is noted as one left blank.
  double Larger(double largest, const Vec3& vector);

  double scaleFactor_ = 0.0;
  double largest_ = 0.0;
  double arrowScale_ = 0.25;
  // The current sampling or drawing met a vector of no finite length.
  bool undefined_ = false;
};

class GpVectorPlotItem : public VectorPlotItem {
 public:
  // A sample: where the arrow starts, and its vector.
  struct Sample {
    Vec3 position;
    Vec3 vector;
  };

  GpVectorPlotItem(ViewPort* owner, int32_t typeId, int changeBit);

  // With outside only, the outside grid-points are marked first and the
  // legend says so.
  void Draw(int32_t changeMask) override;
  bool IsAffectedBy(int32_t changeMask) const override;
  int Parse(CommandType& interp) override;
  void List(TextOStream& out) override;
  void Copy(const PlotItemBase& other) override;
  void BuildDialog(GuiDialog& dialog) override;
  int OnDialog(GuiDialog& dialog, const DialogEvent& event) override;
  void DialogChanges(const PlotItemBase& work, std::string& words) const override;
  void Save(SaveStream& stream) const override;
  void Restore(SaveStream& stream) override;
  double CollectVectors() override;
  void DrawVectors() override;

  // The vector of a grid-point.
  virtual Vec3 GetVector(const GridPoint& gp) const = 0;

  bool OutsideOnly() const { return outside_; }
  const std::vector<Sample>& Samples() const { return samples_; }
  // Whether the last marking found the grid-point on the outside.
  bool IsOutside(const GridPoint& gp) const { return outsideMarks_.Find(&gp) != nullptr; }

 private:
  // The grid-points of the faces of zones in range that no zone in range
  // covers and that face the eye.
  void MarkOutside(ModelView& view);

  int changeBit_;
  bool outside_ = false;
  std::vector<Sample> samples_;
  ObjectValues<char> outsideMarks_;
};

class VelocityPlotItem : public GpVectorPlotItem {
 public:
  explicit VelocityPlotItem(ViewPort* owner) : GpVectorPlotItem(owner, 22, 28) {}
  String DisplayName() const override { return "Velocity"; }
  PlotItemBase* NewInstance(ViewPort* owner) const override { return new VelocityPlotItem(owner); }
  Vec3 GetVector(const GridPoint& gp) const override;
};

class DisplacementPlotItem : public GpVectorPlotItem {
 public:
  explicit DisplacementPlotItem(ViewPort* owner) : GpVectorPlotItem(owner, 23, 29) {}
  String DisplayName() const override { return "Displacement"; }
  PlotItemBase* NewInstance(ViewPort* owner) const override { return new DisplacementPlotItem(owner); }
  Vec3 GetVector(const GridPoint& gp) const override;
};

class UnbalancedForcePlotItem : public GpVectorPlotItem {
 public:
  explicit UnbalancedForcePlotItem(ViewPort* owner) : GpVectorPlotItem(owner, 24, 30) {}
  String DisplayName() const override { return "FOB"; }
  PlotItemBase* NewInstance(ViewPort* owner) const override { return new UnbalancedForcePlotItem(owner); }
  Vec3 GetVector(const GridPoint& gp) const override;
};

class ApplyForcePlotItem : public GpVectorPlotItem {
 public:
  explicit ApplyForcePlotItem(ViewPort* owner) : GpVectorPlotItem(owner, 37, 26) {}
  String DisplayName() const override { return "FAP"; }
  PlotItemBase* NewInstance(ViewPort* owner) const override { return new ApplyForcePlotItem(owner); }
  Vec3 GetVector(const GridPoint& gp) const override;
};

// The vectors of zones: their centroids, and with the word "plane" the
// mean of their edges' crossings with the cutting plane.
class ZoneVectorPlotItem : public VectorPlotItem {
 public:
  ZoneVectorPlotItem(ViewPort* owner, int32_t typeId);

  bool IsAffectedBy(int32_t changeMask) const override;
  double CollectVectors() override;
  void DrawVectors() override;

  // The vector of a zone.
  virtual Vec3 GetVector(Zone& zone) const = 0;
  // The grid-point mark of the zones without a model of the item's mode.
  virtual uint32_t ModeMark() const = 0;
  // Whether the zone is left out: a null model (mechanical, and none of
  // the item's mode), out of range, a centroid outside the window, or on a
  // side of the plane the words leave out.
  bool Skipped(const Zone& zone, ModelView& view);
};

class FlowVectorPlotItem : public ZoneVectorPlotItem {
 public:
  explicit FlowVectorPlotItem(ViewPort* owner) : ZoneVectorPlotItem(owner, 40) {}
  String DisplayName() const override { return "Flow Vectors"; }
  PlotItemBase* NewInstance(ViewPort* owner) const override { return new FlowVectorPlotItem(owner); }
  // The zone's specific discharge; zero without the fluid mode.
  Vec3 GetVector(Zone& zone) const override;
  uint32_t ModeMark() const override;
};

class FluxVectorPlotItem : public ZoneVectorPlotItem {
 public:
  explicit FluxVectorPlotItem(ViewPort* owner) : ZoneVectorPlotItem(owner, 41) {}
  String DisplayName() const override { return "Flux Vectors"; }
  PlotItemBase* NewInstance(ViewPort* owner) const override { return new FluxVectorPlotItem(owner); }
  // The zone's heat flux; zero without the thermal mode.
  Vec3 GetVector(Zone& zone) const override;
  uint32_t ModeMark() const override;
};

// The unbalanced force of a grid-point as the law of motion sees it: none
// for a tied or slaved grid-point; otherwise its force sums with those of
// the grid-points slaved to it, without the components of fixed or
// velocity-controlled directions (in the condition's axes when it has its own).
Vec3 UnbalancedForce(const GridPoint& gp);

void InstallVectorItems();
