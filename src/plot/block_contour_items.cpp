/*
 * Paints each zone face of a surface plot in one contour colour taken from a single value of its
 * zone. A rebuild clears the stored values, lets the item refill them, then runs the surface
 * item's own rebuild. The face and cut methods stamp the zone's value on the vertices and widen
 * the running extremes. Only afterwards are the contour levels computed from those extremes, and
 * drawing reads the value back from a vertex to pick the pen. Derived items replace the zone
 * value, and those whose zones may lack one store it beforehand. The last part registers the item
 * types under the command word "bcontour".
 */
#include "plot/block_contour_items.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "base/command.h"
#include "base/savestream.h"
#include "base/stream.h"
#include "cmodels/stensor.h"
#include "model/calc_module.h"
#include "model/grid_point.h"
#include "model/mode_interfaces.h"
#include "model/mode_pointers.h"
#include "model/model.h"
#include "model/zone.h"
#include "plot/quantity_type.h"
#include "view/model_view.h"

namespace {

// The shift and the mask are unsigned so that bit 31 can be tested without signed overflow; bit
// must lie in 0 to 31.
bool HasBit(int32_t mask, int bit) { return (uint32_t(mask) & (1u << bit)) != 0; }

enum class StressWord { kTotal, kEffective };
const KeywordTable<StressWord> kStressWords{{"total", StressWord::kTotal}, {"effective", StressWord::kEffective}};

}  // namespace

// The divisor counts only the grid-points that carry fluid data. With eight points of which two
// hold 1e9 and 2e9, the result is 3e9 / 2 = 1.5e9, not an eighth of the sum.
double ZoneFluidModulus(const Zone& zone) {
  double sum = 0.0;
  int count = 0;
  for (int i = 0, n = zone.GpCount(); i < n; ++i) {
    if (const GpFluidData* f = zone.Gp(i)->fluid.get()) {
      sum += f->fluidModulus;
      ++count;
    }
  }
  return count ? sum / count : 0.0;
}

// ---------------------------------------------------------------------------
// The base item

const KeywordTable<uint32_t> BlockContourPlotItem::kWords{
    {"density", kDensity},          {"ssr", kShearStrainRate},           {"ssi", kShearStrainIncrement},
    {"vsr", kVolumetricStrainRate}, {"vsi", kVolumetricStrainIncrement}, {"fluidmod", kFluidModulus}};

BlockContourPlotItem::BlockContourPlotItem(ViewPort* owner, uint32_t quantity, int32_t typeId)
    : SurfacePlotItem(owner, typeId, 16), quantity_(int32_t(quantity)), levels_(this) {
  // Takes the magfac word out of the keywords the base item offers. DrawFace still passes magfac_
  // to the vertex positions.
  SetKeywordFlags(Flags() & ~uint32_t(kMagfac));
  SetColor(0, colors::kBlue);
  SetColor(1, colors::kGreen);
  SetColor(2, colors::kYellow);
  SetColor(3, colors::kRed);
}

// The range check keeps the default quantity 0, and any number outside the table, from indexing
// it. The empty result makes DisplayName fall back on Untitled.
String BlockContourPlotItem::Title() const {
  static const char* const titles[] = {"",
                                       "Density",
                                       "Shear Strain Rate",
                                       "Shear Strain Increment",
                                       "Volumetric Strain Rate",
                                       "Volumetric Strain Increment",
                                       "Fluid Modulus"};
  return quantity_ >= 1 && quantity_ <= kFluidModulus ? titles[quantity_] : "";
}

// Built on two virtual methods, so a derived item gets its full name by replacing Title or
// Untitled alone. Quantity 2 gives "Block Contour of Shear Strain Rate".
String BlockContourPlotItem::DisplayName() const {
  const String title = Title();
  return title.IsEmpty() ? Untitled() : "Block Contour of " + title;
}

// Forwards to the virtual Affected, which is the one a derived item replaces to name its own
// change bits.
bool BlockContourPlotItem::IsAffectedBy(int32_t changeMask) const { return Affected(changeMask); }

