/*
 * Samples vector fields of a model and draws them as arrows on one common scale. The base class
 * Draw is the frame: when the change mask asks for it, CollectVectors finds the largest magnitude
 * and scaleFactor_ is set from it; then DrawVectors sends each arrow through DrawArrow, which
 * raises largest_ for the legend. Grid-point items keep their samples between drawings, while zone
 * items walk the zones again each time. Derived classes supply the field itself through GetVector.
 * Collecting must come before drawing, since the arrows rely on the scale it leaves behind.
 */
#include "plot/vector_items.h"

#include <algorithm>
#include <cmath>

#include "base/app.h"
#include "base/command.h"
#include "base/savestream.h"
#include "base/stream.h"
#include "mechanics/motion.h"
#include "model/calc_module.h"
#include "model/geom_vec.h"
#include "model/grid_point.h"
#include "model/mode_interfaces.h"
#include "model/model.h"
#include "model/model_settings.h"
#include "model/zone.h"
#include "model/zone_models.h"
#include "plot/zone_set_items.h"
#include "view/model_view.h"

namespace {

// The mask is treated as unsigned so that bit 31, the sign bit, can be tested like the others.
bool HasBit(int32_t mask, int bit) { return (uint32_t(mask) & (1u << bit)) != 0; }

// The corner slots of the twelve edges of a zone; shapes with repeated
// grid-points have edges of no length among them.
constexpr int kEdges[12][2] = {{0, 1}, {1, 4}, {4, 2}, {2, 0}, {3, 6}, {6, 7},
                               {7, 5}, {5, 3}, {0, 3}, {1, 6}, {4, 7}, {2, 5}};

Vec3 FromArray(const double v[3]) { return {v[0], v[1], v[2]}; }

String Scientific(double v) { return DoubleToString(v, 3, 11, 1); }

// The displacement factor of the plane tests: the positions as they stand.
double PlaneFactor(bool largeStrain) { return largeStrain ? 1.0 : 0.0; }

}  // namespace

// ---------------------------------------------------------------------------
// The vector base

VectorPlotItem::VectorPlotItem(ViewPort* owner, int32_t typeId, uint32_t colourCount)
    : PlotItemBase(owner, typeId, colourCount) {
  SetKeywordFlags(kScale | kMaximum);
}

// Uses the same factor as the plane tests, 1 in large strain and 0 otherwise, so that a sample and
// the cutting plane agree on where a grid-point lies.
Vec3 VectorPlotItem::Position(const GridPoint& gp, bool largeStrain) {
  return ModelView::Displaced(gp, PlaneFactor(largeStrain), largeStrain);
}

void VectorPlotItem::Draw(int32_t changeMask) {
  ViewWindow* w = Window();
  if (!w) return;
  DrawLegend(changeMask);
  state_.SetPen(LineStyle());
  state_.SetPenWidth(0);
  SetPen(GetColorIndex(0));
  // Collecting walks the model, so it runs only for these changes; otherwise the scale factor of
  // the last collecting stands. The value 8 counts only while a plane word is set, and
  // IsAffectedBy adds the item's own bit.
  if ((changeMask & 6) || ((changeMask & 8) && planeBits_) || IsAffectedBy(changeMask)) {
    undefined_ = false;
    double reference;
    if (autoMaximum_) {
      PushStatus("<< Finding Maximums >>");
      reference = CollectVectors();
      PopStatus();
    } else {
      // A maximum given by the user replaces the one found, but the call is still needed because
      // grid-point items fill their samples in it.
      CollectVectors();
      reference = maximum_;
    }
    const ExtentRect& v = w->GetCamera()->Visible();
    // Model units to arrow length: with scale 0.1, a reference of 5 and a window 200 wide the
    // factor is 4, so a vector of length 5 is drawn 20 long, a tenth of the window. A zero
    // reference gives zero instead of a division by zero.
    scaleFactor_ = reference == 0.0 ? 0.0 : scale_ / reference * (v.x1 - v.x0);
  }
  // An infinite vector is no maximum to scale by: the arrows of the finite
  // ones are drawn, and the others left out and reported.
  const char* const blank = "  *** Values that are not numbers left blank";
  // No arrow would have any length, so drawing ends here. At this point undefined_ still tells
  // what the last collecting met, as it is reset only further down.
  if (scaleFactor_ == 0.0) {
    LegendText("  *** All Values Zero");
    if (undefined_) LegendText(blank);
    return;
  }
  // Both are built afresh by DrawArrow, so the legend gives the largest vector drawn, which can
  // differ from the maximum that set the scale.
  largest_ = 0.0;
  undefined_ = false;
  DrawVectors();
  LegendText(FormatText("  Maximum = %1", Scientific(largest_).c_str()));
  if (!autoMaximum_) LegendText(FormatText("  Scale to Max = %1", Scientific(maximum_).c_str()));
  if (undefined_) LegendText(blank);
  LegendLine();
}

