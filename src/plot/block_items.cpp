/*
 * Paints zones by distinct value rather than by range: zones that share a value share one legend
 * entry, with one text and one colour. A rebuild empties the entries and their lookups, and as
 * faces are added each zone is identified and its entry found or made. The entry's number is
 * written to the face's vertices. The entries are then ranked through a separate index list and
 * coloured in that order, and drawing matches the colours to the device and writes the legend.
 * Derived items supply the identity, text and ordering of entries, and the last part registers
 * their types under the command word "block".
 */
#include "plot/block_items.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/app.h"
#include "base/ask.h"
#include "base/command.h"
#include "base/savestream.h"
#include "base/stream.h"
#include "cmodels/constitutive_model.h"
#include "model/calc_module.h"
#include "model/group.h"
#include "model/mode_pointers.h"
#include "model/model.h"
#include "model/model_settings.h"
#include "model/zone.h"
#include "model/zone_models.h"
#include "plot/block_contour_items.h"
#include "plot/property_dialog.h"
#include "plot/quantity_type.h"
#include "view/model_view.h"

namespace {

bool HasBit(int32_t mask, int bit) { return (uint32_t(mask) & (1u << bit)) != 0; }

// Doubles match when equal; a NaN matches a NaN, so that its zone finds the
// entry it made.
bool SameValue(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

// The bits of a value as the index keeps them: equal values (0 and -0, any
// two NaN) give equal bits.
uint64_t ValueBits(double v) {
  // Not a no-op: -0.0 compares equal to 0.0, so the assignment drops its sign. Otherwise the two
  // would be the same to SameValue and yet sit under different index keys.
  if (v == 0.0) v = 0.0;
  // NaN has many bit patterns; folding them into one lets every NaN find the same entry.
  if (std::isnan(v)) return 0x7FF8000000000000ull;
  uint64_t bits;
  // Copying the bytes reads the bit pattern without breaking the aliasing rules, as a pointer cast
  // would.
  std::memcpy(&bits, &v, sizeof bits);
  return bits;
}

// Whether the state name, trailing blanks aside, ends in one of the suffixes.
bool EndsIn(const char* name, const char* shortSuffix, const char* longSuffix) {
  std::string s(name);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  for (const char* suffix : {shortSuffix, longSuffix}) {
    const size_t n = std::strlen(suffix);
    // The length test comes first because the subtraction is unsigned and would wrap for a name
    // shorter than the suffix.
    if (s.size() >= n && s.compare(s.size() - n, n, suffix) == 0) return true;
  }
  return false;
}

const char* OnOff(bool on) { return on ? "On" : "Off"; }

}  // namespace

// ---------------------------------------------------------------------------
// The base item

BlockPlotItem::BlockPlotItem(ViewPort* owner, int32_t typeId) : SurfacePlotItem(owner, typeId, 24) {
  // Takes the magfac word out of the item's keywords and turns on automatic colours.
  SetKeywordFlags((Flags() & ~uint32_t(kMagfac)) | kAutoColors);
}

// The key goes into the upper half, cast through uint32_t so that a negative key doesn't spread
// its sign bits. Small whole numbers stored as doubles differ only in their high bits, and the
// shifts and the multiplication bring those differences down to the low bits.
size_t BlockPlotItem::ProbeHash::operator()(const Probe& p) const {
  uint64_t x = p.bits ^ (uint64_t(uint32_t(p.key)) << 32) ^ std::hash<std::string>()(p.text.str());
  x ^= x >> 33;
  x *= 0xff51afd7ed558ccdULL;
  x ^= x >> 33;
  return size_t(x);
}

String BlockPlotItem::NumberText(double value) { return DoubleToString(value, 0, 0, 1); }

bool BlockPlotItem::SameEntry(const BlockEntry& a, const BlockEntry& b) const {
  if (a.key != b.key) return false;
  const double tolerance = Tolerance();
  if (tolerance > 0.0 && std::fabs(a.value - b.value) <= tolerance) return true;
  return SameValue(a.value, b.value);
}

bool BlockPlotItem::MatchEntry(const BlockEntry& entry, const Zone& zone) const {
  BlockEntry probe;
  Identify(zone, probe);
  return SameEntry(entry, probe);
}

// A number that is not one sorts after every number.
bool BlockPlotItem::EntryGreater(const BlockEntry& a, const BlockEntry& b) const {
  // Two NaN give false, and so does a number against a NaN. This keeps the ordering strict, which
  // stable_sort requires.
  if (std::isnan(a.value)) return !std::isnan(b.value);
  return a.value > b.value;
}

// The text is set here only, so for number items a probe from Identify has no text while a
// finished entry has one. EntryOf depends on that difference when it builds index keys.
void BlockPlotItem::FillEntry(BlockEntry& entry, const Zone& zone) const {
  Identify(zone, entry);
  entry.text = NumberText(entry.value);
}

// Returns the number of the matching entry, or the entry count if there is none, which is also the
// number the next new entry will get.
uint32_t BlockPlotItem::Find(const BlockEntry& probe) const {
  const uint32_t none = uint32_t(entries_.size());
  if (Tolerance() > 0.0 && !std::isnan(probe.value)) {
    // Entries lie further apart than the tolerance: at most one each side.
    const double t = Tolerance();
    // Walks the entries between value - t and value + t and keeps the lowest number, so the oldest
    // entry wins. With t = 0.5 and entries 2.0 and 2.75, a probe of 2.375 searches 1.875 to 2.875,
    // meets both and joins the one made first.
    auto at = byValue_.lower_bound(probe.value - t);
    uint32_t first = none;
    for (; at != byValue_.end() && at->first <= probe.value + t; ++at)
      if (SameEntry(entries_[at->second], probe)) first = std::min(first, at->second);
    return first;
  }
  // Exact lookup, for items without a tolerance and for NaN, which has no place in the ordered
  // map.
  const auto found = index_.find(Probe{ValueBits(probe.value), probe.key, probe.text});
  return found == index_.end() ? none : found->second;
}

// Gives the zone's entry number, making the entry on first sight. Remembering the last zone spares
// the lookup for further faces of the same zone.
uint32_t BlockPlotItem::EntryOf(const Zone& zone) {
  if (&zone == lastZone_) return lastEntry_;
  BlockEntry probe;
  Identify(zone, probe);
  uint32_t n = Find(probe);
  if (n == entries_.size()) {
    BlockEntry entry;
    FillEntry(entry, zone);
    // Checks that FillEntry agrees with Identify. A derived item in which they differ would
    // otherwise label zones with an entry that isn't theirs.
    if (!MatchEntry(entry, zone)) throw KWRExcept("Block Plot Error");
    entries_.push_back(entry);
    // The key is made from the probe, not from the entry, whose text FillEntry may have set for
    // the legend. Find searches with a probe too, so a key holding the legend text would never be
    // found again.
    index_.emplace(Probe{ValueBits(probe.value), probe.key, probe.text}, n);
    // The same NaN test as in Find: a NaN key would break the ordering the map relies on.
    if (Tolerance() > 0.0 && !std::isnan(probe.value)) byValue_.emplace(entry.value, n);
  }
  lastZone_ = &zone;
  lastEntry_ = n;
  return n;
}

// The vertex value is an entry number kept as a double. The negated comparison also rejects NaN,
// and both limits are checked before the cast to an index.
const BlockEntry* BlockPlotItem::FaceEntry(const PlotFace& face) const {
  const double v = face.Value(0);
  if (!(v >= 0.0) || v >= double(entries_.size())) return nullptr;
  return &entries_[size_t(v)];
}

void BlockPlotItem::SetFaceEntry(size_t before, uint32_t entry) {
  if (faces_.Count() <= before) return;
  PlotFace& face = faces_[faces_.Count() - 1];
  // A double holds any 32-bit entry number exactly, so FaceEntry gets back the same number.
  for (int i = 0; i < face.VertexCount(); ++i) face.SetValue(i, double(entry));
}

void BlockPlotItem::AddZoneFace(Zone& zone, int face) {
  double nearDepth, farDepth;
  Vec3 normal;
  if (!PrepareZoneFace(zone, face, nearDepth, farDepth, normal)) return;
  ContourFace record(&zone, face, LargeStrain());
  record.nearDepth = nearDepth;
  record.farDepth = farDepth;
  record.light = LightFactor(normal);
  // Asked for only after the face has been accepted, so a zone with no visible face adds no line
  // to the legend.
  const double entry = double(EntryOf(zone));
  for (int i = 0, n = zone.FaceGpCount(face); i < n; ++i) record.SetValue(i, entry);
  faces_.Append(record);
}

// The surface item may add no polygon for this zone. EntryOf is therefore called only when the
// count has grown, which keeps uncut zones out of the legend.
void BlockPlotItem::AddZoneCut(Zone& zone) {
  const size_t before = faces_.Count();
  SurfacePlotItem::AddZoneCut(zone);
  if (faces_.Count() > before) SetFaceEntry(before, EntryOf(zone));
}

void BlockPlotItem::AddFaceCut(int side, Zone& zone, int face) {
  const size_t before = faces_.Count();
  SurfacePlotItem::AddFaceCut(side, zone, face);
  if (faces_.Count() > before) SetFaceEntry(before, EntryOf(zone));
}

// Everything that refers to entry numbers is reset together, including the remembered zone, whose
// number points into the old list. PrepareBuild must run before the faces are added, as an item's
// Identify may use what it sets up.
void BlockPlotItem::BuildFaces() {
  entries_.clear();
  sorted_.clear();
  index_.clear();
  byValue_.clear();
  lastZone_ = nullptr;
  PrepareBuild();
  SurfacePlotItem::BuildFaces();
  lastZone_ = nullptr;
  // A stable sort: entries that neither sorts after keep the order they
  // were made in, as passes of neighbour swaps would leave them.
  sorted_.resize(entries_.size());
  // The ranking sorts entry numbers and leaves entries_ in place. The faces already hold those
  // numbers, so moving the entries would repaint them with the wrong ones.
  for (uint32_t i = 0; i < sorted_.size(); ++i) sorted_[i] = i;
  // The arguments are swapped on purpose: a goes before b when b is greater, which gives ascending
  // order.
  std::stable_sort(sorted_.begin(), sorted_.end(),
                   [this](uint32_t a, uint32_t b) { return EntryGreater(entries_[b], entries_[a]); });
  // Has to follow the sort, since colours are handed out by place in the legend.
  ColourEntries();
  matched_ = false;
}

void BlockPlotItem::ColourEntries() {
  // An entry whose colour flag is 0 keeps the colour it has. The others take the item's colour for
  // their place, and kept ones still use up a place: the third in the legend gets GetColor(2)
  // whatever the first two did.
  for (uint32_t i = 0; i < sorted_.size(); ++i) {
    BlockEntry& e = entries_[sorted_[i]];
    if (e.color.Flag() != 0) e.color = GetColor(i);
  }
}

// The entries' device colours for this drawing: their grey on monochrome
// output.
void BlockPlotItem::MatchIndices() {
  const bool colour = ColourOutput();
  for (BlockEntry& e : entries_) {
    // Works on a copy, so the entry keeps its real colour, which Draw also hands to the legend
    // box; only the matched index follows the grey.
    Color c = e.color;
    if (!colour) {
      const double grey = std::clamp(c.Gray(), 0.0, 1.0);
      c.SetRed(grey);
      c.SetGreen(grey);
      c.SetBlue(grey);
    }
    e.index = Match(c);
  }
  matched_ = true;
}

void BlockPlotItem::Draw(int32_t changeMask) {
  if (!View() || !Window()) return;
  // The indices hold for one drawing only. They are matched at the first face drawn, after any
  // rebuild the base call may do, and the test below covers a drawing in which no face was
  // painted.
  matched_ = false;
  SurfacePlotItem::Draw(changeMask);
  if (!matched_) MatchIndices();
  for (uint32_t i : sorted_) LegendBox(entries_[i].text, entries_[i].index, entries_[i].color);
}

void BlockPlotItem::DrawFace(const PlotFace& face) {
  if (face.ZoneId() == 0) return;
  const BlockEntry* entry = FaceEntry(face);
  // Each face that belongs to a zone got an entry number when it was added, so a number outside
  // the list means that faces and entries have come apart.
  if (!entry) throw KWRExcept("Block Plot Error");
  if (!matched_) MatchIndices();
  SetPen(entry->index, false);
  // Limited to the size of the points array below.
  const int n = std::min(face.VertexCount(), int(PlotFace::kMaxVertices));
  Vec3 points[PlotFace::kMaxVertices];
  for (int i = 0; i < n; ++i) points[i] = face.Position(i, magfac_);
  Window()->FillPolygon(points, n, &state_);
  ZonePlotItem::DrawFace(face);
}

// ---------------------------------------------------------------------------
// Model

BlockModelPlotItem::BlockModelPlotItem(ViewPort* owner, uint32_t kind)
    : BlockPlotItem(owner, 282), kind_(int32_t(kind)) {
  // An unknown kind becomes mechanical, which also keeps it within the name table of DisplayName.
  if (kind_ < kMechanical || kind_ > kThermal) kind_ = kMechanical;
}

String BlockModelPlotItem::DisplayName() const {
  static const char* const kinds[] = {"", "Mechanical", "Fluid", "Thermal"};
  return String("Block Model: ") + kinds[kind_ >= 1 && kind_ <= 3 ? kind_ : 1];
}

bool BlockModelPlotItem::IsAffectedBy(int32_t mask) const { return HasBit(mask, 31); }

namespace {

// Whatever isn't fluid is treated as thermal, here and in ModeRecord, so callers must deal with
// the mechanical kind first.
ZoneMaterialModels* ModeModels(Model& model, int32_t kind) {
  return kind == BlockModelPlotItem::kFluid ? FluidZoneModels(model) : ThermalZoneModels(model);
}

const ZoneRecord* ModeRecord(const Zone& zone, int32_t kind) {
  return kind == BlockModelPlotItem::kFluid ? zone.fluid.get() : zone.thermal.get();
}

}  // namespace

// The mechanical model's type code (0 without a model); the fluid or
// thermal model's type, -1 for a zone without one.
void BlockModelPlotItem::Identify(const Zone& zone, BlockEntry& probe) const {
  if (kind_ == kMechanical) {
    probe.value = zone.Model() ? double(zone.Model()->Type()) : 0.0;
    return;
  }
  const ZoneMaterialModels* models = ModeModels(TheModel(), kind_);
  // The pointer is tested before the zone's record, and either one missing gives -1, which
  // FillEntry shows as "Undefined".
  probe.value = models && ModeRecord(zone, kind_) ? double(models->ZoneModel(zone)) : -1.0;
}

void BlockModelPlotItem::FillEntry(BlockEntry& entry, const Zone& zone) const {
  Identify(zone, entry);
  // The last branch uses ModeModels without a test: a null pointer there has already made the
  // value -1 and led to "Undefined".
  if (kind_ == kMechanical)
    entry.text = zone.ModelName();
  else if (entry.value < 0)
    entry.text = "Undefined";
  else
    entry.text = ModeModels(TheModel(), kind_)->ZoneModelName(zone);
}

void BlockModelPlotItem::Copy(const PlotItemBase& other) {
  BlockPlotItem::Copy(other);
  if (auto* o = dynamic_cast<const BlockModelPlotItem*>(&other)) kind_ = o->kind_;
}

void BlockModelPlotItem::Save(SaveStream& s) const {
  BlockPlotItem::Save(s);
  s.WriteI32(kind_);
}

// The kind came with program version 144.
void BlockModelPlotItem::Restore(SaveStream& s) {
  BlockPlotItem::Restore(s);
  kind_ = CurrentRestoreVersions().program >= 144 ? s.ReadI32() : int32_t(kMechanical);
  // Unlike the constructor, which falls back on mechanical, a bad kind in a stream is reported as
  // a read failure.
  if (kind_ < kMechanical || kind_ > kThermal) s.ReadFailure();
}

// ---------------------------------------------------------------------------
// Group

bool BlockGroupPlotItem::IsAffectedBy(int32_t mask) const { return HasBit(mask, 24); }

// Numbers the groups from 1 in list order, leaving 0 for zones without one; three groups get 1, 2
// and 3. The legend sorts by these numbers, so it follows the group list. The map is remade at
// each build because it is keyed by group pointers.
void BlockGroupPlotItem::PrepareBuild() {
  places_.clear();
  uint32_t place = 0;
  for (const Group* g : TheModel().Groups()) places_.emplace(g, ++place);
}

// The group's place in the group list; 0 for none.
void BlockGroupPlotItem::Identify(const Zone& zone, BlockEntry& probe) const {
  const Group* g = zone.GetGroup();
  // A group that isn't in the map also gives 0, the same as a zone without a group.
  const auto at = g ? places_.find(g) : places_.end();
  probe.value = at == places_.end() ? 0.0 : double(at->second);
}

// A group's own colour is set here, before ColourEntries runs. Text and colour come from the first
// zone met with this group.
void BlockGroupPlotItem::FillEntry(BlockEntry& entry, const Zone& zone) const {
  Identify(zone, entry);
  entry.text = zone.GroupName();
  if (const Group* g = zone.GetGroup())
    if (const Color* own = g->GetColor()) entry.color = *own;
}

// ---------------------------------------------------------------------------
// Density, property, fluid modulus, extra variable

bool BlockDensityPlotItem::IsAffectedBy(int32_t mask) const { return HasBit(mask, 25); }

bool BlockPropertyPlotItem::IsAffectedBy(int32_t mask) const { return HasBit(mask, 25); }

void BlockPropertyPlotItem::Identify(const Zone& zone, BlockEntry& probe) const {
  double v = 0.0;
  if (zone.GetProperty(property_.c_str(), &v)) {
    probe.value = v;
    probe.key = 0;
  } else {
    // The huge value sorts these zones behind ordinary numbers. The key sets them apart, so a
    // property that really is 1e300 has key 0 and gets its own entry.
    probe.value = 1e300;
    probe.key = 1;
  }
}

void BlockPropertyPlotItem::FillEntry(BlockEntry& entry, const Zone& zone) const {
  Identify(zone, entry);
  entry.text = entry.key == 1 ? String("Not Used") : NumberText(entry.value);
}

void BlockPropertyPlotItem::Copy(const PlotItemBase& other) {
  BlockPlotItem::Copy(other);
  if (auto* o = dynamic_cast<const BlockPropertyPlotItem*>(&other)) property_ = o->property_;
}

void BlockPropertyPlotItem::Save(SaveStream& s) const {
  BlockPlotItem::Save(s);
  SaveString(s, property_);
}

void BlockPropertyPlotItem::Restore(SaveStream& s) {
  BlockPlotItem::Restore(s);
  RestoreString(s, property_);
}

bool BlockFluidModulusPlotItem::IsAffectedBy(int32_t mask) const { return HasBit(mask, 25); }

void BlockFluidModulusPlotItem::Identify(const Zone& zone, BlockEntry& probe) const {
  probe.value = ZoneFluidModulus(zone);
}

String BlockZoneExtraPlotItem::DisplayName() const {
  return number_ == 0 ? String("Block Zone Extra...") : "Block Zone Extra " + IntToString(number_);
}

bool BlockZoneExtraPlotItem::IsAffectedBy(int32_t mask) const { return HasBit(mask, 23) || HasBit(mask, 31); }

double BlockZoneExtraPlotItem::ZoneValue(const Zone& zone) const {
  // The lower limit is tested first because the cast would turn a negative number into a huge one.
  // Number 3 with only two variables gives 0.0.
  if (number_ < 1 || uint32_t(number_) > zone.Extra().Count()) return 0.0;
  return zone.Extra().At(uint32_t(number_ - 1)).GetFloat();
}

void BlockZoneExtraPlotItem::Copy(const PlotItemBase& other) {
  BlockPlotItem::Copy(other);
  if (auto* o = dynamic_cast<const BlockZoneExtraPlotItem*>(&other)) number_ = o->number_;
}

void BlockZoneExtraPlotItem::Save(SaveStream& s) const {
  BlockPlotItem::Save(s);
  s.WriteI32(number_);
}

void BlockZoneExtraPlotItem::Restore(SaveStream& s) {
  BlockPlotItem::Restore(s);
  number_ = s.ReadI32();
}

// ---------------------------------------------------------------------------
// State

bool BlockStatePlotItem::IsAffectedBy(int32_t mask) const {
  // The constant covers bits 24 to 31; bit 16 is tested separately.
  return HasBit(mask, 16) || (uint32_t(mask) & 0xFF000000u) != 0;
}

// Works in two steps: it collects the names of the set state bits that pass the now, past and not
// filters, then joins them all or, if states_ lists names, only those. The bits it used come back
// through the optional pointer and serve as the entry's key.
String BlockStatePlotItem::StateText(const Zone& zone, int32_t* bits) const {
  int count = 0;
  const uint16_t state = zone.GetState(&count, average_);
  // The names of the set bits that pass the filters. The models name their
  // states "-now" and "-past"; the short endings count as well.
  String names[16];
  int taken[16];
  int n = 0;
  // The limit of 16 fits both the arrays and the 16 bits of the state word.
  for (int i = 0; i < count && i < 16; ++i) {
    if (!(state & (1u << i))) continue;
    const String name = zone.GetStateName(i);
    bool pass = true;
    if (past_ && !EndsIn(name.c_str(), "-p", "-past")) pass = false;
    if (now_ && !EndsIn(name.c_str(), "-n", "-now")) pass = false;
    // Inverts the combined result of the filters. "past" with "not" keeps the names without a past
    // ending; "not" alone rejects every name, since without a filter each one passes.
    if (not_) pass = !pass;
    if (!pass) continue;
    names[n] = name;
    taken[n++] = i;
  }
  String text;
  int32_t set = 0;
  // The names were packed together, so the bit comes from taken, not from k. If bits 0 and 3 are
  // set and 0 is filtered out, names[0] belongs to bit 3 and set becomes 8.
  auto take = [&](int k) {
    if (!text.IsEmpty()) text += " ";
    text += names[k];
    set |= int32_t(1u << taken[k]);
  };
  if (states_.IsEmpty()) {
    for (int k = 0; k < n; ++k) take(k);
  } else {
    // Reads from a copy because NextToken uses up the string. The text follows the order of the
    // list, not of the bits, and the test on set stops a name listed twice from being added twice.
    String rest = states_;
    for (String word = rest.NextToken(" "); !word.IsEmpty(); word = rest.NextToken(" "))
      for (int k = 0; k < n; ++k)
        if (names[k] == word && !(set & int32_t(1u << taken[k]))) take(k);
  }
  if (bits) *bits = set;
  return text.IsEmpty() ? String("None") : text;
}

void BlockStatePlotItem::Identify(const Zone& zone, BlockEntry& probe) const {
  probe.text = StateText(zone, &probe.key);
  // The value is the same for all states, so entries differ by key and text alone.
  probe.value = 0.0;
}

// Bits alone aren't enough, because zones with different models can use the same bit for
// differently named states.
bool BlockStatePlotItem::SameEntry(const BlockEntry& a, const BlockEntry& b) const {
  return a.key == b.key && a.text.str() == b.text.str();
}

// The values are all 0 here, so the text decides the order in the legend.
bool BlockStatePlotItem::EntryGreater(const BlockEntry& a, const BlockEntry& b) const {
  return a.text.CompareString(b.text) > 0;
}

void BlockStatePlotItem::FillEntry(BlockEntry& entry, const Zone& zone) const { Identify(zone, entry); }

// The colours are the states' own: the list starts empty, and each entry
// takes the colour remembered for its state bits.
void BlockStatePlotItem::ColourEntries() {
  ClearColors();
  for (size_t i = 0; i < EntryCount(); ++i) {
    BlockEntry& e = SortedEntry(i);
    // The colour is looked up by state bits rather than by place, so a state keeps its colour when
    // others join or leave the legend.
    if (e.color.Flag() != 0) e.color = GetColorByKey(uint32_t(i), e.key);
  }
}

int BlockStatePlotItem::Parse(CommandType& interp) {
  const int code = BlockPlotItem::Parse(interp);
  if (code == 0) return 0;
  int word = 0;
  // Word numbers start at 1: "clear" empties the list of names, which means all states again,
  // "average" turns averaging on and "any" turns it off.
  if (interp.MatchKeyword("clear average any ", word) == 0) {
    if (word == 1) states_ = String();
    if (word == 2) average_ = true;
    if (word == 3) average_ = false;
    return 0;
  }
  if (!interp.HasToken()) return code;
  // Anything else has to be a state name of one of the available models, compared as a whole token
  // without abbreviations. The first match is appended to the list, so names given one after
  // another add up.
  const String typed = interp.Token();
  for (int i = 0; i < ConstitutiveModel::NumberAvailable(); ++i) {
    const ConstitutiveModel* model = ConstitutiveModel::FindByIndex(i);
    const char* const* names = model ? model->States() : nullptr;
    // The list of names ends with a null pointer; a missing model or list skips the loop.
    for (int k = 0; names && names[k]; ++k) {
      if (!(String(names[k]) == typed)) continue;
      if (!states_.IsEmpty()) states_ += " ";
      states_ += names[k];
      // The comparison was made by hand, so the token must be passed by hand too, or it would be
      // parsed again.
      ++interp.TokenIndex();
      return 0;
    }
  }
  return CommandType::kUnrecognized;
}

void BlockStatePlotItem::List(TextOStream& out) {
  BlockPlotItem::List(out);
  out << "      States : " << (states_.IsEmpty() ? std::string("All") : states_.str()) << "\n";
  out << " Averaged State : " << OnOff(average_) << "\n";
}

void BlockStatePlotItem::Copy(const PlotItemBase& other) {
  BlockPlotItem::Copy(other);
  if (auto* o = dynamic_cast<const BlockStatePlotItem*>(&other)) {
    states_ = o->states_;
    average_ = o->average_;
    now_ = o->now_;
    past_ = o->past_;
    not_ = o->not_;
  }
}

void BlockStatePlotItem::Save(SaveStream& s) const {
  BlockPlotItem::Save(s);
  SaveString(s, states_);
  s.WriteU8(average_);
}

// The average flag came with program version 188.
void BlockStatePlotItem::Restore(SaveStream& s) {
  BlockPlotItem::Restore(s);
  RestoreString(s, states_);
  // Older streams have no such byte, and reading one would shift everything after it.
  average_ = CurrentRestoreVersions().program >= 188 ? s.ReadU8() != 0 : false;
}

// ---------------------------------------------------------------------------
// The types: "block" and the item's word

namespace {

// "block model" with an optional kind.
class BlockModelType : public QuantityItemType {
 public:
  BlockModelType()
      : QuantityItemType(282, "block ", "model ", MakeQuantityItem<BlockModelPlotItem>,
                         {{4129, 1}, {4644, 1}, {4645, 2}, {4646, 3}}) {}

