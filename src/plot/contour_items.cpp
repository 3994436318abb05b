/*
 * Paints surfaces, cuts and zone faces with colour bands of a value known at the grid-points, and
 * works out that value and its range. A build resets the range, lets PrepareValues fill the value
 * tables, collects the faces with a value at each corner, and last hands the range to the contour
 * levels, which fill the polygons when the faces are drawn. Zone quantities go through two tables,
 * one by zone and one by grid-point, and reach the corners by a volume-weighted average or by a
 * fit through nearby zone centroids. The stress, property, extra variable and chemistry items
 * mainly replace the source of the value. The item types at the end turn command words and menu
 * commands into items.
 */
#include "plot/contour_items.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "base/app.h"
#include "base/ask.h"
#include "base/command.h"
#include "base/savestream.h"
#include "base/stream.h"
#include "cmodels/stensor.h"
#include "model/calc_module.h"
#include "model/geom_vec.h"
#include "model/grid_point.h"
#include "model/model.h"
#include "model/model_settings.h"
#include "model/zone.h"
#include "modes/chem_module.h"
#include "plot/property_dialog.h"
#include "plot/quantity_type.h"
#include "view/model_view.h"

namespace {

// Bit n of a change mask.
bool HasBit(int32_t mask, int bit) { return bit >= 0 && (uint32_t(mask) & (1u << bit)) != 0; }

// Also where the squares of the components pass the range of doubles.
double Magnitude(const double v[3]) { return geom::WideNorm(geom::V(v)); }

// How zone values reach the grid-points.
enum class MethodWord { kAverage, kGradient, kTolerance };
const KeywordTable<MethodWord> kMethodWords{
    {"average", MethodWord::kAverage}, {"gradient", MethodWord::kGradient}, {"tolerance", MethodWord::kTolerance}};

}  // namespace

// Sums over the grid-point and those linked to it, then divides once, so the linked points share
// one ratio. A direction whose flag bit is set is left out of the unbalanced part only: with the x
// bit set, last forces (5, -2, 1) and a force sum of 30 give 3 / 30 = 0.1. A zero sum gives 0.
double LocalForceRatio(const GridPoint& gp) {
  double unbalanced = 0.0, sum = 0.0;
  auto add = [&](const GridPoint& g) {
    for (int i = 0; i < 3; ++i)
      if (!(g.flags & (1u << i))) unbalanced += std::fabs(g.lastForce[i]);
    sum += g.forceSum;
  };
  add(gp);
  for (const GridPoint::LinkedEntry* e = gp.linked; e; e = e->next) add(*e->gp);
  return sum > 0.0 ? unbalanced / sum : 0.0;
}

// ---------------------------------------------------------------------------
// The grid-point contour

const KeywordTable<uint32_t> GpContourPlotItem::kWords{
    {"velocity", kVelocity},           {"xvelocity", kXVelocity},
    {"yvelocity", kYVelocity},         {"zvelocity", kZVelocity},
    {"displacement", kDisplacement},   {"xdisplacement", kXDisplacement},
    {"ydisplacement", kYDisplacement}, {"zdisplacement", kZDisplacement},
    {"ppressure", kPorePressure},      {"fob", kForceRatio},
    {"temperature", kTemperature},     {"saturation", kSaturation},
    {"fluidmod", kFluidModulus},       {"biotmod", kBiotModulus}};

GpContourPlotItem::GpContourPlotItem(ViewPort* owner, int32_t typeId, uint32_t quantity)
    : SurfacePlotItem(owner, typeId, 16), quantity_(quantity), levels_(this) {
  outline_ = false;
  shade_ = false;
  SetColor(0, colors::kBlue);
  SetColor(1, colors::kGreen);
  SetColor(2, colors::kYellow);
  SetColor(3, colors::kRed);
}

String GpContourPlotItem::Title() const {
  static const char* const titles[] = {"",
                                       "Velocity Mag.",
                                       "X-Velocity",
                                       "Y-Velocity",
                                       "Z-Velocity",
                                       "Displacement Mag.",
                                       "X-Displacement",
                                       "Y-Displacement",
                                       "Z-Displacement",
                                       "Pore Pressure",
                                       "Local Force Ratio",
                                       "Temperature",
                                       "Saturation",
                                       "Fluid modulus",
                                       "Biot modulus"};
  // Restore takes the number from the stream as it is, so the bound is tested before the table is
  // read. Number 0 gives the empty title, which DisplayName shows as untitled.
  return quantity_ <= kBiotModulus ? titles[quantity_] : "";
}

int GpContourPlotItem::ChangeBit() const {
  if (quantity_ >= kVelocity && quantity_ <= kZVelocity) return 28;
  if (quantity_ >= kDisplacement && quantity_ <= kZDisplacement) return 29;
  switch (quantity_) {
    case kPorePressure:
      return 26;
    case kForceRatio:
      return 30;
    case kTemperature:
      return 17;
    default:
      // No bit of the mask stands for these quantities. HasBit answers false for -1, so
      // IsAffectedBy does too.
      return -1;
  }
}

