/*
 * Draws the principal stresses of zones as line glyphs on the faces of a surface plot. BuildFaces
 * gathers the faces, and as each is added Fold widens the compression and tension extremes; from
 * these comes one scale in model units per unit stress. DrawFace then passes each zone's average
 * stress through DrawGlyph and GlyphSegments to Segment, which picks the colour by sign. The scale
 * has to be settled before any glyph is drawn, since all glyphs share it. The same switches for
 * local, transparent and effective are reached by command, dialog and saved file.
 */
#include "plot/stensor_item.h"

#include <algorithm>
#include <cmath>

#include "base/command.h"
#include "base/numeric.h"
#include "base/savestream.h"
#include "base/stream.h"
#include "cmodels/stensor.h"
#include "model/calc_module.h"
#include "model/zone.h"
#include "view/model_view.h"

namespace {

Vec3 Unit(const Vec3& v) {
  // A vector of no length comes back unchanged, which avoids a division by zero.
  const double length = v.Length();
  return length > 0.0 ? v * (1.0 / length) : v;
}

// S v for the symmetric tensor xx, yy, zz, xy, xz, yz.
Vec3 Apply(const double s[6], const Vec3& v) {
  return {s[0] * v.x + s[3] * v.y + s[4] * v.z, s[3] * v.x + s[1] * v.y + s[5] * v.z,
          s[4] * v.x + s[5] * v.y + s[2] * v.z};
}

String Scientific(double v) { return DoubleToString(v, 3, 11, 1); }

const char* OnOff(bool on) { return on ? "On" : "Off"; }

}  // namespace

void FaceAxes(const Vec3& n, Vec3& a1, Vec3& a2) {
  // The helper axis must not be near parallel to n, or the cross product would shrink towards
  // zero. For n = (0, 0, 1) the helper is x, which gives a2 = (0, 1, 0) and a1 = (1, 0, 0).
  const Vec3 h = std::fabs(n.x) <= 0.75 ? Vec3{1, 0, 0} : Vec3{0, 1, 0};
  a2 = Unit(Vec3::Cross(n, h));
  a1 = Unit(Vec3::Cross(a2, n));
}

void InPlaneStress(const double s[6], const Vec3& a1, const Vec3& a2, double& s11, double& s22, double& s12) {
  // The stress vector on the plane normal to a1 serves both s11 and s12; the tensor is symmetric,
  // so s21 needs no work of its own.
  const Vec3 t1 = Apply(s, a1);
  s11 = Vec3::Dot(a1, t1);
  s12 = Vec3::Dot(a2, t1);
  s22 = Vec3::Dot(a2, Apply(s, a2));
}

STensorPlotItem::STensorPlotItem(ViewPort* owner) : SurfacePlotItem(owner, 317, 2) {
  SetKeywordFlags((Flags() & ~uint32_t(kIds)) | kScale | kMaximum);
  // The largest stress is drawn as one twentieth of the view's width unless the user sets another
  // scale.
  scale_ = 0.05;
}

bool STensorPlotItem::IsAffectedBy(int32_t changeMask) const { return (uint32_t(changeMask) & (1u << 27)) != 0; }

void STensorPlotItem::StressRange(const double s[6], const Vec3& normal, double& low, double& high) const {
  if (!local_) {
    double p[3];
    STensor::PrinValues(s, p);
    // Relies on PrinValues giving its values in ascending order.
    low = p[0];
    high = p[2];
    return;
  }
  Vec3 a1, a2;
  FaceAxes(normal, a1, a2);
  double s11, s22, s12;
  InPlaneStress(s, a1, a2, s11, s22, s12);
  // Mohr's circle: c is its centre and r its radius. With s11 = 4, s22 = -4 and s12 = 3, c is 0, d
  // is 4 and r is 5, so the range is -5 to 5.
  const double c = (s11 + s22) / 2.0, d = (s11 - s22) / 2.0;
  const double r = std::sqrt(d * d + s12 * s12);
  low = c - r;
  high = c + r;
}

void STensorPlotItem::Fold(const Zone& zone, const Vec3& normal) {
  // A maximum set by the user replaces the extremes in BuildFaces, so there is nothing to gather.
  if (!autoMaximum_) return;
  double s[6], low, high;
  zone.AverageStress(s, effective_);
  StressRange(s, normal, low, high);
  // A stress that is no finite number is no maximum: scaled by it, every
  // glyph would have no length.
  if (!std::isfinite(low) || !std::isfinite(high)) {
    undefined_ = true;
    return;
  }
  // Both extremes start from 0, so compression never rises above it and tension never falls below
  // it: a zone ranging from 2 to 5 changes only the tension.
  maxCompression_ = std::min(maxCompression_, low);
  maxTension_ = std::max(maxTension_, high);
}