 protected:
  PlotItem* Quantity(CommandType& interp, int& position, ViewPort& view) override {
    int word = 0;
    if (interp.MatchKeyword(words_, word, &position) != 0) return nullptr;
    int kind = BlockModelPlotItem::kMechanical;
    // The kind is optional. If no kind word follows, position stays where "model" left it and the
    // item is mechanical.
    if (interp.MatchKeyword("mechanical fluid thermal ", kind, &position) != 0) kind = BlockModelPlotItem::kMechanical;
    return new BlockModelPlotItem(&view, uint32_t(kind));
  }
};

// "block property" and a property of one of the models.
class BlockPropertyType : public QuantityItemType {
 public:
  BlockPropertyType() : QuantityItemType(285, "block ", "property ", nullptr, {{4132, 1}}) {}
  PlotItemBase* NewInstance(ViewPort* owner) const override { return new BlockPropertyPlotItem(owner); }

 protected:
  PlotItem* Quantity(CommandType& interp, int& position, ViewPort& view) override {
    int word = 0;
    if (interp.MatchKeyword(words_, word, &position) != 0) return nullptr;
    const String typed = interp.GetString(&position);
    String name;
    // "property" has already been accepted as this type's word, so a wrong name raises an error
    // instead of returning null, which would mean that the word belongs to some other type.
    if (!MatchPropertyName(typed, &name)) throw QJExcept(typed + " not valid property");
    return new BlockPropertyPlotItem(&view, name);
  }
  PlotItem* FromMenu(uint32_t, ViewPort& view) override {
    String name;
    PropertyDialog dialog(ModelOf(view), name);
    // A dialog that was cancelled or left without a name creates no item.
    if (!dialog.Run() || name.IsEmpty()) return nullptr;
    return new BlockPropertyPlotItem(&view, name);
  }
};

// "block state" with the optional words "now", "past" and "not" in this order.
class BlockStateType : public QuantityItemType {
 public:
  BlockStateType() : QuantityItemType(286, "block ", "state ", nullptr, {{4133, 1}}) {}
  PlotItemBase* NewInstance(ViewPort* owner) const override { return new BlockStatePlotItem(owner); }