String GpContourPlotItem::DisplayName() const {
  const String title = Title();
  return title.IsEmpty() ? String(Untitled()) : "Contour of " + title;
}

uint32_t GpContourPlotItem::ModeMark() const {
  // The quantity codes of the grid-point contour only: the items built on
  // it number their own quantities.
  if (TypeId() != 287) return 0;
  switch (quantity_) {
    case kTemperature:
      return NodeBase::kNoThermalZone;
    case kPorePressure:
    case kSaturation:
    case kFluidModulus:
    case kBiotModulus:
      return NodeBase::kNoFluidZone;
    default:
      return 0;
  }
}

bool GpContourPlotItem::IsAffectedBy(int32_t changeMask) const { return HasBit(changeMask, ChangeBit()); }

double GpContourPlotItem::GpValue(const GridPoint& gp) const {
  switch (quantity_) {
    case kVelocity:
      return Magnitude(gp.velocity);
    case kXVelocity:
    case kYVelocity:
    case kZVelocity:
      // Needs the x, y and z codes to follow one another: kZVelocity - kXVelocity is 2, the z
      // component. The displacements below rely on the same order.
      return gp.velocity[quantity_ - kXVelocity];
    case kDisplacement:
      return Magnitude(gp.displacement);
    case kXDisplacement:
    case kYDisplacement:
    case kZDisplacement:
      return gp.displacement[quantity_ - kXDisplacement];
    case kPorePressure:
      return gp.porePressure;
    case kForceRatio:
      return LocalForceRatio(gp);
    case kTemperature:
      // A grid-point without thermal data counts as 0 here; one without fluid data counts as 1 for
      // the three fluid quantities below.
      return gp.thermal ? gp.thermal->temperature : 0.0;
    case kSaturation:
      return gp.fluid ? gp.fluid->saturation : 1.0;
    case kFluidModulus:
      return gp.fluid ? gp.fluid->fluidModulus : 1.0;
    case kBiotModulus:
      return gp.fluid ? gp.fluid->modulus : 1.0;
    default:
      return 0.0;
  }
}

// A value that is not finite is only noted for the levels. Taken into the range, an infinity would
// stretch it without end and leave the finite values no usable bands.
void GpContourPlotItem::Fold(double v) {
  if (!std::isfinite(v)) {
    undefined_ = true;
    return;
  }
  foundMinimum_ = std::min(foundMinimum_, v);
  foundMaximum_ = std::max(foundMaximum_, v);
}

// The count from before the call tells whether the base class added a face at all; a cut may miss
// the zone. Just the last face is read, so the range is complete only while a call adds no more
// than one.
void GpContourPlotItem::FoldLastFace(size_t before) {
  if (faces_.Count() <= before) return;
  const PlotFace& face = faces_[faces_.Count() - 1];
  for (int i = 0; i < face.VertexCount(); ++i) Fold(face.Value(i));
}

void GpContourPlotItem::Draw(int32_t changeMask) {
  ModelView* view = View();
  if (!view || !view->DrawingWindow()) return;
  SurfacePlotItem::Draw(changeMask);
  // The labels come after the base class has drawn, since they belong on top of the filled faces.
  levels_.DrawLabels();
}

void GpContourPlotItem::BuildFaces() {
  // The limits start the wrong way round, so the first finite value sets both. If they are still
  // crossed after the build, no finite value was met.
  foundMinimum_ = DBL_MAX;
  foundMaximum_ = -DBL_MAX;
  undefined_ = false;
  PushStatus("<< Calculating Contour Values >>");
  // Must come before the faces are built: the corner values are read from the tables it clears and
  // fills.
  PrepareValues();
  SurfacePlotItem::BuildFaces();
  PopStatus();
  // Nothing seen (no face, or no value a number): a unit range.
  if (foundMinimum_ > foundMaximum_) {
    foundMinimum_ = 0.0;
    foundMaximum_ = 1.0;
  }
  // The levels can be set only now, when each face has added its values to the range.
  levels_.Compute(foundMinimum_, foundMaximum_, undefined_);
}

void GpContourPlotItem::ComputeAll() {
  // The same preparation as in BuildFaces, because this path also reads the tables but does not go
  // through a build.
  PrepareValues();
  SurfacePlotItem::ComputeAll();
}

void GpContourPlotItem::ComputeZoneGps(Zone& zone) {
  // The results are dropped on purpose. For a zone quantity the call leaves the finished value in
  // the grid-point table, where GpValue finds it later.
  for (int i = 0, n = zone.GpCount(); i < n; ++i) CornerValue(zone, i);
}