double VectorPlotItem::Larger(double largest, const Vec3& vector) {
  const double length = geom::WideNorm(vector);
  // One infinite length let through would bring the scale factor down to zero and hide every
  // finite arrow.
  if (std::isfinite(length)) return std::max(largest, length);
  undefined_ = true;
  return largest;
}

void VectorPlotItem::DrawArrow(const Vec3& position, const Vec3& vector) {
  const double length = geom::WideNorm(vector);
  if (!std::isfinite(length)) {
    undefined_ = true;
    return;
  }
  // The true magnitude is recorded, before scaling, because the legend reports it in the units of
  // the field.
  largest_ = std::max(largest_, length);
  const Vec3 tip = position + vector * scaleFactor_;
  DVect2 tail, head;
  if (ViewWindow* w = Window()) {
    w->Project(position, tail);
    w->Project(tip, head);
  }
  DrawArrow2D(tail, head);
}

void VectorPlotItem::DrawArrow2D(const DVect2& tail, const DVect2& head) {
  ViewWindow* w = Window();
  if (!w) return;
  const double f = arrowScale_;
  // The barbs start the fraction f of the shaft back from the head and stand f/2 of its length to
  // either side. For a shaft from (0,0) to (8,0) and f = 0.25 the base is (6,0) and the barbs
  // start at (6,1) and (6,-1).
  const double dx = head.x - tail.x, dy = head.y - tail.y;
  const DVect2 base{tail.x + (1.0 - f) * dx, tail.y + (1.0 - f) * dy};
  const double half = f / 2.0;
  const DVect2 barb1{base.x - half * dy, base.y + half * dx};
  const DVect2 barb2{base.x + half * dy, base.y - half * dx};
  w->DrawSegment(tail, head, &state_);
  w->DrawSegment(barb1, head, &state_);
  w->DrawSegment(barb2, head, &state_);
}

void VectorPlotItem::Copy(const PlotItemBase& other) {
  PlotItemBase::Copy(other);
  if (auto* o = dynamic_cast<const VectorPlotItem*>(&other)) arrowScale_ = o->arrowScale_;
}

void VectorPlotItem::Save(SaveStream& s) const {
  PlotItemBase::Save(s);
  s.WriteF64(arrowScale_);
}

// Files of format version below 133 hold the arrow scale as a float.
void VectorPlotItem::Restore(SaveStream& s) {
  PlotItemBase::Restore(s);
  // The width read must match the one written, or everything restored after it, such as the
  // outside switch of the grid-point items, would be read from the wrong place.
  arrowScale_ = CurrentRestoreVersions().format < 133 ? s.ReadF32() : s.ReadF64();
}

// ---------------------------------------------------------------------------
// Grid-point vectors

GpVectorPlotItem::GpVectorPlotItem(ViewPort* owner, int32_t typeId, int changeBit)
    : VectorPlotItem(owner, typeId, 16), changeBit_(changeBit) {
  SetKeywordFlags(kScale | kMaximum | kRange | kPlane);
}

bool GpVectorPlotItem::IsAffectedBy(int32_t changeMask) const { return HasBit(changeMask, changeBit_); }

void GpVectorPlotItem::Draw(int32_t changeMask) {
  // The value 4 is one of those on which the base class collects again, so a change of this item's
  // field refreshes the samples.
  if (HasBit(changeMask, changeBit_)) changeMask |= 4;
  VectorPlotItem::Draw(changeMask);
  if (outside_ && Window()) LegendText("  Outside only");
}

