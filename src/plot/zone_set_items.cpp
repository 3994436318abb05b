/*
 * Draws the zones of the model as lines in three ways: every grid edge once, the outer faces of
 * the chosen set, or those outer faces that look towards the eye. Each Draw first calls
 * PrepareZones, which rewrites the marks kept in the zones' own flags, then SetUpPen, and only
 * then walks the zones and asks Selected about each. Selected and ShowsFace read those marks, so
 * their answers hold only after the marking pass has covered the whole model. The null filter
 * follows the same item through commands, dialog, copy and save.
 */
#include "plot/zone_set_items.h"

#include "base/command.h"
#include "base/savestream.h"
#include "model/grid.h"
#include "model/model.h"
#include "model/model_settings.h"
#include "model/zone.h"
#include "model/zone_models.h"
#include "view/model_view.h"

// The magnification starts at 1 in large strain and 0 otherwise, which is the value PrepareZones
// treats as undistorted; a null owner gives 0. The plane keyword is accepted only if planeWords is
// set.
ZoneSetPlotItem::ZoneSetPlotItem(ViewPort* owner, int32_t typeId, bool planeWords, uint32_t colourCount)
    : PlotItemBase(owner, typeId, colourCount) {
  SetKeywordFlags(kRange | kMagfac | (planeWords ? uint32_t(kPlane) : 0u));
  magfac_ = owner && ModelOf(*owner).Settings().largeStrain ? 1.0 : 0.0;
}

// The base class gets the first try at the word. A code of 0 means the word was taken, and if
// "null" does not match either, the base's own code goes back to the caller.
int ZoneSetPlotItem::Parse(CommandType& interp) {
  const int code = PlotItemBase::Parse(interp);
  if (code == 0) return 0;
  int word = 0;
  if (interp.MatchKeyword("null", word) == 0) {
    nullOnly_ = interp.GetBool();
    return 0;
  }
  return code;
}

void ZoneSetPlotItem::Copy(const PlotItemBase& other) {
  PlotItemBase::Copy(other);
  // The cast is to the shared base, so the filter also passes between different kinds, such as
  // from a grid item to a boundary item. Any other item hands over only its base part.
  if (auto* o = dynamic_cast<const ZoneSetPlotItem*>(&other)) nullOnly_ = o->nullOnly_;
}

// The filter is one byte after the base data; Restore has to read in the same order.
void ZoneSetPlotItem::Save(SaveStream& s) const {
  PlotItemBase::Save(s);
  s.WriteU8(nullOnly_);
}

void ZoneSetPlotItem::Restore(SaveStream& s) {
  PlotItemBase::Restore(s);
  nullOnly_ = s.ReadU8() != 0;
}

bool ZoneSetPlotItem::Selected(const Zone& zone) const {
  if (!(zone.Flags() & kZoneInRangeMark)) return false;
  // With the filter on, only null zones pass; with it off, non-null zones pass here at once. What
  // falls through is a null zone with the filter off, which needs a nonzero ModeMark and a model
  // of that mode.
  if (nullOnly_ || !zone.IsNull()) return zone.IsNull() == nullOnly_;
  const uint32_t mark = ModeMark();
  return mark != 0 && HasModelOfKind(TheModel(), zone, mark);
}

// Faces with fewer than three grid points enclose no area and are refused. A missing neighbour
// means the face lies on the outside of the model, so it shows.
bool ZoneSetPlotItem::ShowsFace(const Zone& zone, int face) const {
  if (zone.FaceGpCount(face) < 3) return false;
  const Zone* across = zone.Neighbour(face);
  return !across || !Selected(*across);
}