void GpContourPlotItem::AddZoneFace(Zone& zone, int face) {
  double nearDepth, farDepth;
  Vec3 normal;
  if (!PrepareZoneFace(zone, face, nearDepth, farDepth, normal)) return;
  ContourFace record(&zone, face, LargeStrain());
  record.nearDepth = nearDepth;
  record.farDepth = farDepth;
  record.light = LightFactor(normal);
  for (int i = 0, n = zone.FaceGpCount(face); i < n; ++i) {
    // The table turns a corner of the face into a slot of the zone, which differs by zone type.
    // The face record keeps the face's own corner order.
    const double v = CornerValue(zone, zone_tables::kFaceGp[zone.Type()][face][i]);
    record.SetValue(i, v);
    Fold(v);
  }
  faces_.Append(record);
}

void GpContourPlotItem::AddZoneCut(Zone& zone) {
  // Done for its effect on the table. In gradient mode GpValue cannot run a fit and answers 0 for
  // a grid-point without an entry, so the corners must have their values before the cut is made.
  for (int i = 0; i < kZoneSlots; ++i) CornerValue(zone, i);
  const size_t before = faces_.Count();
  SurfacePlotItem::AddZoneCut(zone);
  FoldLastFace(before);
}

void GpContourPlotItem::AddFaceCut(int side, Zone& zone, int face) {
  // As for a zone cut, but only the corners of this face are needed.
  for (int i = 0, n = zone.FaceGpCount(face); i < n; ++i) CornerValue(zone, zone_tables::kFaceGp[zone.Type()][face][i]);
  const size_t before = faces_.Count();
  SurfacePlotItem::AddFaceCut(side, zone, face);
  FoldLastFace(before);
}

void GpContourPlotItem::DrawFace(const PlotFace& face) {
  // The arrays below have a fixed size, so the vertex count is held to it.
  const int n = std::min(face.VertexCount(), int(PlotFace::kMaxVertices));
  Vec3 points[PlotFace::kMaxVertices];
  double values[PlotFace::kMaxVertices];
  for (int i = 0; i < n; ++i) {
    points[i] = face.Position(i, magfac_);
    values[i] = face.Value(i);
  }
  // Without shading the factor is 1, which leaves the band colours as they are. The light was
  // worked out when the face was built.
  levels_.FillPolygon(points, values, uint32_t(std::max(n, 0)), shade_ ? face.light : 1.0);
  ZonePlotItem::DrawFace(face);
}

int GpContourPlotItem::Parse(CommandType& interp) {
  // A result of 0 means the word was taken. Otherwise the next in line tries it: first the base
  // class, then the levels, and in derived items their own words last.
  const int code = SurfacePlotItem::Parse(interp);
  if (code == 0) return 0;
  return levels_.Parse(interp);
}

void GpContourPlotItem::List(TextOStream& out) {
  SurfacePlotItem::List(out);
  levels_.List(out);
}

void GpContourPlotItem::Copy(const PlotItemBase& other) {
  SurfacePlotItem::Copy(other);
  if (auto* o = dynamic_cast<const GpContourPlotItem*>(&other)) {
    levels_ = o->levels_;
    quantity_ = o->quantity_;
  }
}

void GpContourPlotItem::Save(SaveStream& s) const {
  SurfacePlotItem::Save(s);
  // The quantity goes before the levels, and Restore reads in the same order. Derived items append
  // their fields after these, so a change here moves everything behind it.
  s.WriteU32(quantity_);
  levels_.Save(s);
}

void GpContourPlotItem::Restore(SaveStream& s) {
  SurfacePlotItem::Restore(s);
  quantity_ = s.ReadU32();
  levels_.Restore(s);
}

// ---------------------------------------------------------------------------
// The zone contour

const KeywordTable<uint32_t> ZoneContourPlotItem::kWords{{"density", kDensity},
                                                         {"ssr", kShearStrainRate},
                                                         {"ssi", kShearStrainIncrement},
                                                         {"vsr", kVolumetricStrainRate},
                                                         {"vsi", kVolumetricStrainIncrement}};

ZoneContourPlotItem::ZoneContourPlotItem(ViewPort* owner, int32_t typeId, uint32_t quantity)
    : GpContourPlotItem(owner, typeId, quantity) {}

String ZoneContourPlotItem::Title() const {
  static const char* const titles[] = {"",
                                       "Density",
                                       "Shear Strain Rate",
                                       "Shear Strain Increment",
                                       "Volumetric Strain Rate",
                                       "Volumetric Strain Increment"};
  return quantity_ <= kVolumetricStrainIncrement ? titles[quantity_] : "";
}

int ZoneContourPlotItem::ChangeBit() const {
  switch (quantity_) {
    case kDensity:
      return 25;
    case kShearStrainRate:
    case kVolumetricStrainRate:
      // A strain rate follows from the velocities and shares their bit; the increments below share
      // the bit of the displacements.
      return 28;
    case kShearStrainIncrement:
    case kVolumetricStrainIncrement:
      return 29;
    default:
      return -1;
  }
}

double ZoneContourPlotItem::ZoneValue(const Zone& zone) const {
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
    default:
      return 0.0;
  }
}

