/*
 * Shows tracked particles in a view as tails, heads or both, as two switches choose. Draw walks
 * the particle list of the view's own model, so a view never shows another model's particles.
 * Parse, the check boxes and CreateFromCommand all set the same two switches, and DialogChanges
 * turns a dialog's edits back into the words that Parse reads. The item type makes an item only
 * while the model has tracking switched on.
 */
#include "plot/track_item.h"

#include <vector>

#include "base/app.h"
#include "base/command.h"
#include "base/dialog_controls.h"
#include "base/savestream.h"
#include "model/model.h"
#include "model/model_settings.h"
#include "modes/particle_part.h"
#include "modes/particles.h"
#include "view/model_view.h"

TrackPlotItem::TrackPlotItem(ViewPort* owner, bool tails, bool heads)
    : PlotItemBase(owner, 42, 1), tails_(tails), heads_(heads) {
  SetKeywordFlags(kScale | kRange);
  scale_ = 0.002;
}

void TrackPlotItem::Draw(int32_t changeMask) {
  DrawLegend(changeMask);
  if (!tails_ && !heads_) return;
  state_.SetPen(LineStyle());
  state_.SetPenWidth(0);
  SetPen(GetColorIndex(0));
  LegendLine();
  ViewWindow* w = Window();
  if (!w) return;
  const ExtentRect& v = w->GetCamera()->Visible();
  // Half the width of a head's cross, taken from the visible width so that heads keep their size
  // on screen at any zoom: a window 100 units wide at the scale 0.002 gives 0.2, a cross 0.4 wide.
  const double s = scale_ * (v.x1 - v.x0);
  // The particles of the view's model, whichever model is current.
  auto* view = dynamic_cast<ModelView*>(Owner());
  ParticleList& particles = view ? particle_track::PartOf(view->TheModel()).list : TheParticleList();
  std::vector<TrackPoint> points;
  for (uint32_t i = 0; i < particles.Count(); ++i) {
    const Particle& p = *particles.At(i);
    p.GetTrackPositions(points);
    const size_t n = points.size();
    auto at = [&points](size_t k) {
      const double* q = points[k].position;
      return Vec3{q[0], q[1], q[2]};
    };
    // A tail needs two points and the particle's own keepTail; a head needs neither, so a particle
    // without a tail can still show its cross.
    if (tails_ && n > 1 && p.keepTail)
      for (size_t k = 1; k < n; ++k) DrawModelLine(at(k - 1), at(k));
    if (heads_ && n >= 1) {
      DVect2 c;
      w->Project(at(n - 1), c);
      w->DrawSegment({c.x - s, c.y - s}, {c.x + s, c.y + s}, &state_);
      w->DrawSegment({c.x - s, c.y + s}, {c.x + s, c.y - s}, &state_);
    }
  }
}

int TrackPlotItem::Parse(CommandType& interp) {
  const int code = PlotItemBase::Parse(interp);
  // The base class reads the common words first. If neither it nor this item knows the word, its
  // code goes back to the caller unchanged.
  if (code == 0) return 0;
  int word = 0;
  if (interp.MatchKeyword("head tail ", word) != 0) return code;
  bool on = true;
  if (interp.HasToken() && interp.CheckBool(&on) != CommandType::kOk) on = true;
  (word == 1 ? heads_ : tails_) = on;
  return 0;
}

void TrackPlotItem::Copy(const PlotItemBase& other) {
  PlotItemBase::Copy(other);
  if (auto* o = dynamic_cast<const TrackPlotItem*>(&other)) {
    tails_ = o->tails_;
    heads_ = o->heads_;
  }
}

void TrackPlotItem::Save(SaveStream& s) const {
  PlotItemBase::Save(s);
  s.WriteU8(tails_);
  s.WriteU8(heads_);
}

void TrackPlotItem::Restore(SaveStream& s) {
  PlotItemBase::Restore(s);
  // Older files hold no switches here. Reading them anyway would take bytes that belong to
  // whatever follows, so the switches stay as they are.
  if (CurrentRestoreVersions().program < 302) return;
  tails_ = s.ReadU8() != 0;
  heads_ = s.ReadU8() != 0;
}

void TrackPlotItem::BuildDialog(GuiDialog& d) {
  using namespace control_type;
  PlotItemBase::BuildDialog(d);
  const int32_t x = DialogExtent().right / 3, y = DialogExtent().bottom;
  d.AddControl(kStatic, -1, x, y, 150, 15, "Plot track:", 0);
  d.AddControl(kCheckBox, 600, x, y + 20, 230, 15, "Tails", 1);
  d.AddControl(kCheckBox, 601, x, y + 40, 230, 15, "Heads ", 1);
}

int TrackPlotItem::OnDialog(GuiDialog& d, const DialogEvent& e) {
  if (e.code == DialogEvent::kCommand && e.id == 600) {
    tails_ = !tails_;
    d.SetItemState(600, tails_);
  } else if (e.code == DialogEvent::kCommand && e.id == 601) {
    heads_ = !heads_;
    d.SetItemState(601, heads_);
  } else if (e.code == DialogEvent::kInitialised) {
    d.SetItemState(600, tails_);
    d.SetItemState(601, heads_);
  }
  // The base class sees every event, including those handled above.
  return PlotItemBase::OnDialog(d, e);
}

// What the check boxes changed, as "tail" and "head" with their switch.
void TrackPlotItem::DialogChanges(const PlotItemBase& work, std::string& words) const {
  PlotItemBase::DialogChanges(work, words);
  auto* w = dynamic_cast<const TrackPlotItem*>(&work);
  if (!w) return;
  if (w->tails_ != tails_) AddDialogWord(words, w->tails_ ? "tail on" : "tail off");
  if (w->heads_ != heads_) AddDialogWord(words, w->heads_ ? "head on" : "head off");
}

namespace {

class TrackType : public PlotItemTypeOf<TrackPlotItem> {
 public:
  TrackType() : PlotItemTypeOf(42, "track ", 4670) {}
  PlotItem* CreateFromCommand(CommandType& interp, int& position, ViewPort& view) override {
    // Tested before any word is matched, so that position stays untouched when tracking is off.
    if (!ModelOf(view).Settings().tracking) return nullptr;
    int word = 0;
    if (interp.MatchKeyword("track ", word, &position) != 0) return nullptr;
    bool heads = interp.MatchKeyword("head ", word, &position) == 0;
    bool tails = interp.MatchKeyword("tail ", word, &position) == 0;
    // A bare "track" shows tails, while "track head" shows heads alone.
    if (!heads && !tails) tails = true;
    return new TrackPlotItem(&view, tails, heads);
  }
  PlotItem* CreateFromMenu(int32_t id, ViewPort& view) override {
    if (id != 4670 || !ModelOf(view).Settings().tracking) return nullptr;
    return new TrackPlotItem(&view, true, false);
  }
};

}  // namespace

void InstallTrackItem() { static TrackType track; }
