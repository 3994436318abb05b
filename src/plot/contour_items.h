// Contours of a grid quantity in filled bands over the faces a surface item
// would show (with the sections and the parts cut by the view's plane).
// GpContourPlotItem contours grid-point quantities; ZoneContourPlotItem
// first carries zone values to the grid-points, by volume-weighted averages
// or by a least-squares fit around each grid-point, and then draws as the
// grid-point item. The stress, property, extra-variable and chemistry items
// stand on them with their own words and values.
//
// Grid-points and zones have no field for these values: a pass keeps them
// in the item's own tables. A zone that has no value for the item (a model
// without the property, a zone without chemistry) carries the zone item's
// drawn mark for the pass: it is neither drawn, nor averaged, nor sampled.
#pragma once

#include <cstdint>

#include "base/keyword_table.h"
#include "plot/contour_range.h"
#include "plot/gradient_fit.h"
#include "plot/object_values.h"
#include "plot/zone_item.h"

class GpContourPlotItem : public SurfacePlotItem {
 public:
  enum Quantity : uint32_t {
    kVelocity = 1,
    kXVelocity,
    kYVelocity,
    kZVelocity,
    kDisplacement,
    kXDisplacement,
    kYDisplacement,
    kZDisplacement,
    kPorePressure,
    kForceRatio,
    kTemperature,
    kSaturation,
    kFluidModulus,
    kBiotModulus
  };
  // The grid-point quantities after "contour", with their codes.
  static const KeywordTable<uint32_t> kWords;

  explicit GpContourPlotItem(ViewPort* owner, uint32_t quantity = 0) : GpContourPlotItem(owner, 287, quantity) {}
  GpContourPlotItem(ViewPort* owner, int32_t typeId, uint32_t quantity);

  String DisplayName() const override;
  PlotItemBase* NewInstance(ViewPort* owner) const override { return new GpContourPlotItem(owner, quantity_); }
  // The thermal or fluid mode's mark for its quantities.
  uint32_t ModeMark() const override;
  bool IsAffectedBy(int32_t changeMask) const override;
  // The faces and their bands, then the band legend.
  void Draw(int32_t changeMask) override;
  // The values at the faces' vertices, the faces, and the levels.
  void BuildFaces() override;
  void DrawFace(const PlotFace& face) override;
  void ComputeAll() override;
  void AddZoneFace(Zone& zone, int face) override;
  void AddZoneCut(Zone& zone) override;
  void AddFaceCut(int side, Zone& zone, int face) override;
  void ComputeZoneGps(Zone& zone) override;
  double GpValue(const GridPoint& gp) const override;
  int Parse(CommandType& interp) override;
  void List(TextOStream& out) override;
  void Copy(const PlotItemBase& other) override;
  void BuildDialog(GuiDialog& dialog) override;
  int OnDialog(GuiDialog& dialog, const DialogEvent& event) override;
  void DialogChanges(const PlotItemBase& work, std::string& words) const override;
  void Save(SaveStream& stream) const override;
  void Restore(SaveStream& stream) override;

  uint32_t Quantity() const { return quantity_; }
  const ContourRange& Levels() const { return levels_; }
  double FoundMinimum() const { return foundMinimum_; }
  double FoundMaximum() const { return foundMaximum_; }

 protected:
  // The quantity's title after "Contour of "; empty without a quantity.
  virtual String Title() const;
  // The name without a quantity.
  virtual const char* Untitled() const { return "Gp Contours..."; }
  // The change bit of the quantity; -1 when nothing changes it.
  virtual int ChangeBit() const;
  // What the face builders need ready: the zone values and their marks.
  virtual void PrepareValues() {}
  // The value at a corner of a zone, computed once per pass.
  virtual double CornerValue(Zone& zone, int slot) { return GpValue(*zone.Gp(slot)); }
  // The value folded into the extremes of the pass.
  void Fold(double v);
  // The values of the face added last (when the list grew from `before`)
  // folded into the extremes.
  void FoldLastFace(size_t before);