// The bit depends on the quantity: 25 for density and fluid modulus, 28 for the two rates, 29 for
// the two increments. An item without a valid quantity reacts to no change.
bool BlockContourPlotItem::Affected(int32_t mask) const {
  switch (quantity_) {
    case kDensity:
    case kFluidModulus:
      return HasBit(mask, 25);
    case kShearStrainRate:
    case kVolumetricStrainRate:
      return HasBit(mask, 28);
    case kShearStrainIncrement:
    case kVolumetricStrainIncrement:
      return HasBit(mask, 29);
    default:
      return false;
  }
}

// The case labels are this item's enumerators, while the arguments are Zone's, some of which have
// the same name. Keep the Zone:: prefix, as an unqualified name here means the item's quantity
// number. The increments read the zone's plain strain measures, the rates its rate measures.
double BlockContourPlotItem::ZoneValue(const Zone& zone) const {
  switch (quantity_) {
    case kDensity:
      return zone.Density();
    case kShearStrainRate:
      return zone.StrainMeasure(Zone::kShearStrainRate, nullptr);
    case kShearStrainIncrement:
      return zone.StrainMeasure(Zone::kShearStrain, nullptr);
    case kVolumetricStrainRate:
      return zone.StrainMeasure(Zone::kVolumetricStrainRate, nullptr);
    case kVolumetricStrainIncrement:
      return zone.StrainMeasure(Zone::kVolumetricStrain, nullptr);
    case kFluidModulus:
      return ZoneFluidModulus(zone);
    default:
      return 0.0;
  }
}

// The no-value mark is a flag on the zone itself, not in this item, so both branches must write
// it. Without the clearing branch, a mark left by an earlier fill would stay on a zone that now
// has a value.
void BlockContourPlotItem::SetZoneValue(Zone& zone, bool has, double value) {
  if (!has) {
    zone.SetFlags(zone.Flags() | kZoneDrawnMark);
    return;
  }
  zone.SetFlags(zone.Flags() & ~kZoneDrawnMark);
  stored_.At(&zone) = value;
}

// A zone without an entry reads as 0.0, which a caller can't tell from a stored zero; the zone's
// mark is what tells them apart.
double BlockContourPlotItem::StoredValue(const Zone& zone) const {
  const double* v = stored_.Find(&zone);
  return v ? *v : 0.0;
}

// Remembers the last zone, so consecutive faces of one zone cost a single evaluation. A zone met
// again later is evaluated again, which leaves the extremes as they were. A value that isn't
// finite is returned and painted but kept out of the extremes: 3, NaN and 7 give the range 3 to 7
// with undefined_ set.
double BlockContourPlotItem::FaceValue(Zone& zone) {
  if (&zone == lastZone_) return lastValue_;
  lastZone_ = &zone;
  lastValue_ = ZoneValue(zone);
  if (std::isfinite(lastValue_)) {
    minimum_ = std::min(minimum_, lastValue_);
    maximum_ = std::max(maximum_, lastValue_);
  } else {
    undefined_ = true;
  }
  return lastValue_;
}

// Works on the newest record only, so it counts on the preceding base call having added at most
// one face. The count from before that call shows whether there is a new face at all.
void BlockContourPlotItem::SetLastValues(size_t before, double value) {
  if (faces_.Count() <= before) return;
  PlotFace& face = faces_[faces_.Count() - 1];
  for (int i = 0; i < face.VertexCount(); ++i) face.SetValue(i, value);
}

