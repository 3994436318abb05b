/*
 * Draws the triangles of the generator's geometry, as outlines of volumes and as surfaces that can
 * be filled, shaded and marked with normals and ids. Draw walks the active geometry store: volume
 * triangles are filtered by the range alone and outlined in a colour for each volume, while
 * surface triangles must pass Chosen and go on to DrawSurfaceTriangle. The options and the filter
 * are held in the item, where commands, the dialog and saved files set them. The type class at the
 * end makes items of the right kind from a command word or a menu id.
 */
#include "plot/topography_item.h"

#include <algorithm>
#include <cmath>

#include "base/app.h"
#include "base/command.h"
#include "base/dialog_controls.h"
#include "base/savestream.h"
#include "base/stream.h"
#include "generate/gen_geometry.h"
#include "plot/triad.h"
#include "view/model_view.h"

namespace {

constexpr int32_t kFill = 600, kNormal = 601, kShade = 602, kSurfaceId = 603, kName = 604, kShowId = 605;

const char* OnOff(bool on) { return on ? "On" : "Off"; }
const char* OnOffWord(bool on) { return on ? "on" : "off"; }

// A corner without a point counts as the origin, so callers need no null test.
Vec3 Corner(const GenTriangle& t, int k) { return t.Point(k) ? t.Point(k)->Position() : Vec3{0, 0, 0}; }

Vec3 Centroid(const GenTriangle& t) {
  double c[3];
  t.GetPosition(c);
  return {c[0], c[1], c[2]};
}

// The triangle's longest edge: the length measure of its triad.
double LongestEdge(const GenTriangle& t) {
  double longest = 0.0;
  // The remainder closes the ring: the edges run 0 to 1, 1 to 2 and 2 to 0.
  for (int k = 0; k < 3; ++k) longest = std::max(longest, (Corner(t, (k + 1) % 3) - Corner(t, k)).Length());
  return longest;
}

}  // namespace

TopographyPlotItem::TopographyPlotItem(ViewPort* owner, int32_t kind) : PlotItemBase(owner, 36, 3), kind_(kind) {
  SetKeywordFlags(kScale | kRange);
  scale_ = 0.2;
}

String TopographyPlotItem::DisplayName() const {
  if (kind_ == kSurfaces) return "Surface topography";
  if (kind_ == kVolumes) return "Volume";
  return "Volume and Surface topography";
}

bool TopographyPlotItem::IsAffectedBy(int32_t changeMask) const {
  const uint32_t bits = (1u << 20) | (1u << 28) | (1u << 29) | (1u << 30) | (1u << 31);
  // The mask is tested unsigned, because bit 31 is the sign bit of an int32_t.
  return (uint32_t(changeMask) & bits) != 0;
}

bool TopographyPlotItem::Chosen(const GenTriangle& t) const {
  // A name takes precedence: once one is set the surface id is not looked at. With no name, id 0
  // lets all surfaces through. The range applies in either case.
  if (!name_.IsEmpty()) {
    if (t.GetName().CompareString(name_) != 0) return false;
  } else if (surfaceId_ != 0 && t.GetSurfaceId() != surfaceId_) {
    return false;
  }
  return range_.IsIn(&t);
}

void TopographyPlotItem::Draw(int32_t changeMask) {
  DrawLegend(changeMask);
  state_.SetPenWidth(0);
  state_.SetPen(LineStyle());
  const GenGeometry* store = ActiveGenGeometry(TheModel());
  // The legend is already drawn by now, so an item without geometry still shows its heading.
  if (!store || !Window()) return;
  auto outline = [this](const GenTriangle& t) {
    // Starting at corner 2 lets three lines close the outline: 2 to 0, 0 to 1 and 1 to 2.
    MoveTo(Corner(t, 2));
    for (int k = 0; k < 3; ++k) LineTo(Corner(t, k));
  };
  if (kind_ == kVolumes) {
    // Colours start at 1, as index 0 is used for the surfaces. The index also moves on for a
    // volume whose triangles all fall outside the range, so colours do not shift with the range.
    uint32_t i = 1;
    for (const GenVolume* volume : store->Volumes()) {
      SetPen(GetColorIndex(i));
      LegendText("  Volume " + IntToString(volume->Number()), GetColorIndex(i));
      LegendLine();
      for (const GenTriangle* t = volume->First(); t; t = t->Next()) {
        if (owner_) owner_->PollKey();
        if (range_.IsIn(t)) outline(*t);
      }
      ++i;
    }
  }
  SetPen(GetColorIndex(0));
  bool first = true;
  for (const GenTriangle* t : store->Triangles()) {
    if (owner_) owner_->PollKey();
    if (!Chosen(*t)) continue;
    // The legend entry waits for the first triangle that passes, so it does not appear when none
    // does.
    if (first) {
      LegendText("  User defined Surfaces", GetColorIndex(0));
      LegendLine();
      first = false;
    }
    DrawSurfaceTriangle(*t);
  }
}