 protected:
  PlotItem* Quantity(CommandType& interp, int& position, ViewPort& view) override {
    int word = 0;
    if (interp.MatchKeyword(words_, word, &position) != 0) return nullptr;
    // Each word is tried once, and position moves on only when it matches. After "not now" the
    // first two tries fail, "not" matches, and "now" is left unread.
    const bool now = interp.MatchKeyword("now ", word, &position) == 0;
    const bool past = interp.MatchKeyword("past ", word, &position) == 0;
    const bool invert = interp.MatchKeyword("not ", word, &position) == 0;
    return new BlockStatePlotItem(&view, now, past, invert);
  }
  PlotItem* FromMenu(uint32_t, ViewPort& view) override { return new BlockStatePlotItem(&view); }
};

// Only with the fluid mode configured.
class BlockFluidModulusType : public QuantityItemType {
 public:
  BlockFluidModulusType()
      : QuantityItemType(318, "block ", "fluidmod ", MakeQuantityItem<BlockFluidModulusPlotItem>, {{4638, 1}}) {}

 protected:
  PlotItem* Quantity(CommandType& interp, int& position, ViewPort& view) override {
    // Without the fluid mode, null makes "fluidmod" look like a word that isn't this type's;
    // FromMenu declines in the same way.
    return ModelOf(view).Modes().fluid ? QuantityItemType::Quantity(interp, position, view) : nullptr;
  }
  PlotItem* FromMenu(uint32_t code, ViewPort& view) override {
    return ModelOf(view).Modes().fluid ? QuantityItemType::FromMenu(code, view) : nullptr;
  }
};

// "block zextra" and the variable's number.
class BlockZoneExtraType : public QuantityItemType {
 public:
  BlockZoneExtraType()
      : QuantityItemType(320, "block ", "zextra ", MakeQuantityItem<BlockZoneExtraPlotItem>, {{4667, 1}}) {}