// The order matters: values are stored before the surface item adds faces that read them, and the
// levels come last because they need the final extremes. The extremes start inverted so that the
// first finite value replaces both. Forgetting the last zone stops a value from the previous build
// being reused.
void BlockContourPlotItem::BuildFaces() {
  stored_.Clear();
  FillZoneValues();
  minimum_ = DBL_MAX;
  maximum_ = -DBL_MAX;
  undefined_ = false;
  lastZone_ = nullptr;
  PushStatus("<< Calculating Contour Values >>");
  SurfacePlotItem::BuildFaces();
  PopStatus();
  lastZone_ = nullptr;
  // Still inverted means that no finite value was met, and 0 to 1 then gives the levels a usable
  // range. A single value of 5 leaves 5 to 5, which isn't inverted and passes through unchanged.
  if (minimum_ > maximum_) {
    minimum_ = 0.0;
    maximum_ = 1.0;
  }
  levels_.Compute(minimum_, maximum_, undefined_);
}

// Refreshes the stored values without building faces, so SampleValue can answer for items that
// read them. Extremes and levels stay as the last build left them.
void BlockContourPlotItem::ComputeAll() {
  stored_.Clear();
  FillZoneValues();
}

// Goes straight to ZoneValue rather than FaceValue, so sampling never shifts the extremes or the
// remembered zone. The point is ignored, as the value is constant within a zone.
double BlockContourPlotItem::SampleValue(const Zone& zone, const Vec3&) const { return ZoneValue(zone); }

void BlockContourPlotItem::AddZoneFace(Zone& zone, int face) {
  double nearDepth, farDepth;
  Vec3 normal;
  // A rejected face returns before FaceValue is asked, so a zone with no accepted face doesn't
  // stretch the contour range. The depths and the normal are set by this call and mustn't be read
  // if it fails.
  if (!PrepareZoneFace(zone, face, nearDepth, farDepth, normal)) return;
  ContourFace record(&zone, face, LargeStrain());
  record.nearDepth = nearDepth;
  record.farDepth = farDepth;
  record.light = LightFactor(normal);
  const double v = FaceValue(zone);
  for (int i = 0, n = zone.FaceGpCount(face); i < n; ++i) record.SetValue(i, v);
  faces_.Append(record);
}

// The surface item builds the cut polygon and may add nothing. Comparing the counts finds that
// out, and only a zone that really gave a face contributes its value to the range.
void BlockContourPlotItem::AddZoneCut(Zone& zone) {
  const size_t before = faces_.Count();
  SurfacePlotItem::AddZoneCut(zone);
  if (faces_.Count() > before) SetLastValues(before, FaceValue(zone));
}

void BlockContourPlotItem::AddFaceCut(int side, Zone& zone, int face) {
  const size_t before = faces_.Count();
  SurfacePlotItem::AddFaceCut(side, zone, face);
  if (faces_.Count() > before) SetLastValues(before, FaceValue(zone));
}

void BlockContourPlotItem::Draw(int32_t changeMask) {
  ModelView* view = View();
  if (!view || !view->DrawingWindow()) return;
  SurfacePlotItem::Draw(changeMask);
  levels_.DrawLabels();
}

// One vertex is enough to choose the colour because the add methods wrote the same value to each.
// The count is limited to the size of the points array, and an empty face leaves before its first
// value is read. The closing call names ZonePlotItem directly, passing over the surface item's own
// drawing.
void BlockContourPlotItem::DrawFace(const PlotFace& face) {
  const int n = std::min(face.VertexCount(), int(PlotFace::kMaxVertices));
  if (n <= 0) return;
  SetPen(levels_.ValueColorIndex(face.Value(0), shade_ ? face.light : 1.0), false);
  Vec3 points[PlotFace::kMaxVertices];
  for (int i = 0; i < n; ++i) points[i] = face.Position(i, magfac_);
  Window()->FillPolygon(points, n, &state_);
  ZonePlotItem::DrawFace(face);
}

// A result of 0 means that the word was taken. The contour levels see the word only when the
// surface item has declined it, and their code is then the answer.
int BlockContourPlotItem::Parse(CommandType& interp) {
  const int code = SurfacePlotItem::Parse(interp);
  if (code == 0) return 0;
  return levels_.Parse(interp);
}

void BlockContourPlotItem::List(TextOStream& out) {
  SurfacePlotItem::List(out);
  levels_.List(out);
}