void TopographyPlotItem::DrawSurfaceTriangle(const GenTriangle& t) {
  ViewWindow& w = *Window();
  const Vec3 corners[3] = {Corner(t, 0), Corner(t, 1), Corner(t, 2)};
  // The fill comes before the outline, normal and id, which it would otherwise cover.
  if (fill_) {
    Color c = GetColor(2);
    if (!ColourOutput()) {
      // Equal red, green and blue give a grey of the colour's own brightness.
      const double grey = c.Gray();
      c.SetRed(grey);
      c.SetGreen(grey);
      c.SetBlue(grey);
    }
    auto* view = dynamic_cast<ModelView*>(owner_);
    // Full intensity is used when shading is off, and also when the owner is not a ModelView and
    // so has no light to ask.
    c.Shade(shade_ && view ? view->LightIntensity(t.Normal()) : 1.0);
    // The fill takes the colour itself: on monochrome output it is already grey.
    SetPen(Match(c), false);
    w.FillPolygon(corners, 3, &state_);
    // The fill changed the pen, so the outline needs its own colour set again.
    SetPen(GetColorIndex(0));
  }
  MoveTo(corners[2]);
  for (const Vec3& p : corners) LineTo(p);
  const Vec3 centre = Centroid(t);
  if (normal_) {
    const Vec3& n = t.Normal();
    Vec3 a1 = corners[0] - centre;
    // Takes away the part along n, leaving an axis in the triangle's plane; n must have unit
    // length for this. With a1 = (1, 0, 0.5) and n = (0, 0, 1) the result is (1, 0, 0).
    a1 = a1 - n * Vec3::Dot(a1, n);
    const double length = a1.Length();
    // If nothing is left in the plane there is no direction to use, and the triad is left out
    // rather than divided by zero.
    if (length > 0.0) {
      a1 = a1 * (1.0 / length);
      // The second axis, n cross a1, makes the set right-handed. The size follows the triangle: a
      // longest edge of 10 at scale 0.2 gives 2.
      DrawTriad(*this, centre, scale_ * LongestEdge(t), a1, Vec3::Cross(n, a1), n);
      SetPen(GetColorIndex(0));
    }
  }
  if (showId_) {
    DVect2 p;
    w.Project(centre, p);
    w.TextAt(p, IntToString(t.GetSurfaceId()), &state_);
  }
}

int TopographyPlotItem::Parse(CommandType& interp) {
  const int code = PlotItemBase::Parse(interp);
  if (code == 0) return 0;
  int word = 0;
  if (interp.MatchKeyword("fill shade normal surfid name showid ", word) != 0) return code;
  // Word numbers follow the order in the keyword string, so a new word has to be added in both
  // places.
  switch (word) {
    case 1:
      fill_ = interp.GetBool();
      break;
    case 2:
      shade_ = interp.GetBool();
      break;
    case 3:
      normal_ = interp.GetBool();
      break;
    case 4:
      surfaceId_ = interp.GetInt();
      break;
    case 5:
      name_ = interp.GetString();
      break;
    // This is showid, word 6; words that did not match have returned above.
    default:
      showId_ = interp.GetBool();
      break;
  }
  return 0;
}

void TopographyPlotItem::List(TextOStream& out) {
  PlotItemBase::List(out);
  out << "         Fill : " << OnOff(fill_) << "\n";
  out << "        Shade : " << OnOff(shade_) << "\n";
  out << "      Normals : " << OnOff(normal_) << "\n";
  out << "   Surface ID : " << IntToString(surfaceId_).str() << "\n";
  out << "         Name : " << name_.str() << "\n";
  out << "     Show IDs : " << OnOff(showId_) << "\n";
}

void TopographyPlotItem::Copy(const PlotItemBase& other) {
  PlotItemBase::Copy(other);
  // The kind is copied along with the options, so a copy shows the same geometry as its source.
  if (auto* o = dynamic_cast<const TopographyPlotItem*>(&other)) {
    fill_ = o->fill_;
    shade_ = o->shade_;
    normal_ = o->normal_;
    surfaceId_ = o->surfaceId_;
    kind_ = o->kind_;
    name_ = o->name_;
    showId_ = o->showId_;
  }
}

void TopographyPlotItem::Save(SaveStream& s) const {
  // The order of the fields is the file format: Restore has to read them in just this sequence.
  PlotItemBase::Save(s);
  s.WriteU8(fill_);
  s.WriteU8(shade_);
  s.WriteU8(normal_);
  s.WriteI32(surfaceId_);
  s.WriteI32(kind_);
  SaveString(s, name_);
  s.WriteU8(showId_);
}

// Files before program version 188 hold no record of the item at all.
void TopographyPlotItem::Restore(SaveStream& s) {
  // Returns before the base class reads, so nothing is taken from the stream and the item keeps
  // the values it has.
  if (CurrentRestoreVersions().program < 188) return;
  PlotItemBase::Restore(s);
  fill_ = s.ReadU8() != 0;
  shade_ = s.ReadU8() != 0;
  normal_ = s.ReadU8() != 0;
  surfaceId_ = s.ReadI32();
  kind_ = s.ReadI32();
  RestoreString(s, name_);
  showId_ = s.ReadU8() != 0;
}