// Works in two passes over the zones: the first marks those in range, the second looks for
// uncovered faces. The passes can't be merged, because the second reads the mark of a neighbour
// that may come later in the list.
void GpVectorPlotItem::MarkOutside(ModelView& view) {
  outsideMarks_.Clear();
  const bool everything = range_.ElementCount() == 0;
  ModelList<Zone>& zones = view.TheModel().Zones();
  for (Zone* z : zones) {
    // The old mark is cleared on every zone first, since it lives in the zone's flags and may
    // remain from an earlier marking.
    uint32_t flags = z->Flags() & ~kZoneInRangeMark;
    if (everything || range_.IsIn(z)) flags |= kZoneInRangeMark;
    z->SetFlags(flags);
  }
  const Vec3 eye = view.Eye();
  for (Zone* z : zones) {
    view.PollKey();
    if (!(z->Flags() & kZoneInRangeMark) || z->IsNull()) continue;
    for (int f = 0; f < kZoneFaces; ++f) {
      const int count = z->FaceGpCount(f);
      if (count < 3) continue;
      const Zone* across = z->Neighbour(f);
      // A face is covered only by a neighbour that is itself in range and not null; a neighbour
      // outside the range leaves it open.
      if (across && !across->IsNull() && (across->Flags() & kZoneInRangeMark)) continue;
      double n[3];
      if (!z->FaceNormal(f, n, true)) continue;
      const Vec3 v = FromArray(z->GetFaceGp(f, 0)->position) - eye;
      // A positive product means that the normal points away from the eye. With the eye at
      // (0,0,10) and a face at the origin whose normal is (0,0,1), the product is -10 and the face
      // is kept; one seen exactly edge-on gives 0 and is kept too.
      if (n[0] * v.x + n[1] * v.y + n[2] * v.z > 0.0) continue;
      for (int k = 0; k < count; ++k) outsideMarks_.At(z->GetFaceGp(f, k)) = 1;
    }
  }
}

// Fills samples_ for DrawVectors and returns the largest finite magnitude. Edge crossings come
// first, then the grid-points. An edge shared by several cut zones is sampled once for each of
// them.
double GpVectorPlotItem::CollectVectors() {
  samples_.clear();
  double largest = 0.0;
  auto* view = dynamic_cast<ModelView*>(owner_);
  if (!view) return 0.0;
  if (outside_) MarkOutside(*view);
  Model& model = view->TheModel();
  const bool largeStrain = model.Settings().largeStrain;
  const bool everything = range_.ElementCount() == 0;
  auto add = [&](const Vec3& at, const Vec3& v) {
    samples_.push_back({at, v});
    largest = Larger(largest, v);
  };

  // Where the edges of the zones cut by the plane cross it.
  if (planeBits_ & kOnPlane) {
    const double factor = PlaneFactor(largeStrain);
    for (Zone* z : model.Zones()) {
      view->PollKey();
      if (z->IsNull() || view->ClassifyByPlane(*z, factor) != ModelView::kCut) continue;
      for (const auto& edge : kEdges) {
        const GridPoint& a = *z->Gp(edge[0]);
        const GridPoint& b = *z->Gp(edge[1]);
        Vec3 crossing;
        double t = 0.0;
        const int code = view->ClipCode(Position(a, largeStrain), Position(b, largeStrain), &crossing, &t);
        if (code != 1 && code != 8) continue;
        const double at[3] = {crossing.x, crossing.y, crossing.z};
        if (!everything && !range_.IsInAt(at, z)) continue;
        const Vec3 va = GetVector(a), vb = GetVector(b);
        // Linear interpolation along the edge, t running from a to b: a component of 4 at a and 8
        // at b gives 5 at t = 0.25.
        add(crossing, va + (vb - va) * t);
      }
    }
  }

  const bool front = planeBits_ & kInFront, behind = planeBits_ & kBehind;
  for (GridPoint* gp : model.GridPoints()) {
    view->PollKey();
    if (gp->flags & NodeBase::kNoMechanicalZone) continue;
    if (outside_) {
      // The range is not tested again here, because MarkOutside has already limited the marks to
      // faces of zones in range.
      if (!IsOutside(*gp)) continue;
    } else if (!everything && !range_.IsIn(gp)) {
      continue;
    }
    const Vec3 at = Position(*gp, largeStrain);
    if (planeBits_) {
      const double s = PlaneDistance(at);
      // Negative distances count as in front and positive ones as behind. A point exactly on the
      // plane passes whichever words are set; with "on plane" alone it is the only kind that does.
      if ((s < 0 && !front) || (s > 0 && !behind)) continue;
    }
    add(at, GetVector(*gp));
  }
  return largest;
}