// Any block contour item is accepted as the source, including a derived one. Stored values and
// extremes aren't copied; the next build makes them.
void BlockContourPlotItem::Copy(const PlotItemBase& other) {
  SurfacePlotItem::Copy(other);
  if (auto* o = dynamic_cast<const BlockContourPlotItem*>(&other)) {
    levels_ = o->levels_;
    quantity_ = o->quantity_;
  }
}

// Restore must read in exactly this order. Derived items append their own fields after these, so a
// field added here shifts everything behind it.
void BlockContourPlotItem::Save(SaveStream& s) const {
  SurfacePlotItem::Save(s);
  levels_.Save(s);
  s.WriteI32(quantity_);
}

void BlockContourPlotItem::Restore(SaveStream& s) {
  SurfacePlotItem::Restore(s);
  levels_.Restore(s);
  quantity_ = s.ReadI32();
}

// ---------------------------------------------------------------------------
// Stresses

const KeywordTable<uint32_t> BlockStressContourPlotItem::kWords{
    {"sxx", 1}, {"syy", 2}, {"szz", 3}, {"sxy", 4}, {"sxz", 5}, {"syz", 6}, {"smin", 7}, {"smid", 8}, {"smax", 9}};

String BlockStressContourPlotItem::Title() const {
  static const char* const titles[] = {
      "",           "SXX Stress", "SYY Stress",        "SZZ Stress",          "SXY Stress",
      "SXZ Stress", "SYZ Stress", "Min. Prin. Stress", "Middle Prin. Stress", "Max. Prin. Stress"};
  return quantity_ >= 1 && quantity_ <= 9 ? titles[quantity_] : "";
}

bool BlockStressContourPlotItem::Affected(int32_t mask) const { return HasBit(mask, 27); }

// Stores no values. It uses the hook for its timing: it runs before the faces are added, and so
// before ZoneValue reads the stresses.
void BlockStressContourPlotItem::FillZoneValues() { SettleZoneStresses(); }

// The six components follow the word table, so "sxy", number 4, reads s[3]. Numbers 7 to 9 read
// the principal values, "smid" being p[1], which relies on PrinValues giving them in ascending
// order.
double BlockStressContourPlotItem::ZoneValue(const Zone& zone) const {
  double s[6];
  zone.AverageStress(s, effective_);
  if (quantity_ >= 1 && quantity_ <= 6) return s[quantity_ - 1];
  if (quantity_ >= 7 && quantity_ <= 9) {
    double p[3];
    STensor::PrinValues(s, p);
    return p[quantity_ - 7];
  }
  return 0.0;
}

void BlockStressContourPlotItem::Legend() {
  if (effective_) LegendText("  Effective stresses");
}

// "effective" and a switch; "total" is no word of this item, though it
// keeps its abbreviations.
int BlockStressContourPlotItem::Parse(CommandType& interp) {
  const int code = BlockContourPlotItem::Parse(interp);
  if (code == 0) return 0;
  StressWord word = StressWord::kTotal;
  // Matching advances a copy of the token index. If the word turns out to be "total", the real
  // index hasn't moved and the word is still there for whoever parses next.
  int position = interp.TokenIndex();
  if (const int match = interp.MatchKeyword(kStressWords, word, &position)) return match;
  if (word != StressWord::kEffective) return CommandType::kUnrecognized;
  // The index must move past "effective" before GetBool, which reads the switch from the current
  // token.
  interp.TokenIndex() = position;
  effective_ = interp.GetBool();
  return 0;
}

void BlockStressContourPlotItem::List(TextOStream& out) {
  BlockContourPlotItem::List(out);
  out << " Stress Type : " << (effective_ ? "Effective" : "Normal") << "\n";
}

void BlockStressContourPlotItem::Copy(const PlotItemBase& other) {
  BlockContourPlotItem::Copy(other);
  if (auto* o = dynamic_cast<const BlockStressContourPlotItem*>(&other)) effective_ = o->effective_;
}