void STensorPlotItem::AddZoneFace(Zone& zone, int face) {
  // The base class may turn the face down. An unchanged count shows that, and a face that is not
  // shown must not affect the scale.
  const size_t before = faces_.Count();
  SurfacePlotItem::AddZoneFace(zone, face);
  if (faces_.Count() == before) return;
  double n[3] = {0, 0, 0};
  zone.FaceNormal(face, n, true);
  Fold(zone, {n[0], n[1], n[2]});
}

void STensorPlotItem::AddFaceCut(int side, Zone& zone, int face) {
  const size_t before = faces_.Count();
  SurfacePlotItem::AddFaceCut(side, zone, face);
  if (faces_.Count() == before) return;
  double n[3] = {0, 0, 0};
  zone.FaceNormal(face, n, true);
  Fold(zone, {n[0], n[1], n[2]});
}

void STensorPlotItem::AddZoneCut(Zone& zone) {
  const size_t before = faces_.Count();
  SurfacePlotItem::AddZoneCut(zone);
  if (faces_.Count() == before) return;
  // A cut through a zone lies in the cutting plane, so the plane's normal takes the place of a
  // face normal.
  const double* n = owner_->CuttingPlane().Normal();
  Fold(zone, {n[0], n[1], n[2]});
}

void STensorPlotItem::BuildFaces() {
  SettleZoneStresses();
  // Cleared before the base class adds its faces, as each added face folds its stress into these
  // values.
  maxCompression_ = maxTension_ = stressScale_ = 0.0;
  if (autoMaximum_) PushStatus("<< Calculating Maximum >>");
  SurfacePlotItem::BuildFaces();
  if (!autoMaximum_)
    maxCompression_ = maxTension_ = maximum_;
  else
    PopStatus();
  const double m = std::max(std::fabs(maxCompression_), maxTension_);
  // With every stress zero the scale stays 0, which Draw later reports in the legend.
  if (m != 0.0) {
    const ExtentRect& v = Window()->GetCamera()->Visible();
    // For a view 200 wide, m = 1000 and scale 0.05 this gives 0.01 units per unit stress, so the
    // largest stress is drawn 10 long.
    stressScale_ = (v.x1 - v.x0) / m * scale_;
  }
  state_.SetPenWidth(0);
  state_.SetPen(LineStyle());
}

void STensorPlotItem::Segment(const Vec3& from, const Vec3& to, double stress) {
  // A glyph of a stress that is no finite number has no length or sign: it
  // is left out rather than drawn off to the edge of the view.
  auto finite = [](const Vec3& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); };
  if (!std::isfinite(stress) || !finite(from) || !finite(to)) {
    undefined_ = true;
    return;
  }
  // Zero counts as compression here, so it takes colour 0.
  if (stress <= 0.0) {
    SetPen(GetColorIndex(0));
    compressionDrawn_ = true;
  } else {
    SetPen(GetColorIndex(1));
    tensionDrawn_ = true;
  }
  state_.SetPenWidth(1);
  DrawModelLine(from, to);
}