void GpVectorPlotItem::DrawVectors() {
  for (const Sample& s : samples_) DrawArrow(s.position, s.vector);
}

int GpVectorPlotItem::Parse(CommandType& interp) {
  const int code = VectorPlotItem::Parse(interp);
  if (code == 0) return 0;
  int word = 0;
  if (interp.MatchKeyword("outside ", word) != 0) return code;
  outside_ = interp.GetBool();
  return 0;
}

void GpVectorPlotItem::List(TextOStream& out) {
  VectorPlotItem::List(out);
  out << "     Outside : " << (outside_ ? "On" : "Off") << "\n";
}

void GpVectorPlotItem::Copy(const PlotItemBase& other) {
  VectorPlotItem::Copy(other);
  // Only the switch is taken over; samples and marks stay this item's own until the next
  // collecting.
  if (auto* o = dynamic_cast<const GpVectorPlotItem*>(&other)) outside_ = o->outside_;
}

void GpVectorPlotItem::BuildDialog(GuiDialog& d) {
  VectorPlotItem::BuildDialog(d);
  const PixelPoint o = NextDialogOrigin();
  d.AddControl(control_type::kCheckBox, 200, o.x, o.y, 230, 15, "Outside", 1);
  SetDialogExtent(o.x, o.y, o.x + 240, o.y + 20);
}

int GpVectorPlotItem::OnDialog(GuiDialog& d, const DialogEvent& e) {
  if (e.code == DialogEvent::kInitialised) {
    d.SetItemState(200, outside_);
  } else if (e.code == DialogEvent::kCommand && e.id == 200) {
    outside_ = !outside_;
    d.SetItemState(200, outside_);
    // The click ends here, while the initialising event goes on to the base class so that it can
    // set its own controls.
    return 1;
  }
  return VectorPlotItem::OnDialog(d, e);
}

void GpVectorPlotItem::DialogChanges(const PlotItemBase& work, std::string& words) const {
  VectorPlotItem::DialogChanges(work, words);
  auto* w = dynamic_cast<const GpVectorPlotItem*>(&work);
  if (w && w->outside_ != outside_) AddDialogWord(words, w->outside_ ? "outside on" : "outside off");
}

void GpVectorPlotItem::Save(SaveStream& s) const {
  VectorPlotItem::Save(s);
  // Written after everything of the base class; Restore reads in the same order.
  s.WriteU8(outside_);
}

void GpVectorPlotItem::Restore(SaveStream& s) {
  VectorPlotItem::Restore(s);
  outside_ = s.ReadU8() != 0;
}

Vec3 VelocityPlotItem::GetVector(const GridPoint& gp) const { return FromArray(gp.velocity); }

Vec3 DisplacementPlotItem::GetVector(const GridPoint& gp) const { return FromArray(gp.displacement); }

Vec3 UnbalancedForcePlotItem::GetVector(const GridPoint& gp) const { return UnbalancedForce(gp); }

Vec3 ApplyForcePlotItem::GetVector(const GridPoint& gp) const {
  // A grid-point holds two sets of applied force, and the arrow shows their sum.
  return FromArray(gp.appliedForce[0]) + FromArray(gp.appliedForce[1]);
}

