// Block items: every face a surface item would show, painted in one solid
// colour per distinct value of its zone (the mechanical, fluid or thermal
// model, the group, the density, a property, the plastic state, the fluid
// modulus or a zone extra variable). Each distinct value is an entry with a
// legend text and a colour; the entries are sorted, coloured from the
// item's list (groups keep their own colour, states their remembered one)
// and shown in the legend as boxes.
//
// An entry is found for a zone through an index by the zone's value, which
// answers the first entry in the order they were made that matches it; a
// face keeps the number of its entry, so drawing finds it at once.
#pragma once

#include <cstdint>
#include <map>
#include <unordered_map>
#include <vector>

#include "base/color.h"
#include "plot/zone_item.h"

class Group;

// One distinct value: its legend text, colour, state bits (the state item's
// key; 1 marks the property item's "Not Used"), and the value that orders it.
struct BlockEntry {
  String text;
  Color color = colors::kNone;
  int32_t key = 0;
  double value = 0.0;
  // The colour's device index at the last draw.
  ColorRef index = kNoColor;
};

class BlockPlotItem : public SurfacePlotItem {
 public:
  BlockPlotItem(ViewPort* owner, int32_t typeId);

  // The faces with their entries, then a legend box per entry.
  void Draw(int32_t changeMask) override;
  // The faces and entries, then the entries sorted and coloured.
  void BuildFaces() override;
  // The face in its entry's colour, then its outline.
  void DrawFace(const PlotFace& face) override;
  void AddZoneFace(Zone& zone, int face) override;
  void AddZoneCut(Zone& zone) override;
  void AddFaceCut(int side, Zone& zone, int face) override;

  // Whether the zone has the entry's value.
  bool MatchEntry(const BlockEntry& entry, const Zone& zone) const;
  // Whether entry a sorts after entry b; by default the larger value.
  virtual bool EntryGreater(const BlockEntry& a, const BlockEntry& b) const;
  // The entry's text, value and key (and, where the value has one, its
  // colour) from the zone.
  virtual void FillEntry(BlockEntry& entry, const Zone& zone) const;

  // The entries in legend order.
  size_t EntryCount() const { return sorted_.size(); }
  const BlockEntry& Entry(size_t i) const { return entries_[sorted_[i]]; }
  // The entry of a face of the last build.
  const BlockEntry* FaceEntry(const PlotFace& face) const;

 protected:
  // The value and key that identify the zone's entry (the state item also
  // its text); what MatchEntry compares.
  virtual void Identify(const Zone& zone, BlockEntry& probe) const = 0;
  // Whether two identities match: by default equal values and keys.
  virtual bool SameEntry(const BlockEntry& a, const BlockEntry& b) const;
  // Two values closer than this match; 0 asks for equality.
  virtual double Tolerance() const { return 0.0; }
  // The legend text of a value without one of its own.
  static String NumberText(double value);
  // Colours the sorted entries that have none.
  virtual void ColourEntries();
  // What a build needs before the zones are visited.
  virtual void PrepareBuild() {}
  BlockEntry& SortedEntry(size_t i) { return entries_[sorted_[i]]; }

 private:
  struct Probe {
    uint64_t bits;
    int32_t key;
    String text;
    bool operator==(const Probe& o) const { return bits == o.bits && key == o.key && text.str() == o.text.str(); }
  };
  struct ProbeHash {
    size_t operator()(const Probe& p) const;
  };
  // The entry of the zone (made when none matches), as a number that faces
  // keep; the last zone's answer is kept for its other faces.
  uint32_t EntryOf(const Zone& zone);
  uint32_t Find(const BlockEntry& probe) const;
  void MatchIndices();
  void SetFaceEntry(size_t before, uint32_t entry);

  // In the order they were made; sorted_ holds the legend order.
  std::vector<BlockEntry> entries_;
  std::vector<uint32_t> sorted_;
  std::unordered_map<Probe, uint32_t, ProbeHash> index_;
  // Tolerant matches: the entries by value.
  std::multimap<double, uint32_t> byValue_;
  const Zone* lastZone_ = nullptr;
  uint32_t lastEntry_ = 0;
  bool matched_ = false;
};

class BlockModelPlotItem : public BlockPlotItem {
 public:
  enum Kind : int32_t { kMechanical = 1, kFluid = 2, kThermal = 3 };
  explicit BlockModelPlotItem(ViewPort* owner, uint32_t kind = kMechanical);
  String DisplayName() const override;
  PlotItemBase* NewInstance(ViewPort* owner) const override { return new BlockModelPlotItem(owner, uint32_t(kind_)); }
  bool IsAffectedBy(int32_t changeMask) const override;
  void FillEntry(BlockEntry& entry, const Zone& zone) const override;
  void Copy(const PlotItemBase& other) override;
  void Save(SaveStream& stream) const override;
  void Restore(SaveStream& stream) override;

  int32_t ModelKind() const { return kind_; }

 protected:
  void Identify(const Zone& zone, BlockEntry& probe) const override;

 private:
  int32_t kind_;
};