int GlyphSegments(const Vec3* points, int count, const double s[6], bool local, double scale, GlyphSegment out[3]) {
  if (count <= 0) return 0;
  Vec3 c;
  for (int i = 0; i < count; ++i) c += points[i];
  c = c * (1.0 / count);
  if (!local) {
    double values[3], vectors[9];
    jacobs(s, values, vectors);
    for (int k = 0; k < 3; ++k) {
      // Vector k fills three entries in a row, from 3k on. The segment runs one way from the
      // centre with the magnitude as its length; the sign travels separately, for the colour.
      const Vec3 e{vectors[3 * k], vectors[3 * k + 1], vectors[3 * k + 2]};
      out[k] = {c, c + e * (scale * std::fabs(values[k])), values[k]};
    }
    return 3;
  }
  Vec3 n;
  // Summing the unit normals of successive vertex triples gives a warped face a mean normal. Three
  // points in one line add nothing, as their cross product is zero.
  for (int i = 0; i + 2 < count; ++i) n += Unit(Vec3::Cross(points[i + 1] - points[i], points[i + 2] - points[i]));
  n = Unit(n);
  Vec3 a1, a2;
  FaceAxes(n, a1, a2);
  double s11, s22, s12;
  InPlaneStress(s, a1, a2, s11, s22, s12);
  const double cs = (s11 + s22) / 2.0, d = (s11 - s22) / 2.0;
  const double r = std::sqrt(d * d + s12 * s12);
  double theta = 0.0;
  // The angle from a1 to the larger stress is half of that on Mohr's circle. With equal normal
  // stresses it is 45 degrees to the side the shear's sign gives; with r = 0 all directions are
  // alike and 0 serves.
  if (r != 0.0) theta = std::fabs(d) <= 1e-14 ? (s12 < 0 ? -0.25 * M_PI : 0.25 * M_PI) : 0.5 * std::atan2(s12, d);
  const Vec3 u1 = a1 * std::cos(theta) + a2 * std::sin(theta);
  const Vec3 u2 = a1 * std::cos(theta + M_PI / 2) + a2 * std::sin(theta + M_PI / 2);
  // Half lengths, since these segments reach both ways from the centre: cs = 0, r = 5 and scale
  // 0.1 give 0.25 and -0.25, two segments 0.5 long. A negative half length only swaps the ends,
  // and its sign still picks the colour.
  const double h1 = (cs + r) * scale * 0.5, h2 = (cs - r) * scale * 0.5;
  out[0] = {c - u1 * h1, c + u1 * h1, h1};
  out[1] = {c - u2 * h2, c + u2 * h2, h2};
  return 2;
}

void STensorPlotItem::DrawGlyph(const Vec3* points, int count, const double s[6]) {
  ViewWindow* w = Window();
  if (!w || count <= 0) return;
  Vec3 c;
  for (int i = 0; i < count; ++i) c += points[i];
  c = c * (1.0 / count);
  // Lengths are divided by the perspective factor at the centre, so that
  // a glyph keeps its size on the screen at any depth.
  DVect2 projected;
  double p = 1.0;
  w->Project(c, projected, &p);
  GlyphSegment segments[3];
  // A perspective factor of 0 gives glyphs of no length instead of a division by zero.
  const int n = GlyphSegments(points, count, s, local_, p != 0.0 ? stressScale_ / p : 0.0, segments);
  for (int k = 0; k < n; ++k) Segment(segments[k].from, segments[k].to, segments[k].stress);
}

void STensorPlotItem::DrawFace(const PlotFace& face) {
  ViewWindow& w = *Window();
  const int n = std::min(face.VertexCount(), int(PlotFace::kMaxVertices));
  Vec3 points[PlotFace::kMaxVertices];
  for (int i = 0; i < n; ++i) points[i] = face.Position(i, magfac_);
  // The background fill comes first, to hide what was drawn behind the face; after the glyph it
  // would cover that too.
  if (!transparent_) {
    state_.SetPenWidth(0);
    state_.SetColor(owner_->BackgroundIndex());
    w.FillPolygon(points, n, &state_);
  }
  if (const Zone* zone = face.FaceRef().GetZone()) {
    double s[6];
    zone->AverageStress(s, effective_);
    DrawGlyph(points, n, s);
  }
  // Calls ZonePlotItem directly, passing over SurfacePlotItem's own version.
  ZonePlotItem::DrawFace(face);
}

void STensorPlotItem::Draw(int32_t changeMask) {
  if (!View() || !Window()) return;
  // Cleared before the base class draws, because both folding and segment drawing may set it on
  // the way.
  undefined_ = false;
  SurfacePlotItem::Draw(changeMask);
  const ColorRef caption = ForegroundIndex();
  if (local_) LegendText("  Local face system", caption);
  auto sample = [&](const char* text, uint32_t colour) {
    LegendText(text, caption);
    state_.SetPen(LineStyle());
    SetPen(GetColorIndex(colour));
    state_.SetPenWidth(1);
    LegendLine();
  };
  if (compressionDrawn_) sample("  Compression", 0);
  if (tensionDrawn_) sample("  Tension", 1);
  const char* const blank = "  *** Values that are not numbers left blank";
  // Also reached when no stress was finite, as such values never enter the extremes; hence the
  // second note.
  if (stressScale_ == 0.0) {
    LegendText("  *** All Values Zero", caption);
    if (undefined_) LegendText(blank, caption);
    return;
  }
  LegendText(" Max Compression = " + Scientific(maxCompression_), caption);
  LegendText(" Max Tension = " + Scientific(maxTension_), caption);
  if (!autoMaximum_) LegendText("  Scale to Max = " + Scientific(maximum_), caption);
  if (undefined_) LegendText(blank, caption);
}