void BlockStressContourPlotItem::Save(SaveStream& s) const {
  BlockContourPlotItem::Save(s);
  s.WriteU8(effective_);
}

void BlockStressContourPlotItem::Restore(SaveStream& s) {
  BlockContourPlotItem::Restore(s);
  effective_ = s.ReadU8() != 0;
}

// ---------------------------------------------------------------------------
// Property, extra variable, chemistry, pore pressure

bool BlockPropertyContourPlotItem::Affected(int32_t mask) const { return HasBit(mask, 25); }

// Goes through all the model's zones, not just those with visible faces, and sets or clears each
// one's mark according to whether it has the property.
void BlockPropertyContourPlotItem::FillZoneValues() {
  for (Zone* z : TheModel().Zones()) {
    double v = 0.0;
    const bool has = z->GetProperty(property_.c_str(), &v);
    SetZoneValue(*z, has, v);
  }
}

void BlockPropertyContourPlotItem::Copy(const PlotItemBase& other) {
  BlockContourPlotItem::Copy(other);
  if (auto* o = dynamic_cast<const BlockPropertyContourPlotItem*>(&other)) property_ = o->property_;
}

void BlockPropertyContourPlotItem::Save(SaveStream& s) const {
  BlockContourPlotItem::Save(s);
  SaveString(s, property_);
}

void BlockPropertyContourPlotItem::Restore(SaveStream& s) {
  BlockContourPlotItem::Restore(s);
  RestoreString(s, property_);
}

String BlockZextraContourPlotItem::Title() const { return "Zone Extra " + IntToString(quantity_); }

bool BlockZextraContourPlotItem::Affected(int32_t mask) const { return HasBit(mask, 23) || HasBit(mask, 31); }

// Variable numbers start at 1 and the array at 0, so number 3 reads At(2). Number 0, the default,
// gives 0.
double BlockZextraContourPlotItem::ZoneValue(const Zone& zone) const {
  return quantity_ >= 1 ? zone.Extra().At(uint32_t(quantity_ - 1)).GetFloat() : 0.0;
}

// The constant covers bits 26 to 31; bit 18 is tested on its own.
bool BlockChemContourPlotItem::Affected(int32_t mask) const {
  return HasBit(mask, 18) || (uint32_t(mask) & 0xFC000000u) != 0;
}

// The value is a concentration, moles per volume: 0.2 moles in a volume of 4 give 0.05.
void BlockChemContourPlotItem::FillZoneValues() {
  Model& model = TheModel();
  const ChemCalcModule* chem = model.Modes().chem;
  for (Zone* z : model.Zones()) {
    // A zone without chemistry, or a model without the module, gets volume 0 and so no value. The
    // test below therefore also guards the division and the use of chem.
    const double volume = z->chemistry && chem ? z->Volume() : 0.0;
    if (volume > 0.0)
      SetZoneValue(*z, true, chem->ZoneComponentMoles(*z, index_) / volume);
    else
      SetZoneValue(*z, false, 0.0);
  }
}

// Name and index must travel together: the title shows the name, while FillZoneValues looks up the
// moles by index.
void BlockChemContourPlotItem::Copy(const PlotItemBase& other) {
  BlockContourPlotItem::Copy(other);
  if (auto* o = dynamic_cast<const BlockChemContourPlotItem*>(&other)) {
    component_ = o->component_;
    index_ = o->index_;
  }
}

void BlockChemContourPlotItem::Save(SaveStream& s) const {
  BlockContourPlotItem::Save(s);
  SaveString(s, component_);
  s.WriteI32(index_);
}

void BlockChemContourPlotItem::Restore(SaveStream& s) {
  BlockContourPlotItem::Restore(s);
  RestoreString(s, component_);
  index_ = s.ReadI32();
}

bool BlockPorePressureContourPlotItem::Affected(int32_t mask) const { return HasBit(mask, 26); }

// ---------------------------------------------------------------------------
// The types: "bcontour" and the item's words