  uint32_t quantity_;
  double foundMinimum_ = 0.0;
  double foundMaximum_ = 0.0;
  bool undefined_ = false;
  ContourRange levels_;
};

class ZoneContourPlotItem : public GpContourPlotItem {
 public:
  enum Quantity : uint32_t {
    kDensity = 1,
    kShearStrainRate,
    kShearStrainIncrement,
    kVolumetricStrainRate,
    kVolumetricStrainIncrement
  };
  static const KeywordTable<uint32_t> kWords;

  explicit ZoneContourPlotItem(ViewPort* owner, uint32_t quantity = 0) : ZoneContourPlotItem(owner, 288, quantity) {}
  ZoneContourPlotItem(ViewPort* owner, int32_t typeId, uint32_t quantity);

  PlotItemBase* NewInstance(ViewPort* owner) const override { return new ZoneContourPlotItem(owner, quantity_); }
  void Legend() override;
  void ComputeZoneGps(Zone& zone) override;
  // Average: the sums divided once; gradient: the fitted value; 0 for a
  // grid-point the pass has not reached.
  double GpValue(const GridPoint& gp) const override;
  int Parse(CommandType& interp) override;
  void List(TextOStream& out) override;
  void Copy(const PlotItemBase& other) override;
  void Save(SaveStream& stream) const override;
  void Restore(SaveStream& stream) override;

  // The zone's quantity.
  virtual double ZoneValue(const Zone& zone) const;
  // The zone's value, computed once per pass.
  double CachedZoneValue(const Zone& zone);
  // Whether the zone has a value for the item.
  static bool HasValue(const Zone& zone) { return !(zone.Flags() & kZoneDrawnMark); }

  // The gradient fit around a grid-point, from a zone that holds it: the
  // zones around it (at most `maximum`, but a ring is completed), their
  // values at their centroids, the padding.
  void CollectZones(Zone& start, const GridPoint& gp, int maximum);
  void GatherSamples();
  void PrepareSamples() { gradient_fit::PrepareSamples(samples_, tolerance_); }
  double FitAt(const Vec3& at, bool full, bool* degenerate) const {
    return gradient_fit::FitAt(samples_, at, full, tolerance_, degenerate);
  }
  // The fitted value at a corner: the full basis, or on a degenerate system
  // the linear basis over fewer zones; 0 where no zone with a material
  // model and a value lies around the grid-point.
  double GradientValue(Zone& zone, const GridPoint& gp);

  bool Average() const { return average_; }
  double Tolerance() const { return tolerance_; }
  const gradient_fit::SampleSet& Samples() const { return samples_; }
  int CollectedCount() const { return zoneCount_; }
  const Zone* Collected(int i) const { return zones_[i]; }

 protected:
  const char* Untitled() const override { return "Zone Contours..."; }
  String Title() const override;
  int ChangeBit() const override;
  // Forgets the last pass, fills the zone values and, averaging, sums them
  // at the grid-points.
  void PrepareValues() override;
  // The zones' values and no-value marks: here every zone has a value
  // (computed when asked); items whose zones may lack one set them all.
  virtual void FillZoneValues();
  double CornerValue(Zone& zone, int slot) override;
  // Marks the zone as having no value, or stores its value for the pass.
  void SetZoneValue(Zone& zone, bool has, double value);

 private:
  struct GpEntry {
    double value = 0.0;
    double weight = 0.0;
    bool computed = false;
  };
  // A zone's value, and its centroid once the fit has sampled it.
  struct ZoneEntry {
    double value = 0.0;
    bool placed = false;
    Vec3 centroid;
  };
  bool IsCollected(const Zone* zone) const;

  bool average_ = false;
  double tolerance_ = 1e-7;
  mutable ObjectValues<GpEntry> gpValues_;
  ObjectValues<ZoneEntry> zoneValues_;
  gradient_fit::SampleSet samples_;
  Zone* zones_[gradient_fit::kMaxZones] = {};
  int zoneCount_ = 0;
};