// The table is asked first, so a value is computed once per build even though a zone serves the
// fits of many grid-points. Items that fill the table beforehand in FillZoneValues get their
// stored value back.
double ZoneContourPlotItem::CachedZoneValue(const Zone& zone) {
  if (const ZoneEntry* known = zoneValues_.Find(&zone)) return known->value;
  ZoneEntry& entry = zoneValues_.At(&zone);
  entry.value = ZoneValue(zone);
  return entry.value;
}

void ZoneContourPlotItem::SetZoneValue(Zone& zone, bool has, double value) {
  if (!has) {
    // The flag set means the zone has no value, and no table entry is made. It sits on the zone
    // and not in this item, so each build has to set or clear it again before relying on it.
    zone.SetFlags(zone.Flags() | kZoneDrawnMark);
    return;
  }
  zone.SetFlags(zone.Flags() & ~kZoneDrawnMark);
  zoneValues_.At(&zone).value = value;
}

void ZoneContourPlotItem::FillZoneValues() {
  // By default each zone has a value. Clearing the flag also removes what an earlier build of
  // another item may have left.
  for (Zone* z : TheModel().Zones()) z->SetFlags(z->Flags() & ~kZoneDrawnMark);
}

void ZoneContourPlotItem::PrepareValues() {
  // Both tables are emptied before FillZoneValues, which may already put zone values in the second
  // one. The averages are summed after it, as they use those values.
  gpValues_.Clear();
  zoneValues_.Clear();
  FillZoneValues();
  // The gradient method starts with an empty grid-point table; CornerValue fits each point when it
  // is first asked for.
  if (!average_) return;
  Model& model = TheModel();
  gpValues_.Reserve(model.GridPoints().Count());
  for (Zone* z : model.Zones()) {
    // A null zone holds no stress or strain: its zeros would pull the
    // values at the edge of an excavation towards zero (the gradient fit
    // leaves null zones out as well).
    if (z->IsNull() || !HasValue(*z)) continue;
    const ZoneEntry* known = zoneValues_.Find(z);
    const double v = known ? known->value : ZoneValue(*z);
    const double w = z->Volume();
    for (int i = 0, n = z->GpCount(); i < n; ++i) {
      GpEntry& entry = gpValues_.At(z->Gp(i));
      // Only sums are kept here. Two zones of volume 2 and 6 with values 10 and 30 leave 2*10 +
      // 6*30 = 200 and a weight of 8, which GpValue turns into 25.
      entry.value += w * v;
      entry.weight += w;
    }
  }
}

// Every zone with a value hands it, weighted by its volume, to its
// grid-points; GpValue divides by the weights.
void ZoneContourPlotItem::ComputeZoneGps(Zone& zone) {
  // A null zone has no fit of its own (the fit leaves null zones out): its
  // corners are reached from the zones with a model around them.
  if (!HasValue(zone) || zone.IsNull()) return;
  GpContourPlotItem::ComputeZoneGps(zone);
}

// In gradient mode a grid-point is fitted once, starting from the zone that first asks, and the
// stored value then serves the other faces and zones around it. They agree at shared corners, so
// the bands run on from face to face.
double ZoneContourPlotItem::CornerValue(Zone& zone, int slot) {
  const GridPoint& gp = *zone.Gp(slot);
  if (average_) return GpValue(gp);
  GpEntry& entry = gpValues_.At(&gp);
  if (!entry.computed) {
    const double v = GradientValue(zone, gp);
    // The table may have moved while the fit filled it.
    GpEntry& stored = gpValues_.At(&gp);
    stored.value = v;
    stored.computed = true;
    return v;
  }
  return entry.value;
}

double ZoneContourPlotItem::GpValue(const GridPoint& gp) const {
  GpEntry* entry = gpValues_.Find(&gp);
  if (!entry) return 0.0;
  // The first read divides and sets the weight to 0, which marks the entry as finished: 200 / 8
  // becomes 25, and the next read returns 25 unchanged. Nothing may be added to the sums after
  // that. Values stored by the gradient method have no weight and pass through as they are.
  if (entry->weight != 0.0) {
    entry->value /= entry->weight;
    entry->weight = 0.0;
  }
  return entry->value;
}

// The first fit asks for at least 16 zones where the mesh has them. If their samples turn out
// degenerate, the zones are collected anew with the smaller target of 8 and fitted in the other
// mode, whose result is taken without a further test.
double ZoneContourPlotItem::GradientValue(Zone& zone, const GridPoint& gp) {
  const Vec3 at{gp.position[0], gp.position[1], gp.position[2]};
  CollectZones(zone, gp, 16);
  GatherSamples();
  PrepareSamples();
  bool degenerate = false;
  double value = FitAt(at, true, &degenerate);
  if (degenerate) {
    CollectZones(zone, gp, 8);
    GatherSamples();
    PrepareSamples();
    value = FitAt(at, false, nullptr);
  }
  return value;
}