Vec3 UnbalancedForce(const GridPoint& gp) {
  if (gp.flags & (NodeBase::kAttached | NodeBase::kSlaved)) return {};
  double f[3];
  for (int i = 0; i < 3; ++i) f[i] = gp.unbalancedForce[i] + gp.appliedForce[0][i] + gp.appliedForce[1][i];
  // Forces of the linked grid-points are added before any direction is removed, so that the fixed
  // directions take out their share as well.
  for (const GridPoint::LinkedEntry* l = gp.linked; l; l = l->next)
    for (int i = 0; i < 3; ++i)
      f[i] += l->gp->unbalancedForce[i] + l->gp->appliedForce[0][i] + l->gp->appliedForce[1][i];
  VelocityCondition condition;
  const bool record = AppliedVelocity(gp, &condition);
  // Bit i stands for direction i. The condition's own directions count only when AppliedVelocity
  // found one, as condition is not otherwise to be relied on.
  const uint32_t fixed = (gp.flags & NodeBase::kFixVelocity) | (record ? condition.directions : 0u);
  if (!record || !condition.localAxes) {
    for (int i = 0; i < 3; ++i)
      if (fixed & (1u << i)) f[i] = 0.0;
    return FromArray(f);
  }
  // The law of motion fixes the directions of the condition's own axes:
  // the force loses those components there, and comes back to global axes.
  const double(&r)[3][3] = condition.axes;
  double local[3];
  // The rows of r are the local axes. With rows (0,1,0), (-1,0,0), (0,0,1), a force (3,4,0) and
  // direction 0 fixed, the local force is (0,-3,0); the transpose below turns it into (3,0,0), so
  // the part along global y is gone.
  for (int i = 0; i < 3; ++i) local[i] = (fixed & (1u << i)) ? 0.0 : r[i][0] * f[0] + r[i][1] * f[1] + r[i][2] * f[2];
  return {r[0][0] * local[0] + r[1][0] * local[1] + r[2][0] * local[2],
          r[0][1] * local[0] + r[1][1] * local[1] + r[2][1] * local[2],
          r[0][2] * local[0] + r[1][2] * local[1] + r[2][2] * local[2]};
}

// ---------------------------------------------------------------------------
// Zone vectors

ZoneVectorPlotItem::ZoneVectorPlotItem(ViewPort* owner, int32_t typeId) : VectorPlotItem(owner, typeId, 1) {
  SetKeywordFlags(kScale | kMaximum | kPlane);
}

bool ZoneVectorPlotItem::IsAffectedBy(int32_t changeMask) const { return HasBit(changeMask, 26); }

// Used by both CollectVectors and DrawVectors, so that the scale comes from the same choice of
// zones as the arrows. The tests on the window depend on the camera, hence the choice can change
// with the view.
bool ZoneVectorPlotItem::Skipped(const Zone& zone, ModelView& view) {
  // A zone null to the mechanics may still carry a fluid or thermal model
  // (a seepage or heat analysis): its flow or flux is drawn.
  if (zone.IsNull() && !HasModelOfKind(view.TheModel(), zone, ModeMark())) return true;
  if (range_.ElementCount() > 0 && !range_.IsIn(&zone)) return true;
  double c[3];
  zone.Centroid(c);
  const Vec3 centroid = FromArray(c);
  ViewWindow* w = Window();
  if (!w) return true;
  DVect2 p;
  w->Project(centroid, p);
  const ExtentRect& v = w->GetCamera()->Visible();
  if (p.x < v.x0 || p.x > v.x1 || p.y < v.y0 || p.y > v.y1) return true;
  if (!planeBits_) return false;
  const bool on = planeBits_ & kOnPlane, front = planeBits_ & kInFront, behind = planeBits_ & kBehind;
  const int side = view.ClassifyByPlane(zone, PlaneFactor(view.TheModel().Settings().largeStrain));
  if ((side == ModelView::kWhollyBehind && !behind) || (side == ModelView::kWhollyInFront && !front)) return true;
  // A zone still here that the plane cuts is kept whatever side its centroid is on. Without the
  // on-plane word the centroid decides, as for grid-points.
  if (on) return false;
  const double d = PlaneDistance(centroid);
  return (d < 0 && !front) || (d > 0 && !behind);
}

// Returns the largest magnitude only and stores no samples; DrawVectors asks for each vector
// again.
double ZoneVectorPlotItem::CollectVectors() {
  auto* view = dynamic_cast<ModelView*>(owner_);
  if (!view) return 0.0;
  double largest = 0.0;
  for (Zone* z : view->TheModel().Zones()) {
    view->PollKey();
    if (!Skipped(*z, *view)) largest = Larger(largest, GetVector(*z));
  }
  return largest;
}