void TopographyPlotItem::BuildDialog(GuiDialog& d) {
  using namespace control_type;
  PlotItemBase::BuildDialog(d);
  const PixelPoint o = NextDialogOrigin(10);
  d.AddControl(kCheckBox, kFill, o.x, o.y, 230, 15, "~Fill", 1);
  d.AddControl(kCheckBox, kNormal, o.x, o.y + 20, 230, 15, "~Normal", 1);
  d.AddControl(kCheckBox, kShade, o.x, o.y + 40, 230, 15, "~Shade", 1);
  d.AddControl(kEditPrompt, kSurfaceId, o.x + 240, o.y, 230, 15, "         ~ID", 1);
  d.AddControl(kEditPrompt, kName, o.x + 240, o.y + 20, 230, 15, "N~ame ", 1);
  d.AddControl(kCheckBox, kShowId, o.x + 240, o.y + 40, 230, 15, "Show~Id ", 1);
  SetDialogExtent(o.x, o.y, o.x + 480, o.y + 60);
}

int TopographyPlotItem::OnDialog(GuiDialog& d, const DialogEvent& e) {
  if (e.code == DialogEvent::kInitialised) {
    d.SetItemState(kFill, fill_);
    d.SetItemState(kNormal, normal_);
    d.SetItemState(kShade, shade_);
    d.SetItemInt(kSurfaceId, surfaceId_);
    d.SetItemText(kName, name_);
    d.SetItemState(kShowId, showId_);
    // The base class gets this event as well, to fill in its own controls.
    return PlotItemBase::OnDialog(d, e);
  }
  if (e.code != DialogEvent::kCommand) return PlotItemBase::OnDialog(d, e);
  const bool escape = e.notification == DialogEvent::kEscape;
  bool* flag = nullptr;
  switch (e.id) {
    case kFill:
      flag = &fill_;
      break;
    case kNormal:
      flag = &normal_;
      break;
    case kShade:
      flag = &shade_;
      break;
    case kShowId:
      flag = &showId_;
      break;
    case kSurfaceId:
      // Escape drops the typed text. In both cases the stored value is written back, so the field
      // shows what the item holds.
      if (!escape) surfaceId_ = d.GetItemInt(kSurfaceId);
      d.SetItemInt(kSurfaceId, surfaceId_);
      return 1;
    case kName:
      if (!escape) name_ = d.GetItemText(kName);
      d.SetItemText(kName, name_);
      return 1;
    default:
      // Returning here means the flag pointer is set whenever the toggle below is reached.
      return PlotItemBase::OnDialog(d, e);
  }
  *flag = !*flag;
  d.SetItemState(e.id, *flag);
  return 1;
}

void TopographyPlotItem::DialogChanges(const PlotItemBase& work, std::string& words) const {
  PlotItemBase::DialogChanges(work, words);
  auto* w = dynamic_cast<const TopographyPlotItem*>(&work);
  if (!w) return;
  // The words use the values of the edited copy and are ones Parse understands, for example "fill
  // on".
  if (w->fill_ != fill_) AddDialogWord(words, std::string("fill ") + OnOffWord(w->fill_));
  if (w->normal_ != normal_) AddDialogWord(words, std::string("normal ") + OnOffWord(w->normal_));
  if (w->shade_ != shade_) AddDialogWord(words, std::string("shade ") + OnOffWord(w->shade_));
  if (w->surfaceId_ != surfaceId_) AddDialogWord(words, "surfid " + IntToString(w->surfaceId_).str());
  // The quotes keep a name with spaces together as one argument.
  if (w->name_.str() != name_.str()) AddDialogWord(words, "name '" + w->name_.str() + "'");
  if (w->showId_ != showId_) AddDialogWord(words, std::string("showid ") + OnOffWord(w->showId_));
}

namespace {

// Has its own creation methods because one type serves several kinds, and the kind must be known
// when the item is made.
class TopographyType : public PlotItemTypeOf<TopographyPlotItem> {
 public:
  TopographyType() : PlotItemTypeOf(36, "topograph volume ", 4665) {}
  PlotItem* CreateFromCommand(CommandType& interp, int& position, ViewPort& view) override {
    int kind = 0;
    if (interp.MatchKeyword("topograph volume ", kind, &position) != 0) return nullptr;
    // The number of the matched word is passed on as the kind, so the order of the words must
    // agree with the kind constants.
    return new TopographyPlotItem(&view, kind);
  }
  PlotItem* CreateFromMenu(int32_t id, ViewPort& view) override {
    // The menu command makes the volume kind only.
    return id == 4665 ? new TopographyPlotItem(&view, TopographyPlotItem::kVolumes) : nullptr;
  }
};

}  // namespace

// Built once, on the first call, and kept until the program ends.
void InstallTopographyItem() { static TopographyType topography; }