class BlockGroupPlotItem : public BlockPlotItem {
 public:
  explicit BlockGroupPlotItem(ViewPort* owner, uint32_t = 0) : BlockPlotItem(owner, 283) {}
  String DisplayName() const override { return "Block Group"; }
  PlotItemBase* NewInstance(ViewPort* owner) const override { return new BlockGroupPlotItem(owner); }
  bool IsAffectedBy(int32_t changeMask) const override;
  void FillEntry(BlockEntry& entry, const Zone& zone) const override;

 protected:
  void Identify(const Zone& zone, BlockEntry& probe) const override;
  // The groups in list order: their place is the entries' value.
  void PrepareBuild() override;

 private:
  std::unordered_map<const Group*, uint32_t> places_;
};

class BlockDensityPlotItem : public BlockPlotItem {
 public:
  explicit BlockDensityPlotItem(ViewPort* owner, uint32_t = 0) : BlockPlotItem(owner, 284) {}
  String DisplayName() const override { return "Block Density"; }
  PlotItemBase* NewInstance(ViewPort* owner) const override { return new BlockDensityPlotItem(owner); }
  bool IsAffectedBy(int32_t changeMask) const override;

 protected:
  void Identify(const Zone& zone, BlockEntry& probe) const override { probe.value = zone.Density(); }
};

class BlockPropertyPlotItem : public BlockPlotItem {
 public:
  explicit BlockPropertyPlotItem(ViewPort* owner, const String& property = String())
      : BlockPlotItem(owner, 285), property_(property) {}
  String DisplayName() const override { return "Block Property " + property_; }
  PlotItemBase* NewInstance(ViewPort* owner) const override { return new BlockPropertyPlotItem(owner, property_); }
  bool IsAffectedBy(int32_t changeMask) const override;
  void FillEntry(BlockEntry& entry, const Zone& zone) const override;
  void Copy(const PlotItemBase& other) override;
  void Save(SaveStream& stream) const override;
  void Restore(SaveStream& stream) override;

  const String& Property() const { return property_; }

 protected:
  // A zone whose model lacks the property: value 1e300, key 1 ("Not Used").
  void Identify(const Zone& zone, BlockEntry& probe) const override;

 private:
  String property_;
};

class BlockStatePlotItem : public BlockPlotItem {
 public:
  explicit BlockStatePlotItem(ViewPort* owner, bool now = false, bool past = false, bool invert = false)
      : BlockPlotItem(owner, 286), now_(now), past_(past), not_(invert) {}
  String DisplayName() const override { return "Block State"; }
  PlotItemBase* NewInstance(ViewPort* owner) const override { return new BlockStatePlotItem(owner); }
  bool IsAffectedBy(int32_t changeMask) const override;
  bool UsesColorKeys() const override { return true; }
  bool EntryGreater(const BlockEntry& a, const BlockEntry& b) const override;
  void FillEntry(BlockEntry& entry, const Zone& zone) const override;
  // "clear", "average", "any", or the name of a state of one of the models.
  int Parse(CommandType& interp) override;
  void List(TextOStream& out) override;
  void Copy(const PlotItemBase& other) override;
  void Save(SaveStream& stream) const override;
  void Restore(SaveStream& stream) override;

  const String& States() const { return states_; }
  bool Averaged() const { return average_; }
  bool Now() const { return now_; }
  bool Past() const { return past_; }
  bool Inverted() const { return not_; }
  // The zone's state names that pass the filters, and their bits.
  String StateText(const Zone& zone, int32_t* bits) const;

 protected:
  // The text and the bits of the names taken.
  void Identify(const Zone& zone, BlockEntry& probe) const override;
  bool SameEntry(const BlockEntry& a, const BlockEntry& b) const override;
  // The colour remembered for each entry's state bits.
  void ColourEntries() override;

 private:
  String states_;
  bool average_ = false;
  bool now_;
  bool past_;
  bool not_;
};

class BlockFluidModulusPlotItem : public BlockPlotItem {
 public:
  explicit BlockFluidModulusPlotItem(ViewPort* owner, uint32_t = 0) : BlockPlotItem(owner, 318) {}
  String DisplayName() const override { return "Block Fluid Modulus"; }
  PlotItemBase* NewInstance(ViewPort* owner) const override { return new BlockFluidModulusPlotItem(owner); }
  bool IsAffectedBy(int32_t changeMask) const override;

 protected:
  void Identify(const Zone& zone, BlockEntry& probe) const override;
};

class BlockZoneExtraPlotItem : public BlockPlotItem {
 public:
  explicit BlockZoneExtraPlotItem(ViewPort* owner, uint32_t number = 0)
      : BlockPlotItem(owner, 320), number_(int32_t(number)) {}
  String DisplayName() const override;
  PlotItemBase* NewInstance(ViewPort* owner) const override {
    return new BlockZoneExtraPlotItem(owner, uint32_t(number_));
  }
  bool IsAffectedBy(int32_t changeMask) const override;
  void Copy(const PlotItemBase& other) override;
  void Save(SaveStream& stream) const override;
  void Restore(SaveStream& stream) override;

  // The zone's extra variable.
  double ZoneValue(const Zone& zone) const;
  int32_t Variable() const { return number_; }

 protected:
  void Identify(const Zone& zone, BlockEntry& probe) const override { probe.value = ZoneValue(zone); }
  double Tolerance() const override { return 1e-14; }

 private:
  int32_t number_;
};

void InstallBlockItems();