namespace {

// No maker function is passed, and NewInstance is overridden instead, because this item is
// constructed from a property name where others take a quantity number.
class BlockPropertyType : public QuantityItemType {
 public:
  BlockPropertyType() : QuantityItemType(313, "bcontour ", "property ", nullptr) {}
  PlotItemBase* NewInstance(ViewPort* owner) const override { return new BlockPropertyContourPlotItem(owner); }

 protected:
  PlotItem* Quantity(CommandType& interp, int& position, ViewPort& view) override {
    int word = 0;
    // A null result means that the word isn't this type's. On a match, position has moved past
    // "property", which is where the name is then read.
    if (interp.MatchKeyword(words_, word, &position) != 0) return nullptr;
    return new BlockPropertyContourPlotItem(&view, ReadPropertyName(interp, position));
  }
};

class BlockZextraType : public QuantityItemType {
 public:
  BlockZextraType() : QuantityItemType(315, "bcontour ", "zextra ", MakeQuantityItem<BlockZextraContourPlotItem>) {}

 protected:
  PlotItem* Quantity(CommandType& interp, int& position, ViewPort& view) override {
    int word = 0;
    if (interp.MatchKeyword(words_, word, &position) != 0) return nullptr;
    return new BlockZextraContourPlotItem(&view, ReadExtraNumber(view, interp, position, true));
  }
};

class BlockChemType : public QuantityItemType {
 public:
  BlockChemType() : QuantityItemType(321, "bcontour ", "chem ", nullptr) {}
  PlotItemBase* NewInstance(ViewPort* owner) const override { return new BlockChemContourPlotItem(owner); }

 protected:
  PlotItem* Quantity(CommandType& interp, int& position, ViewPort& view) override {
    int word = 0;
    // The module is tested before the word, so without chemistry "chem" is declined like any
    // foreign word and ReadComponent is never reached.
    if (!ModelOf(view).Modes().chem || interp.MatchKeyword(words_, word, &position) != 0) return nullptr;
    String name;
    const int32_t index = ReadComponent(view, interp, position, name);
    return new BlockChemContourPlotItem(&view, name, index);
  }
};

}  // namespace

// The types are static locals: built once on the first call, kept until the program ends, and
// untouched by further calls. Each type number must equal the one its item's constructor passes
// on. The second number in a pair is the quantity, so {4188, 3} belongs to "ssi".
void InstallBlockContourItems() {
  static QuantityItemType block(311, "bcontour ", BlockContourPlotItem::kWords, MakeQuantityItem<BlockContourPlotItem>,
                                {{4185, 1}, {4187, 2}, {4188, 3}, {4189, 4}, {4190, 5}, {4640, 6}});
  static QuantityItemType stress(
      312, "bcontour ", BlockStressContourPlotItem::kWords, MakeQuantityItem<BlockStressContourPlotItem>,
      {{4192, 1}, {4193, 2}, {4194, 3}, {4195, 4}, {4196, 5}, {4197, 6}, {4199, 7}, {4200, 8}, {4201, 9}});
  static BlockPropertyType property;
  static BlockZextraType zextra;
  static BlockChemType chem;
  static QuantityItemType porePressure(323, "bcontour ", "ppressure ",
                                       MakeQuantityItem<BlockPorePressureContourPlotItem>);
}

void BlockContourPlotItem::BuildDialog(GuiDialog& d) {
  SurfacePlotItem::BuildDialog(d);
  levels_.BuildDialog(*this, d);
}

// The levels get the event first; the surface item sees only what they leave unhandled.
int BlockContourPlotItem::OnDialog(GuiDialog& d, const DialogEvent& e) {
  if (levels_.OnDialog(d, e)) return 1;
  return SurfacePlotItem::OnDialog(d, e);
}

void BlockContourPlotItem::DialogChanges(const PlotItemBase& work, std::string& words) const {
  SurfacePlotItem::DialogChanges(work, words);
  if (auto* w = dynamic_cast<const BlockContourPlotItem*>(&work)) levels_.DialogChanges(w->levels_, words);
}