void ZoneSetPlotItem::PrepareZones(int32_t changeMask) {
  DrawLegend(changeMask);
  Model& model = TheModel();
  // The legend mentions distortion only when the factor differs from this value: a factor of 1 is
  // silent in large strain but reported in small strain.
  const double rest = model.Settings().largeStrain ? 1.0 : 0.0;
  if (owner_ && owner_->Caption()) {
    if ((flags_ & kMagfac) && magfac_ != rest) LegendText("  Exaggerated Grid Distortion ", ForegroundIndex());
    if (nullOnly_) LegendText("  Null zones only", ForegroundIndex());
  }
  PushStatus("<< Marking Zones in Range >>");
  // An item without range elements takes in the whole model.
  const bool everything = range_.ElementCount() == 0;
  for (Zone* z : model.Zones()) {
    owner_->PollKey();
    // Both marks are cleared, since they outlive a drawing pass and a left-over drawn mark would
    // make the grid item omit edges.
    uint32_t flags = z->Flags() & ~(kZoneInRangeMark | kZoneDrawnMark);
    if (everything || range_.IsIn(z)) flags |= kZoneInRangeMark;
    z->SetFlags(flags);
  }
  PopStatus();
}

void ZoneSetPlotItem::SetUpPen() {
  state_.SetPen(LineStyle());
  state_.SetPenWidth(0);
  SetPen(GetColorIndex(0));
  LegendLine();
}

void ZoneSetPlotItem::DrawFace(ModelView& view, const Zone& zone, int face) {
  if (planeBits_) {
    view.DrawCutOutline(*this, zone, face, &state_, magfac_);
    return;
  }
  ViewWindow& w = *view.DrawingWindow();
  const int n = zone.FaceGpCount(face);
  DVect2 p;
  // Starting at the last point closes the outline without an extra step: with n = 4 the pen moves
  // to point 3, then draws to 0, 1, 2 and 3, giving four edges.
  w.Project(view.Displaced(*zone.GetFaceGp(face, n - 1), magfac_), p);
  w.MoveTo(p, &state_);
  for (int i = 0; i < n; ++i) {
    w.Project(view.Displaced(*zone.GetFaceGp(face, i), magfac_), p);
    w.LineTo(p, &state_);
  }
}

// ---------------------------------------------------------------------------
// Grid

void GridPlotItem::Draw(int32_t changeMask) {
  auto* view = dynamic_cast<ModelView*>(owner_);
  if (!view || !view->DrawingWindow()) return;
  PrepareZones(changeMask);
  SetUpPen();
  ViewWindow& w = *view->DrawingWindow();
  DVect2 c[8];
  // Zones are visited in list order, so of two neighbours the one met first draws the edges of
  // their common face and the later one leaves them out. A null neighbour counts as not drawn.
  auto drawn = [](const Zone* z) { return z && (z->Flags() & kZoneDrawnMark); };
  auto segment = [&](int a, int b) {
    w.MoveTo(c[a], &state_);
    w.LineTo(c[b], &state_);
  };
  auto loop = [&](int a, int b, int d, int e) {
    w.MoveTo(c[a], &state_);
    w.LineTo(c[b], &state_);
    w.LineTo(c[d], &state_);
    w.LineTo(c[e], &state_);
    w.LineTo(c[a], &state_);
  };
  for (Zone* z : view->TheModel().Zones()) {
    view->PollKey();
    if (!Selected(*z)) continue;
    z->SetFlags(z->Flags() | kZoneDrawnMark);
    if (planeBits_) {
      const int side = view->ClassifyByPlane(*z, magfac_);
      // A cut zone is drawn only as the outlines where the plane meets its faces. A zone wholly on
      // one side goes on to the ordinary edges only if the bit for that side is set.
      if (side == ModelView::kCut) {
        for (int f = 0; f < 6; ++f)
          if (z->FaceGpCount(f) >= 3) view->DrawCutOutline(*this, *z, f, &state_, magfac_);
        continue;
      }
      if (side == ModelView::kWhollyInFront && !(planeBits_ & kInFront)) continue;
      if (side == ModelView::kWhollyBehind && !(planeBits_ & kBehind)) continue;
    }
    for (int k = 0; k < 8; ++k) w.Project(view->Displaced(*z->Gp(k), magfac_), c[k]);
    // The twelve edges of a zone are split so that none is drawn twice: faces 0 and 1 give a loop
    // of four each, and faces 2 and 3 give two each of the four edges that join the loops.
    if (!drawn(z->Neighbour(0))) loop(0, 1, 4, 2);
    if (!drawn(z->Neighbour(1))) loop(3, 6, 7, 5);
    if (!drawn(z->Neighbour(2))) {
      segment(0, 3);
      segment(2, 5);
    }
    if (!drawn(z->Neighbour(3))) {
      segment(1, 6);
      segment(4, 7);
    }
  }
}