bool ZoneContourPlotItem::IsCollected(const Zone* zone) const {
  for (int i = 0; i < zoneCount_; ++i)
    if (zones_[i] == zone) return true;
  return false;
}

void ZoneContourPlotItem::CollectZones(Zone& start, const GridPoint& gp, int maximum) {
  zoneCount_ = 0;
  // Zones with a material model (mechanical, fluid or thermal), not null.
  auto modelled = [](const Zone& z) {
    return (z.Model() || (z.fluid && z.fluid->ModelType() > 0) || (z.thermal && z.thermal->ModelType() > 0)) &&
           !z.IsNull();
  };
  // The null test has to come first, because a face on the boundary has no neighbour. The search
  // for a double comes last, as it runs through the list.
  auto eligible = [&](const Zone* z) { return z && modelled(*z) && HasValue(*z) && !IsCollected(z); };
  auto holds = [&gp](const Zone& z) {
    for (int i = 0; i < kZoneSlots; ++i)
      if (z.Gp(i) == &gp) return true;
    return false;
  };
  // If the starting zone itself has no model or no value the list stays empty, and neither loop
  // below finds anything to start from.
  if (modelled(start) && HasValue(start)) zones_[zoneCount_++] = &start;
  // The zones around the grid-point, reached face to face.
  for (int i = 0; i < zoneCount_; ++i) {
    // The list grows while it is walked, so zones that touch the grid-point are reached through
    // each other and not just from the first one. A zone that touches it only across a gap in this
    // chain is not found in this step.
    for (int f = 0; f < kZoneFaces && zoneCount_ < gradient_fit::kMaxZones; ++f) {
      Zone* next = zones_[i]->Neighbour(f);
      if (eligible(next) && holds(*next)) zones_[zoneCount_++] = next;
    }
  }
  // Then whole rings of neighbours, until there are enough.
  while (zoneCount_ > 0 && zoneCount_ < maximum && zoneCount_ < gradient_fit::kMaxZones) {
    // The count is fixed before the pass, so one pass adds one layer, and the target is tested
    // only between passes. Eight bricks around an inner grid-point have 3 outward faces each: with
    // a target of 16 one ring brings them to 8 + 24 = 32, or to kMaxZones if that is less. With a
    // target of 8 no ring is added.
    const int ring = zoneCount_;
    for (int i = 0; i < ring; ++i) {
      for (int f = 0; f < kZoneFaces && zoneCount_ < gradient_fit::kMaxZones; ++f) {
        Zone* next = zones_[i]->Neighbour(f);
        if (eligible(next)) zones_[zoneCount_++] = next;
      }
    }
    // No new zone was found, as in a small separate part of the mesh. Without this exit the loop
    // would never end.
    if (zoneCount_ == ring) break;
  }
}

void ZoneContourPlotItem::GatherSamples() {
  samples_.count = 0;
  for (int i = 0; i < zoneCount_; ++i) {
    const Zone& zone = *zones_[i];
    const double value = CachedZoneValue(zone);
    // The call above has made the entry if there was none, so the search cannot fail here.
    ZoneEntry& entry = *zoneValues_.Find(&zone);
    // A zone is a sample for many grid-points; its centroid is worked out for the first and kept
    // with its value until the tables are cleared.
    if (!entry.placed) {
      double c[3];
      zone.Centroid(c);
      entry.centroid = {c[0], c[1], c[2]};
      entry.placed = true;
    }
    samples_.Add(value, entry.centroid);
  }
}

void ZoneContourPlotItem::Legend() { LegendText(average_ ? "  Average Calculation" : "  Gradient Calculation"); }

int ZoneContourPlotItem::Parse(CommandType& interp) {
  const int code = GpContourPlotItem::Parse(interp);
  if (code == 0) return 0;
  MethodWord word = MethodWord::kAverage;
  if (const int match = interp.MatchKeyword(kMethodWords, word)) return match;
  // The tolerance takes a number and leaves the method alone. The other two words choose the
  // method: "average" sets the flag, "gradient" clears it.
  if (word == MethodWord::kTolerance)
    tolerance_ = interp.GetReal();
  else
    average_ = word == MethodWord::kAverage;
  return 0;
}

void ZoneContourPlotItem::List(TextOStream& out) {
  GpContourPlotItem::List(out);
  out << "      Method : " << (average_ ? "Average" : "Gradient") << "\n";
  out << "   Tolerance : " << DoubleToString(tolerance_, 2, 0, 1).str() << "\n";
}

void ZoneContourPlotItem::Copy(const PlotItemBase& other) {
  GpContourPlotItem::Copy(other);
  if (auto* o = dynamic_cast<const ZoneContourPlotItem*>(&other)) {
    average_ = o->average_;
    tolerance_ = o->tolerance_;
  }
}

void ZoneContourPlotItem::Save(SaveStream& s) const {
  GpContourPlotItem::Save(s);
  // The method, then the tolerance, behind the fields of the base class; Restore depends on this
  // order.
  s.WriteU8(average_);
  s.WriteF64(tolerance_);
}