int STensorPlotItem::Parse(CommandType& interp) {
  const int code = SurfacePlotItem::Parse(interp);
  // The base class tries the words first, and its code is returned when none of the three here
  // matches either.
  if (code == 0) return 0;
  int word = 0;
  if (interp.MatchKeyword("transparent effective local ", word) != 0) return code;
  const bool on = interp.GetBool();
  (word == 1 ? transparent_ : word == 2 ? effective_ : local_) = on;
  return 0;
}

void STensorPlotItem::List(TextOStream& out) {
  SurfacePlotItem::List(out);
  out << " Transparent : " << OnOff(transparent_) << "\n";
  out << "   Effective : " << OnOff(effective_) << "\n";
  out << "       Local : " << OnOff(local_) << "\n";
}

void STensorPlotItem::Copy(const PlotItemBase& other) {
  SurfacePlotItem::Copy(other);
  // The extremes and the scale are not copied, since BuildFaces works them out afresh.
  if (auto* o = dynamic_cast<const STensorPlotItem*>(&other)) {
    transparent_ = o->transparent_;
    effective_ = o->effective_;
    local_ = o->local_;
  }
}

void STensorPlotItem::Save(SaveStream& s) const {
  SurfacePlotItem::Save(s);
  // Restore reads these bytes in the same order, so a change here needs the same change there.
  s.WriteU8(transparent_);
  s.WriteU8(effective_);
  s.WriteU8(local_);
}

void STensorPlotItem::Restore(SaveStream& s) {
  SurfacePlotItem::Restore(s);
  transparent_ = s.ReadU8() != 0;
  effective_ = s.ReadU8() != 0;
  local_ = s.ReadU8() != 0;
}

// The static is built on the first call and lives until the program ends; further calls do
// nothing.
void InstallSTensorItem() { static PlotItemTypeOf<STensorPlotItem> stensor(317, "stensor ", 4245); }

namespace {

// Ties a check box to its flag and its command word, so that one loop can serve all the switches.
struct TensorSwitch {
  int32_t id;
  bool STensorPlotItem::*flag;
  const char* keyword;
};

}  // namespace

void STensorPlotItem::BuildDialog(GuiDialog& d) {
  SurfacePlotItem::BuildDialog(d);
  const PixelPoint o = NextDialogOrigin(10);
  d.AddControl(control_type::kCheckBox, 700, o.x, o.y, 230, 15, "~Local", 1);
  d.AddControl(control_type::kCheckBox, 701, o.x, o.y + 20, 230, 15, "~Transparent", 1);
  d.AddControl(control_type::kCheckBox, 702, o.x, o.y + 40, 230, 15, "~Effective", 1);
  SetDialogExtent(o.x, o.y, o.x + 240, o.y + 60);
}

int STensorPlotItem::OnDialog(GuiDialog& d, const DialogEvent& e) {
  // The table stands inside the member because the flags are private; its ids must be those given
  // in BuildDialog.
  const TensorSwitch kTensorSwitches[] = {{700, &STensorPlotItem::local_, "local"},
                                          {701, &STensorPlotItem::transparent_, "transparent"},
                                          {702, &STensorPlotItem::effective_, "effective"}};
  if (e.code == DialogEvent::kInitialised) {
    // The event still goes on to the base class afterwards, so that its controls are set too.
    for (const TensorSwitch& s : kTensorSwitches) d.SetItemState(s.id, this->*s.flag);
  } else if (e.code == DialogEvent::kCommand) {
    for (const TensorSwitch& s : kTensorSwitches) {
      if (e.id != s.id) continue;
      bool& flag = this->*s.flag;
      // A click flips the stored flag and the box is then set from it, so the flag decides what is
      // shown.
      flag = !flag;
      d.SetItemState(s.id, flag);
      return 1;
    }
  }
  return SurfacePlotItem::OnDialog(d, e);
}

void STensorPlotItem::DialogChanges(const PlotItemBase& work, std::string& words) const {
  const TensorSwitch kTensorSwitches[] = {{700, &STensorPlotItem::local_, "local"},
                                          {701, &STensorPlotItem::transparent_, "transparent"},
                                          {702, &STensorPlotItem::effective_, "effective"}};
  SurfacePlotItem::DialogChanges(work, words);
  auto* w = dynamic_cast<const STensorPlotItem*>(&work);
  if (!w) return;
  // Each difference becomes words that Parse accepts, such as "local on".
  for (const TensorSwitch& s : kTensorSwitches)
    if (w->*s.flag != this->*s.flag) AddDialogWord(words, std::string(s.keyword) + (w->*s.flag ? " on" : " off"));
}
