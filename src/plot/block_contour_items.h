// Block contours: every face a surface item would show painted in the
// contour colour of its zone's value, one value per zone (no interpolation
// inside a zone). The values of a rebuild are taken once per zone as its
// faces enter the list; their extremes lay out the contour levels, whose
// band legend the item writes. The base item shows density, strain rates
// and increments and the fluid modulus; the others stresses, a property, a
// zone extra variable, a chemical concentration and the pore pressure.
#pragma once

#include <cstdint>

#include "base/keyword_table.h"
#include "plot/contour_range.h"
#include "plot/object_values.h"
#include "plot/zone_item.h"

class BlockContourPlotItem : public SurfacePlotItem {
 public:
  enum Quantity : int32_t {
    kDensity = 1,
    kShearStrainRate,
    kShearStrainIncrement,
    kVolumetricStrainRate,
    kVolumetricStrainIncrement,
    kFluidModulus
  };
  static const KeywordTable<uint32_t> kWords;

  explicit BlockContourPlotItem(ViewPort* owner, uint32_t quantity = 0) : BlockContourPlotItem(owner, quantity, 311) {}
  BlockContourPlotItem(ViewPort* owner, uint32_t quantity, int32_t typeId);

  String DisplayName() const override;
  PlotItemBase* NewInstance(ViewPort* owner) const override { return new BlockContourPlotItem(owner, quantity_); }
  bool IsAffectedBy(int32_t changeMask) const override;
  void Draw(int32_t changeMask) override;
  // The zones' values, the faces, and the levels from the values met.
  void BuildFaces() override;
  void DrawFace(const PlotFace& face) override;
  void ComputeAll() override;
  void AddZoneFace(Zone& zone, int face) override;
  void AddZoneCut(Zone& zone) override;
  void AddFaceCut(int side, Zone& zone, int face) override;
  // Inside a zone, the zone's value.
  double SampleValue(const Zone& zone, const Vec3& point) const override;
  int Parse(CommandType& interp) override;
  void List(TextOStream& out) override;
  void Copy(const PlotItemBase& other) override;
  void BuildDialog(GuiDialog& dialog) override;
  int OnDialog(GuiDialog& dialog, const DialogEvent& event) override;
  void DialogChanges(const PlotItemBase& work, std::string& words) const override;
  void Save(SaveStream& stream) const override;
  void Restore(SaveStream& stream) override;

  // The zone's quantity.
  virtual double ZoneValue(const Zone& zone) const;

  int32_t Quantity() const { return quantity_; }
  const ContourRange& Levels() const { return levels_; }
  double FoundMinimum() const { return minimum_; }
  double FoundMaximum() const { return maximum_; }

 protected:
  // The name after "Block Contour of "; empty without one.
  virtual String Title() const;
  virtual String Untitled() const { return "Block Contours..."; }
  virtual bool Affected(int32_t changeMask) const;
  // Items whose zones may have no value store every zone's value (or its
  // no-value mark) here before the faces are built.
  virtual void FillZoneValues() {}
  // The stored value of the zone, or none.
  void SetZoneValue(Zone& zone, bool has, double value);
  double StoredValue(const Zone& zone) const;

  int32_t quantity_;
  double minimum_ = 0.0;
  double maximum_ = 0.0;
  ContourRange levels_;

 private:
  // The value of the zone whose faces are being added, taken once.
  double FaceValue(Zone& zone);
  void SetLastValues(size_t before, double value);

  ObjectValues<double> stored_;
  const Zone* lastZone_ = nullptr;
  double lastValue_ = 0.0;
  bool undefined_ = false;
};

class BlockStressContourPlotItem : public BlockContourPlotItem {
 public:
  // As StressContourPlotItem's: 1 to 6 the components, 7 to 9 the principal values.
  static const KeywordTable<uint32_t> kWords;
  explicit BlockStressContourPlotItem(ViewPort* owner, uint32_t quantity = 0)
      : BlockContourPlotItem(owner, quantity, 312) {}
  PlotItemBase* NewInstance(ViewPort* owner) const override { return new BlockStressContourPlotItem(owner, quantity_); }
  void Legend() override;
  int Parse(CommandType& interp) override;
  void List(TextOStream& out) override;
  void Copy(const PlotItemBase& other) override;
  void Save(SaveStream& stream) const override;
  void Restore(SaveStream& stream) override;
  double ZoneValue(const Zone& zone) const override;

  bool Effective() const { return effective_; }

 protected:
  String Title() const override;
  String Untitled() const override { return "Stress Contours..."; }
  bool Affected(int32_t changeMask) const override;
  // The stresses as they stand after the last step.
  void FillZoneValues() override;

 private:
  bool effective_ = false;
};

class BlockPropertyContourPlotItem : public BlockContourPlotItem {
 public:
  explicit BlockPropertyContourPlotItem(ViewPort* owner, const String& property = String())
      : BlockContourPlotItem(owner, 1, 313), property_(property) {}
  PlotItemBase* NewInstance(ViewPort* owner) const override {
    return new BlockPropertyContourPlotItem(owner, property_);
  }
  void Copy(const PlotItemBase& other) override;
  void Save(SaveStream& stream) const override;
  void Restore(SaveStream& stream) override;
  double ZoneValue(const Zone& zone) const override { return StoredValue(zone); }

  const String& Property() const { return property_; }

 protected:
  String Title() const override { return property_; }
  bool Affected(int32_t changeMask) const override;
  void FillZoneValues() override;

 private:
  String property_;
};

class BlockZextraContourPlotItem : public BlockContourPlotItem {
 public:
  explicit BlockZextraContourPlotItem(ViewPort* owner, uint32_t number = 0)
      : BlockContourPlotItem(owner, number, 315) {}
  PlotItemBase* NewInstance(ViewPort* owner) const override { return new BlockZextraContourPlotItem(owner, quantity_); }
  double ZoneValue(const Zone& zone) const override;

 protected:
  String Title() const override;
  bool Affected(int32_t changeMask) const override;
};

class BlockChemContourPlotItem : public BlockContourPlotItem {
 public:
  explicit BlockChemContourPlotItem(ViewPort* owner, const String& component = String(), int32_t index = 0)
      : BlockContourPlotItem(owner, 1, 321), component_(component), index_(index) {}
  PlotItemBase* NewInstance(ViewPort* owner) const override { return new BlockChemContourPlotItem(owner, component_); }
  void Copy(const PlotItemBase& other) override;
  void Save(SaveStream& stream) const override;
  void Restore(SaveStream& stream) override;
  double ZoneValue(const Zone& zone) const override { return StoredValue(zone); }

  const String& Component() const { return component_; }
  int32_t ComponentIndex() const { return index_; }

 protected:
  String Title() const override { return component_; }
  bool Affected(int32_t changeMask) const override;
  void FillZoneValues() override;

 private:
  String component_;
  int32_t index_;
};

class BlockPorePressureContourPlotItem : public BlockContourPlotItem {
 public:
  explicit BlockPorePressureContourPlotItem(ViewPort* owner, uint32_t = 0) : BlockContourPlotItem(owner, 1, 323) {}
  PlotItemBase* NewInstance(ViewPort* owner) const override { return new BlockPorePressureContourPlotItem(owner); }
  String DisplayName() const override { return "Block Contour of Avg Zone Pore Press"; }
  double ZoneValue(const Zone& zone) const override { return zone.AveragePorePressure(); }

 protected:
  bool Affected(int32_t changeMask) const override;
};

// The mean fluid modulus of a zone's grid-points (those with a fluid block);
// 0 without one.
double ZoneFluidModulus(const Zone& zone);

void InstallBlockContourItems();