void ZoneContourPlotItem::Restore(SaveStream& s) {
  GpContourPlotItem::Restore(s);
  average_ = s.ReadU8() != 0;
  tolerance_ = s.ReadF64();
}

// ---------------------------------------------------------------------------
// Stresses

const KeywordTable<uint32_t> StressContourPlotItem::kWords{{"sxx", 1}, {"syy", 2},  {"szz", 3},  {"sxy", 4}, {"sxz", 5},
                                                           {"syz", 6}, {"smin", 7}, {"smid", 8}, {"smax", 9}};

StressContourPlotItem::StressContourPlotItem(ViewPort* owner, uint32_t quantity)
    : ZoneContourPlotItem(owner, 289, quantity) {}

String StressContourPlotItem::Title() const {
  static const char* const titles[] = {"", "SXX", "SYY", "SZZ", "SXY", "SXZ", "SYZ", "SMin", "SMid", "SMax"};
  return quantity_ <= 9 ? titles[quantity_] : "";
}

void StressContourPlotItem::PrepareValues() {
  // The stresses must be settled before the base class runs, since in average mode it reads the
  // value of each zone straight away.
  SettleZoneStresses();
  ZoneContourPlotItem::PrepareValues();
}

double StressContourPlotItem::ZoneValue(const Zone& zone) const {
  double s[6];
  zone.AverageStress(s, effective_);
  // The quantities 1 to 6 follow the order of the stress components, so "sxy", number 4, is s[3].
  if (quantity_ >= 1 && quantity_ <= 6) return s[quantity_ - 1];
  if (quantity_ >= 7 && quantity_ <= 9) {
    double p[3];
    STensor::PrinValues(s, p);
    // The numbers 7, 8 and 9 pick the first, second and third principal value: "smid" is 8 and
    // reads p[1]. The words hold as long as PrinValues puts the smallest first.
    return p[quantity_ - 7];
  }
  return 0.0;
}

void StressContourPlotItem::Legend() {
  ZoneContourPlotItem::Legend();
  if (effective_) LegendText("  Effective stresses");
}

int StressContourPlotItem::Parse(CommandType& interp) {
  const int code = ZoneContourPlotItem::Parse(interp);
  if (code == 0) return 0;
  int word = 0;
  if (const int match = interp.MatchKeyword("effective ", word)) return match;
  // The word needs a yes or no after it, so the same word also switches back to total stresses.
  effective_ = interp.GetBool();
  return 0;
}

void StressContourPlotItem::List(TextOStream& out) {
  ZoneContourPlotItem::List(out);
  out << " Stress Type : " << (effective_ ? "Effective" : "Normal") << "\n";
}

void StressContourPlotItem::Copy(const PlotItemBase& other) {
  ZoneContourPlotItem::Copy(other);
  if (auto* o = dynamic_cast<const StressContourPlotItem*>(&other)) effective_ = o->effective_;
}

void StressContourPlotItem::Save(SaveStream& s) const {
  ZoneContourPlotItem::Save(s);
  s.WriteU8(effective_);
}

void StressContourPlotItem::Restore(SaveStream& s) {
  ZoneContourPlotItem::Restore(s);
  effective_ = s.ReadU8() != 0;
}

// ---------------------------------------------------------------------------
// Properties, extra variables, chemistry

PropertyContourPlotItem::PropertyContourPlotItem(ViewPort* owner, const String& property)
    : ZoneContourPlotItem(owner, 290, 1), property_(property) {}

// Looks the property up once per zone. A zone whose model lacks it is marked as without a value,
// so that it adds nothing to the averages or fits instead of pulling them towards 0.
void PropertyContourPlotItem::FillZoneValues() {
  for (Zone* z : TheModel().Zones()) {
    double v = 0.0;
    const bool has = z->GetProperty(property_.c_str(), &v);
    SetZoneValue(*z, has, v);
  }
}

double PropertyContourPlotItem::ZoneValue(const Zone& zone) const {
  double v = 0.0;
  // The 0 for a missing property cannot be told from a real 0; the mark set in FillZoneValues
  // makes that difference.
  return zone.GetProperty(property_.c_str(), &v) ? v : 0.0;
}

void PropertyContourPlotItem::Copy(const PlotItemBase& other) {
  ZoneContourPlotItem::Copy(other);
  if (auto* o = dynamic_cast<const PropertyContourPlotItem*>(&other)) property_ = o->property_;
}

void PropertyContourPlotItem::Save(SaveStream& s) const {
  ZoneContourPlotItem::Save(s);
  SaveString(s, property_);
}

void PropertyContourPlotItem::Restore(SaveStream& s) {
  ZoneContourPlotItem::Restore(s);
  RestoreString(s, property_);
}

String GpExtraContourPlotItem::DisplayName() const {
  // Number 0 means that no variable has been chosen yet, hence the dots of an unfinished choice.
  return quantity_ == 0 ? String("Gp Extra...") : "Contour of Gp Extra " + UIntToString(quantity_);
}