class StressContourPlotItem : public ZoneContourPlotItem {
 public:
  // The stress components by their codes: 1 to 6 the components' places
  // plus one, 7 to 9 the principal values, least first.
  static const KeywordTable<uint32_t> kWords;

  explicit StressContourPlotItem(ViewPort* owner, uint32_t quantity = 0);
  PlotItemBase* NewInstance(ViewPort* owner) const override { return new StressContourPlotItem(owner, quantity_); }
  void Legend() override;
  int Parse(CommandType& interp) override;
  void List(TextOStream& out) override;
  void Copy(const PlotItemBase& other) override;
  void Save(SaveStream& stream) const override;
  void Restore(SaveStream& stream) override;
  double ZoneValue(const Zone& zone) const override;

  bool Effective() const { return effective_; }

 protected:
  const char* Untitled() const override { return "Stress Contours..."; }
  String Title() const override;
  int ChangeBit() const override { return 27; }
  void PrepareValues() override;

 private:
  bool effective_ = false;
};

class PropertyContourPlotItem : public ZoneContourPlotItem {
 public:
  explicit PropertyContourPlotItem(ViewPort* owner, const String& property = String());
  PlotItemBase* NewInstance(ViewPort* owner) const override { return new PropertyContourPlotItem(owner, property_); }
  void Copy(const PlotItemBase& other) override;
  void Save(SaveStream& stream) const override;
  void Restore(SaveStream& stream) override;
  double ZoneValue(const Zone& zone) const override;

  const String& Property() const { return property_; }

 protected:
  const char* Untitled() const override { return "Property Contours..."; }
  String Title() const override { return property_; }
  int ChangeBit() const override { return 25; }
  void FillZoneValues() override;

 private:
  String property_;
};

class GpExtraContourPlotItem : public GpContourPlotItem {
 public:
  explicit GpExtraContourPlotItem(ViewPort* owner, uint32_t number = 0) : GpContourPlotItem(owner, 308, number) {}
  PlotItemBase* NewInstance(ViewPort* owner) const override { return new GpExtraContourPlotItem(owner, quantity_); }
  String DisplayName() const override;
  double GpValue(const GridPoint& gp) const override;

 protected:
  int ChangeBit() const override { return 23; }
};

class ZoneExtraContourPlotItem : public ZoneContourPlotItem {
 public:
  explicit ZoneExtraContourPlotItem(ViewPort* owner, uint32_t number = 0) : ZoneContourPlotItem(owner, 309, number) {}
  PlotItemBase* NewInstance(ViewPort* owner) const override { return new ZoneExtraContourPlotItem(owner, quantity_); }
  String DisplayName() const override;
  double ZoneValue(const Zone& zone) const override;

 protected:
  int ChangeBit() const override { return 23; }
};

class ChemContourPlotItem : public ZoneContourPlotItem {
 public:
  explicit ChemContourPlotItem(ViewPort* owner, const String& component = String(), int32_t index = 0);
  PlotItemBase* NewInstance(ViewPort* owner) const override { return new ChemContourPlotItem(owner, component_); }
  void Copy(const PlotItemBase& other) override;
  void Save(SaveStream& stream) const override;
  void Restore(SaveStream& stream) override;
  double ZoneValue(const Zone& zone) const override;

  const String& Component() const { return component_; }
  int32_t ComponentIndex() const { return index_; }

 protected:
  const char* Untitled() const override { return "Chemistry Contours..."; }
  String Title() const override { return component_; }
  int ChangeBit() const override { return 18; }
  void FillZoneValues() override;

 private:
  String component_;
  int32_t index_;
};

// The local unbalanced-force ratio of a grid-point after a step: the
// unbalanced force of its free directions over its force sum, the
// grid-points slaved to it taken with it; 0 without forces.
double LocalForceRatio(const GridPoint& gp);

void InstallContourItems();