 protected:
  PlotItem* Quantity(CommandType& interp, int& position, ViewPort& view) override {
    int word = 0;
    if (interp.MatchKeyword(words_, word, &position) != 0) return nullptr;
    return new BlockZoneExtraPlotItem(&view, ReadExtraNumber(view, interp, position, true));
  }
  PlotItem* FromMenu(uint32_t, ViewPort& view) override {
    const int32_t count = ModelOf(view).Settings().zoneExtras;
    int32_t n = 1;
    // The count is tested first because without variables the range 1 to count would be empty. A
    // cancelled question also creates no item.
    if (count < 1 || !AskInteger(&n, "Zone Extra Variable", 1, count)) return nullptr;
    return new BlockZoneExtraPlotItem(&view, uint32_t(n));
  }
};

}  // namespace

// Static locals again: built on the first call and kept until the program ends. "group" and
// "region" both lead to the group item.
void InstallBlockItems() {
  static BlockModelType model;
  static QuantityItemType group(283, "block ", "group region ", MakeQuantityItem<BlockGroupPlotItem>, {{4130, 1}});
  static QuantityItemType density(284, "block ", "density ", MakeQuantityItem<BlockDensityPlotItem>, {{4131, 1}});
  static BlockPropertyType property;
  static BlockStateType state;
  static BlockFluidModulusType fluidModulus;
  static BlockZoneExtraType zoneExtra;
}