double GpExtraContourPlotItem::GpValue(const GridPoint& gp) const {
  // Variables are numbered from 1 for the user and stored from 0: number 3 reads place 2. The test
  // for 0 also keeps the unsigned subtraction from wrapping round.
  return quantity_ == 0 ? 0.0 : gp.extra.At(quantity_ - 1).GetFloat();
}

String ZoneExtraContourPlotItem::DisplayName() const {
  return quantity_ == 0 ? String("Zone Extra...") : "Contour of Zone Extra " + UIntToString(quantity_);
}

double ZoneExtraContourPlotItem::ZoneValue(const Zone& zone) const {
  // The same numbering as for the grid-points.
  return quantity_ == 0 ? 0.0 : zone.Extra().At(quantity_ - 1).GetFloat();
}

ChemContourPlotItem::ChemContourPlotItem(ViewPort* owner, const String& component, int32_t index)
    : ZoneContourPlotItem(owner, 322, 1), component_(component), index_(index) {}

// Zones with chemistry and a volume: the amount of the component, the
// zone's own and its particles', per volume.
void ChemContourPlotItem::FillZoneValues() {
  Model& model = TheModel();
  const ChemCalcModule* chem = model.Modes().chem;
  for (Zone* z : model.Zones()) {
    // A volume of 0 stands for each reason to have no value: no chemistry in the zone, no
    // chemistry module, or an empty zone. The single test below then covers the null module and
    // the division.
    const double volume = z->chemistry && chem ? z->Volume() : 0.0;
    if (volume > 0.0)
      SetZoneValue(*z, true, chem->ZoneComponentMoles(*z, index_) / volume);
    else
      SetZoneValue(*z, false, 0.0);
  }
}

double ChemContourPlotItem::ZoneValue(const Zone& zone) const {
  const ChemCalcModule* chem = TheModel().Modes().chem;
  const double volume = zone.chemistry && chem ? zone.Volume() : 0.0;
  // Follows the rule of FillZoneValues, with 0 where that marks the zone as without a value.
  return volume > 0.0 ? chem->ZoneComponentMoles(zone, index_) / volume : 0.0;
}

void ChemContourPlotItem::Copy(const PlotItemBase& other) {
  ZoneContourPlotItem::Copy(other);
  if (auto* o = dynamic_cast<const ChemContourPlotItem*>(&other)) {
    component_ = o->component_;
    index_ = o->index_;
  }
}

void ChemContourPlotItem::Save(SaveStream& s) const {
  ZoneContourPlotItem::Save(s);
  // The name and the number are both kept. The number finds the amounts, so it must stay the one
  // that belongs to the name.
  SaveString(s, component_);
  s.WriteI32(index_);
}

void ChemContourPlotItem::Restore(SaveStream& s) {
  ZoneContourPlotItem::Restore(s);
  RestoreString(s, component_);
  index_ = s.ReadI32();
}

// ---------------------------------------------------------------------------
// The types: "contour" and a quantity word, a menu command per quantity

namespace {

// Serves the grid-point and the zone variables alike; the flag decides which count limits the
// number and which name the question shows.
class ExtraContourType : public QuantityItemType {
 public:
  ExtraContourType(int32_t typeId, const char* word, bool zones, Make make, int32_t menu)
      : QuantityItemType(typeId, "contour ", word, make, {{menu, 0}}), zones_(zones) {}

 protected:
  PlotItem* Quantity(CommandType& interp, int& position, ViewPort& view) override {
    int word = 0;
    // A null result means the word is not for this type, and so leaves it to the others that begin
    // with "contour".
    if (interp.MatchKeyword(words_, word, &position) != 0) return nullptr;
    return make_(&view, ReadExtraNumber(view, interp, position, zones_));
  }
  PlotItem* FromMenu(uint32_t, ViewPort& view) override {
    const ModelSettings& settings = ModelOf(view).Settings();
    const int32_t count = zones_ ? settings.zoneExtras : settings.gpExtras;
    int32_t n = 1;
    // Without configured variables there is nothing to choose from, so no question is asked.
    // Otherwise the answer is held between 1 and the count, which keeps 0, the unfinished choice,
    // out.
    if (count < 1 || !AskInteger(&n, zones_ ? "Zone Extra Variable" : "Gp Extra Variable", 1, count)) return nullptr;
    return make_(&view, uint32_t(n));
  }

 private:
  bool zones_;
};

class PropertyContourType : public QuantityItemType {
 public:
  PropertyContourType() : QuantityItemType(290, "contour ", "property ", nullptr, {{4165, 1}}) {}
  // Made with an empty property name, to be filled in by Copy or Restore.
  PlotItemBase* NewInstance(ViewPort* owner) const override { return new PropertyContourPlotItem(owner); }