void ZoneVectorPlotItem::DrawVectors() {
  auto* view = dynamic_cast<ModelView*>(owner_);
  if (!view) return;
  const bool on = planeBits_ & kOnPlane;
  // With no plane word each zone gets one arrow at its centroid. With the on-plane word alone
  // there is only the arrow at the cut, and with a side word added a cut zone gets both.
  const bool centroids = !planeBits_ || (planeBits_ & (kInFront | kBehind));
  Model& model = view->TheModel();
  const double factor = PlaneFactor(model.Settings().largeStrain);
  for (Zone* z : model.Zones()) {
    view->PollKey();
    if (Skipped(*z, *view)) continue;
    const Vec3 v = GetVector(*z);
    if (on) {
      Vec3 sum;
      int count = 0;
      for (const auto& edge : kEdges) {
        double value = 0.0;
        Vec3 crossing;
        // Only the crossing point is wanted here, so the two end values are passed as zero and the
        // interpolated value is ignored.
        if (!view->IntersectPlane(*z->Gp(edge[0]), *z->Gp(edge[1]), 0.0, 0.0, value, crossing, factor)) continue;
        sum += crossing;
        ++count;
      }
      // The mean of the crossings places the arrow inside the cut; a zone without crossings gets
      // none, which also avoids dividing by zero.
      if (count > 0) DrawArrow(sum * (1.0 / count), v);
    }
    if (centroids) {
      double c[3];
      z->Centroid(c);
      DrawArrow(FromArray(c), v);
    }
  }
}

Vec3 FlowVectorPlotItem::GetVector(Zone& zone) const {
  FluidCalcModule* fluid = TheModel().Modes().fluid;
  if (!fluid) return {};
  double q[3];
  fluid->FluidFlowVector(zone, q);
  return FromArray(q);
}

uint32_t FlowVectorPlotItem::ModeMark() const { return NodeBase::kNoFluidZone; }

uint32_t FluxVectorPlotItem::ModeMark() const { return NodeBase::kNoThermalZone; }

Vec3 FluxVectorPlotItem::GetVector(Zone& zone) const {
  const ThermalCalcModule* thermal = TheModel().Modes().thermal;
  if (!thermal) return {};
  double q[3];
  thermal->HeatFluxVector(zone, q);
  return FromArray(q);
}

// ---------------------------------------------------------------------------
// The types

namespace {

// A type that exists only while its mode is configured: otherwise its word
// is left to the others and its menu command makes nothing.
template <class T>
class ModeVectorType : public PlotItemTypeOf<T> {
 public:
  ModeVectorType(int32_t typeId, const char* keyword, int32_t menuId, bool fluid)
      : PlotItemTypeOf<T>(typeId, keyword, menuId), fluid_(fluid) {}
  PlotItem* CreateFromCommand(CommandType& interp, int& position, ViewPort& view) override {
    return Configured(view) ? PlotItemTypeOf<T>::CreateFromCommand(interp, position, view) : nullptr;
  }
  PlotItem* CreateFromMenu(int32_t id, ViewPort& view) override {
    return Configured(view) ? PlotItemTypeOf<T>::CreateFromMenu(id, view) : nullptr;
  }

 private:
  // Asked at each creation and not once at installing, so a mode configured later makes its item
  // available.
  bool Configured(ViewPort& view) const {
    const ModePointers& modes = ModelOf(view).Modes();
    return fluid_ ? modes.fluid != nullptr : modes.thermal != nullptr;
  }
  bool fluid_;
};

}  // namespace

// The statics are built on the first call and last until the program ends; further calls add
// nothing. The first number of each repeats the type id that the item passes to its base class,
// and the two must stay equal.
void InstallVectorItems() {
  static PlotItemTypeOf<VelocityPlotItem> velocity(22, "velocity ", 4120);
  static PlotItemTypeOf<DisplacementPlotItem> displacement(23, "displacement ", 4121);
  static PlotItemTypeOf<UnbalancedForcePlotItem> fob(24, "fob ", 4122);
  static PlotItemTypeOf<ApplyForcePlotItem> fap(37, "fap ", 4123);
  static ModeVectorType<FlowVectorPlotItem> flow(40, "flow ", 4124, true);
  static ModeVectorType<FluxVectorPlotItem> flux(41, "flux ", 4669, false);
}