// ---------------------------------------------------------------------------
// Boundary and sketch

void BoundaryPlotItem::Draw(int32_t changeMask) {
  auto* view = dynamic_cast<ModelView*>(owner_);
  if (!view || !view->DrawingWindow()) return;
  PrepareZones(changeMask);
  SetUpPen();
  for (Zone* z : view->TheModel().Zones()) {
    view->PollKey();
    if (!Selected(*z)) continue;
    // A face between two selected zones is refused from both sides, so what remains is the surface
    // of the selected set.
    for (int f = 0; f < 6; ++f)
      if (ShowsFace(*z, f)) DrawFace(*view, *z, f);
  }
}

void SketchPlotItem::Draw(int32_t changeMask) {
  auto* view = dynamic_cast<ModelView*>(owner_);
  if (!view || !view->DrawingWindow()) return;
  PrepareZones(changeMask);
  SetUpPen();
  const Vec3 eye = view->Eye();
  for (Zone* z : view->TheModel().Zones()) {
    view->PollKey();
    if (!Selected(*z)) continue;
    for (int f = 0; f < 6; ++f) {
      if (!ShowsFace(*z, f)) continue;
      // The face normal at the drawn positions (Evaluate takes the factor
      // as drawing does, in either strain mode).
      double n[3];
      ZoneFace(z, f).Evaluate(n, magfac_);
      const Vec3 v = view->Displaced(*z->GetFaceGp(f, 0), magfac_);
      // The sign of the dot product tells which way the face looks. With the eye at z = 10 and a
      // face at z = 0, a normal of (0,0,1) gives d = -10 and the face is drawn, while (0,0,-1)
      // gives 10 and it is skipped. An edge-on face gives 0 and is kept.
      const double d = (v.x - eye.x) * n[0] + (v.y - eye.y) * n[1] + (v.z - eye.z) * n[2];
      if (d <= 0) DrawFace(*view, *z, f);
    }
  }
}

// The type objects are function-local statics, so they are built on the first call and a later
// call adds nothing. The numbers 20, 21 and 35 must equal the type ids the constructors pass to
// the base.
void InstallZoneSetItems() {
  static PlotItemTypeOf<GridPlotItem> grid(20, "grid", 4116);
  static PlotItemTypeOf<BoundaryPlotItem> boundary(21, "boundary", 4117);
  static PlotItemTypeOf<SketchPlotItem> sketch(35, "sketch", 4118);
}

void ZoneSetPlotItem::BuildDialog(GuiDialog& d) {
  PlotItemBase::BuildDialog(d);
  // The origin is asked for after the base has placed its controls, so the check box follows them;
  // the extent is then enlarged to cover it.
  const PixelPoint o = NextDialogOrigin();
  d.AddControl(control_type::kCheckBox, 500, o.x, o.y, 230, 15, "~Null zones", 1);
  SetDialogExtent(o.x, o.y, o.x + 240, o.y + 20);
}

// Control 500 is the check box from BuildDialog. A click flips the flag and redraws the box from
// it, and returns 1 without asking the base; the initialising event goes on to the base too.
int ZoneSetPlotItem::OnDialog(GuiDialog& d, const DialogEvent& e) {
  if (e.code == DialogEvent::kInitialised) {
    d.SetItemState(500, nullOnly_);
  } else if (e.code == DialogEvent::kCommand && e.id == 500) {
    nullOnly_ = !nullOnly_;
    d.SetItemState(500, nullOnly_);
    return 1;
  }
  return PlotItemBase::OnDialog(d, e);
}

void ZoneSetPlotItem::DialogChanges(const PlotItemBase& work, std::string& words) const {
  PlotItemBase::DialogChanges(work, words);
  auto* w = dynamic_cast<const ZoneSetPlotItem*>(&work);
  // The change is written as command words that Parse understands, with the value of the work
  // item, and only if the two items differ.
  if (w && w->nullOnly_ != nullOnly_) AddDialogWord(words, w->nullOnly_ ? "null on" : "null off");
}