 protected:
  PlotItem* Quantity(CommandType& interp, int& position, ViewPort& view) override {
    int word = 0;
    if (interp.MatchKeyword(words_, word, &position) != 0) return nullptr;
    return new PropertyContourPlotItem(&view, ReadPropertyName(interp, position));
  }
  PlotItem* FromMenu(uint32_t, ViewPort& view) override {
    String name;
    PropertyDialog dialog(ModelOf(view), name);
    // Leaving the dialog and accepting it without a name both end without an item.
    if (!dialog.Run() || name.IsEmpty()) return nullptr;
    return new PropertyContourPlotItem(&view, name);
  }
};

// Only with chemistry configured does "chem" name a component; otherwise
// the word is left to the other types.
class ChemContourType : public QuantityItemType {
 public:
  ChemContourType() : QuantityItemType(322, "contour ", "chem ", nullptr, {{4672, 1}}) {}
  PlotItemBase* NewInstance(ViewPort* owner) const override { return new ChemContourPlotItem(owner); }

 protected:
  PlotItem* Quantity(CommandType& interp, int& position, ViewPort& view) override {
    int word = 0;
    // The module is tested before the word is matched, so without chemistry the word is not looked
    // at and the position stays where it was.
    if (!ModelOf(view).Modes().chem || interp.MatchKeyword(words_, word, &position) != 0) return nullptr;
    String name;
    const int32_t index = ReadComponent(view, interp, position, name);
    return new ChemContourPlotItem(&view, name, index);
  }
  PlotItem* FromMenu(uint32_t, ViewPort& view) override {
    ChemModule* chem = TheChemModule(ModelOf(view));
    auto* app = dynamic_cast<GuiApplication*>(TheApplication());
    // The component dialog works through the interpreter of the graphical application. Without one
    // the menu command makes no item.
    CommandType* interp = app ? app->Interpreter() : nullptr;
    String name;
    if (!chem || !interp || !chem->ChooseComponents(*interp, &name)) return nullptr;
    const int index = chem->FindComponent(name);
    // Component numbers start at 1, so anything lower means the chosen name was not found. An item
    // with such a number would have no amounts to show, hence the exception.
    if (index < 1)
      throw QJExcept(FormatText("Could not match '%1' to a chemical component in ST table.", name.c_str()));
    return new ChemContourPlotItem(&view, name, index);
  }
};

}  // namespace

void InstallContourItems() {
  // Static objects inside the function are built on its first call and last until the program
  // ends, so calling it again adds nothing. Each pair joins a menu command to a quantity number,
  // which must agree with the title table: 4141 gives 5, the displacement magnitude.
  static QuantityItemType gp(287, "contour ", GpContourPlotItem::kWords, MakeQuantityItem<GpContourPlotItem>,
                             {{4136, 1},
                              {4137, 2},
                              {4138, 3},
                              {4139, 4},
                              {4141, 5},
                              {4142, 6},
                              {4143, 7},
                              {4144, 8},
                              {4145, 9},
                              {4637, 10},
                              {4146, 11},
                              {4668, 12},
                              {4639, 13},
                              {4662, 14}});
  // These numbers count from 1 again and mean something else than those above: 2 is the shear
  // strain rate here and the x velocity there.
  static QuantityItemType zone(288, "contour ", ZoneContourPlotItem::kWords, MakeQuantityItem<ZoneContourPlotItem>,
                               {{4148, 1}, {4150, 2}, {4151, 3}, {4152, 4}, {4153, 5}});
  static QuantityItemType stress(
      289, "contour ", StressContourPlotItem::kWords, MakeQuantityItem<StressContourPlotItem>,
      {{4155, 1}, {4156, 2}, {4157, 3}, {4158, 4}, {4159, 5}, {4160, 6}, {4162, 7}, {4163, 8}, {4164, 9}});
  static PropertyContourType property;
  static ExtraContourType gpExtra(308, "gpextra ", false, MakeQuantityItem<GpExtraContourPlotItem>, 4166);
  static ExtraContourType zoneExtra(309, "zextra ", true, MakeQuantityItem<ZoneExtraContourPlotItem>, 4167);
  static ChemContourType chem;
}

void GpContourPlotItem::BuildDialog(GuiDialog& d) {
  SurfacePlotItem::BuildDialog(d);
  levels_.BuildDialog(*this, d);
}

int GpContourPlotItem::OnDialog(GuiDialog& d, const DialogEvent& e) {
  // The levels see the event first, and 1 reports it as handled. What they do not know goes on to
  // the surface settings.
  if (levels_.OnDialog(d, e)) return 1;
  return SurfacePlotItem::OnDialog(d, e);
}

void GpContourPlotItem::DialogChanges(const PlotItemBase& work, std::string& words) const {
  SurfacePlotItem::DialogChanges(work, words);
  // Compares the levels of the edited copy with the present ones. A copy of another type has no
  // levels, and then only the base class adds words.
  if (auto* w = dynamic_cast<const GpContourPlotItem*>(&work)) levels_.DialogChanges(w->levels_, words);
}
