/*
 * Plots interfaces in two ways: as elements, either outlined or painted with contours of a node
 * quantity, and as circles on nodes coloured by their contact state. For contours, BuildFaces
 * turns accepted elements into faces, folds their node values into a minimum and maximum and then
 * computes the levels; the location plot bypasses this and draws lines and labels directly. The
 * slip item reads its state from each node's model. Two type objects share the command word
 * "interface" and tell their commands apart by a following "slip". Saved fields are read back in
 * the order written, subject to the program version.
 */
#include "plot/interface_items.h"

#include <cfloat>
#include <cmath>
#include <memory>

#include "base/app.h"
#include "base/command.h"
#include "base/savestream.h"
#include "base/stream.h"
#include "mechanics/interface/interface.h"
#include "mechanics/interface/interface_node.h"
#include "model/geom_vec.h"
#include "model/model.h"
#include "view/model_view.h"

namespace {

// The shift is done on unsigned values because bit 31 is tested too.
bool HasBit(int32_t mask, int bit) { return (uint32_t(mask) & (1u << bit)) != 0; }

// Also where the squares of the components pass the range of doubles.
double Magnitude(const double v[3]) { return geom::WideNorm(geom::V(v)); }

Vec3 At(const InterfaceNode& node) { return {node.position[0], node.position[1], node.position[2]}; }

// Whether an element is drawn: its host zone is not a null zone.
bool HostShown(const InterfaceElem& element) {
  // An element without a host zone is shown as well; only a host that exists and is null hides it.
  const Zone* zone = element.Host().GetZone();
  return !zone || !zone->IsNull();
}

// One interface element as a painted face: its three nodes' positions and
// values, labelled with the interface's id or the element's.
class InterfaceFace : public PlotFace {
 public:
  static constexpr uint8_t kInterface = 4;
  // Positions and ids are copied here, so UpdatePosition must have run on the nodes before a face
  // is built.
  InterfaceFace(const InterfaceElem& element, uint32_t label) : PlotFace(kInterface), label_(label) {
    for (int k = 0; k < 3; ++k) {
      corners_[k] = At(*element.Node(k));
      ids_[k] = element.Node(k)->id;
    }
  }

  int VertexCount() const override { return 3; }
  // The second argument is ignored: the corners come back as they were captured.
  Vec3 Position(int vertex, double) const override { return corners_[vertex]; }
  void SetValue(int vertex, double value) override { values_[vertex] = value; }
  double Value(int vertex) const override { return values_[vertex]; }
  uint32_t GpId(int vertex) const override { return ids_[vertex]; }
  uint32_t ZoneId() const override { return label_; }
  // No normal is kept in the face; BuildFaces computes the light from the element's own normal.
  Vec3 Normal() const override { return {0, 0, 0}; }

 private:
  Vec3 corners_[3];
  double values_[3] = {0, 0, 0};
  uint32_t ids_[3] = {0, 0, 0};
  uint32_t label_;
};

const char* OnOff(bool on) { return on ? "On" : "Off"; }

}  // namespace

// ---------------------------------------------------------------------------
// The interface contour and locations

InterfacePlotItem::InterfacePlotItem(ViewPort* owner, uint32_t quantity) : GpContourPlotItem(owner, 295, quantity) {
  // Takes the plane and magfac keywords out of the flags that the base constructor has set,
  // leaving the others.
  SetKeywordFlags(Flags() & ~uint32_t(kPlane | kMagfac));
}

String InterfacePlotItem::Title() const {
  // Indexed by the quantity code, so the order must follow the codes; the empty first entry fills
  // index 0, which the range test below keeps from being used.
  static const char* const titles[] = {
      "", "Locations", "Shear Stress", "Normal Stress", "Penetration", "Shear Displacement", "Penetration"};
  return quantity_ >= kLocation && quantity_ <= kNormalDisplacement ? titles[quantity_] : "Plotting...";
}

String InterfacePlotItem::DisplayName() const { return "Interface " + Title(); }

bool InterfacePlotItem::IsAffectedBy(int32_t changeMask) const {
  return HasBit(changeMask, 21) || HasBit(changeMask, 29) || HasBit(changeMask, 30) || HasBit(changeMask, 31);
}

// The shear quantities are vector magnitudes and so never negative, while the normal stress is
// passed on with its sign. Penetration and normal displacement are the same number under two
// codes.
double InterfacePlotItem::NodeValue(const InterfaceNode& node) const {
  switch (quantity_) {
    case kShearStress:
      return Magnitude(node.shearStress);
    case kNormalStress:
      return node.normalStress;
    case kPenetration:
    case kNormalDisplacement:
      return node.DistanceToTarget();
    case kShearDisplacement:
      return Magnitude(node.shearDisplacement);
    default:
      return 0.0;
  }
}

void InterfacePlotItem::BuildFaces() {
  // The limits start inverted, so that a minimum still above the maximum after the loops shows
  // that no value was folded in.
  foundMinimum_ = DBL_MAX;
  foundMaximum_ = -DBL_MAX;
  undefined_ = false;
  PushStatus("<< Calculating Contour Values >>");
  for (Interface* i = TheModel().Part<InterfaceList>().Head(); i; i = InterfaceList::Next(i)) {
    if (!range_.IsIn(i)) continue;
    for (InterfaceElem* e = i->Elements().Head(); e; e = InterfaceElemList::Next(e)) {
      if (!HostShown(*e) || !range_.IsIn(e)) continue;
      Vec3 corners[3];
      for (int k = 0; k < 3; ++k) {
        // The position has to be refreshed before At reads it, here and again in the InterfaceFace
        // constructor.
        e->Node(k)->UpdatePosition();
        corners[k] = At(*e->Node(k));
      }
      double nearDepth, farDepth;
      // Rejected elements leave before Fold, so their values do not widen the contour range.
      if (!Accept(corners, 3, nearDepth, farDepth)) continue;
      InterfaceFace face(*e, elementNumbers_ ? e->Id() : i->Id());
      face.nearDepth = nearDepth;
      face.farDepth = farDepth;
      for (int k = 0; k < 3; ++k) {
        const double v = NodeValue(*e->Node(k));
        face.SetValue(k, v);
        Fold(v);
      }
      if (shade_) {
        double n[3];
        e->Normal(n);
        face.light = LightFactor({n[0], n[1], n[2]});
      }
      faces_.Append(face);
    }
  }
  PopStatus();
  // With nothing to draw, the levels are computed for 0 to 1 instead of the inverted start values.
  if (foundMinimum_ > foundMaximum_) {
    foundMinimum_ = 0.0;
    foundMaximum_ = 1.0;
  }
  levels_.Compute(foundMinimum_, foundMaximum_, undefined_);
}

void InterfacePlotItem::Draw(int32_t changeMask) {
  if (quantity_ != kLocation) {
    // Cleared before the base draws, so coordinate labels belong to the location plot only.
    gppos_ = false;
    // Bit 21 also raises bit 2 for the base: a mask of 0x200000 is passed on as 0x200004.
    if (HasBit(changeMask, 21)) changeMask |= 4;
    GpContourPlotItem::Draw(changeMask);
    return;
  }
  // The legend comes before the window test, so it is handled even when there is no window.
  DrawLegend(changeMask);
  ViewWindow* w = Window();
  if (!w) return;
  if (ShowsIds() || gpnum_) {
    const PixelSize size = w->Size();
    // The font size is a fraction of the window: a scale_ of 0.02 in a window 800 pixels wide
    // gives a width of 16.
    FontDesc font(FontDesc::Size(size.width * scale_), FontDesc::Size(size.height * scale_), 0, 0);
    font.faceName = "Arial";
    w->SetFont(font, &state_);
    state_.SetTextAlign(1, 1);
  }
  DrawLocations();
}

// Needs an existing window, since the pointer is dereferenced untested; Draw checks it before
// calling.
void InterfacePlotItem::DrawLocations() {
  ViewWindow& w = *Window();
  state_.SetPen(LineStyle());
  SetPen(GetColorIndex(0));
  auto label = [&](const Vec3& at, const String& text) {
    DVect2 p;
    w.Project(at, p);
    w.TextAt(p, text, &state_);
  };
  for (Interface* i = TheModel().Part<InterfaceList>().Head(); i; i = InterfaceList::Next(i)) {
    if (!range_.IsIn(i)) continue;
    for (InterfaceElem* e = i->Elements().Head(); e; e = InterfaceElemList::Next(e)) {
      if (owner_) owner_->PollKey();
      if (!HostShown(*e)) continue;
      for (int k = 0; k < 3; ++k) e->Node(k)->UpdatePosition();
      if (!range_.IsIn(e)) continue;
      // Starting at node 2 closes the triangle with three lines: 2 to 0, 0 to 1, 1 to 2.
      MoveTo(At(*e->Node(2)));
      for (int k = 0; k < 3; ++k) LineTo(At(*e->Node(k)));
      if (!ShowsIds() && !gpnum_ && !gppos_) continue;
      // Labels use the foreground colour; the pen is set back at the end of the loop body, so the
      // next outline has the item's colour again. Elements without labels skip both changes.
      SetPen(ForegroundIndex());
      if (ShowsIds()) {
        double c[3];
        e->GetPosition(c);
        label({c[0], c[1], c[2]}, UIntToString(elementNumbers_ ? e->Id() : i->Id()));
      }
      for (int k = 0; k < 3; ++k) {
        const InterfaceNode& node = *e->Node(k);
        // Nodes with id 0 get no number.
        if (gpnum_ && node.id != 0) label(At(node), UIntToString(node.id));
        if (gppos_) {
          auto fixed = [](double v) { return DoubleToString(v, 2, 3, 0).str(); };
          label(At(node), String("( " + fixed(node.position[0]) + ", " + fixed(node.position[1]) + ", " +
                                 fixed(node.position[2]) + " ) "));
        }
      }
      SetPen(GetColorIndex(0));
    }
  }
}

int InterfacePlotItem::Parse(CommandType& interp) {
  // The base tries the word first, and 0 means it was taken. If "elnum" does not match either, the
  // base's own code is returned, so the caller sees the base's verdict.
  const int code = GpContourPlotItem::Parse(interp);
  if (code == 0) return 0;
  int word = 0;
  if (interp.MatchKeyword("elnum", word) != 0) return code;
  elementNumbers_ = interp.GetBool();
  return 0;
}

void InterfacePlotItem::List(TextOStream& out) {
  GpContourPlotItem::List(out);
  out << "     Elem IDs : " << OnOff(elementNumbers_) << "\n";
}

void InterfacePlotItem::Copy(const PlotItemBase& other) {
  GpContourPlotItem::Copy(other);
  // Another kind of item passes on only its base settings; the flag here then stays as it was.
  if (auto* o = dynamic_cast<const InterfacePlotItem*>(&other)) elementNumbers_ = o->elementNumbers_;
}

void InterfacePlotItem::Save(SaveStream& s) const {
  GpContourPlotItem::Save(s);
  s.WriteU8(elementNumbers_);
}

void InterfacePlotItem::Restore(SaveStream& s) {
  GpContourPlotItem::Restore(s);
  // Saves of programs before 116 hold no such byte. Reading one anyway would shift everything that
  // follows in the stream.
  elementNumbers_ = CurrentRestoreVersions().program >= 116 ? s.ReadU8() != 0 : false;
}

namespace {

constexpr int32_t kElementNumbers = 700;

}  // namespace

void InterfacePlotItem::BuildDialog(GuiDialog& d) {
  GpContourPlotItem::BuildDialog(d);
  // Asked for after the base has added its controls, so the check box takes the next place.
  const PixelPoint o = NextDialogOrigin(230);
  d.AddControl(control_type::kCheckBox, kElementNumbers, o.x, o.y, 230, 15, "ElNum", 1);
  SetDialogExtent(o.x, o.y, o.x + 230, o.y + 20);
}

int InterfacePlotItem::OnDialog(GuiDialog& d, const DialogEvent& e) {
  if (e.code == DialogEvent::kInitialised) {
    // There is no return here: the base gets the initialising event too and sets up its own
    // controls.
    d.SetItemState(kElementNumbers, elementNumbers_);
  } else if (e.code == DialogEvent::kCommand && e.id == kElementNumbers) {
    // The click flips the member and the box is then set from it, so the two cannot drift apart.
    // Returning 1 keeps the event from the base.
    elementNumbers_ = !elementNumbers_;
    d.SetItemState(kElementNumbers, elementNumbers_);
    return 1;
  }
  return GpContourPlotItem::OnDialog(d, e);
}

void InterfacePlotItem::DialogChanges(const PlotItemBase& work, std::string& words) const {
  GpContourPlotItem::DialogChanges(work, words);
  auto* w = dynamic_cast<const InterfacePlotItem*>(&work);
  // Compares the dialog's working copy with this item and writes a word only for a difference, in
  // the form Parse reads: off here and on in the copy gives "elnum on".
  if (w && w->elementNumbers_ != elementNumbers_) AddDialogWord(words, w->elementNumbers_ ? "elnum on" : "elnum off");
}

// ---------------------------------------------------------------------------
// The contact state of the nodes

InterfaceSlipPlotItem::InterfaceSlipPlotItem(ViewPort* owner, int32_t direction)
    : PlotItemBase(owner, 319, 2), direction_(direction) {
  SetKeywordFlags(kScale | kRange);
  scale_ = 0.006;
}

String InterfaceSlipPlotItem::DisplayName() const {
  switch (direction_) {
    case kShear:
      return "Interface Shear Slip";
    case kNormal:
      return "Interface Normal Separation";
    default:
      return "UnKnown";
  }
}

void InterfaceSlipPlotItem::Draw(int32_t changeMask) {
  DrawLegend(changeMask);
  // The legend pairs colour 0 and colour 1 with states; the choice of colour in the node loop
  // below must keep the same pairing.
  if (direction_ == kShear) {
    LegendBox("slipped now", GetColorIndex(0), GetColor(0));
    LegendBox("slipped in past", GetColorIndex(1), GetColor(1));
  } else if (direction_ == kNormal) {
    LegendBox("No Contact ", GetColorIndex(0), GetColor(0));
    LegendBox(" In Contact ", GetColorIndex(1), GetColor(1));
  }
  ViewWindow* w = Window();
  if (!w) return;
  const ExtentRect& v = w->GetCamera()->Visible();
  // The radius follows the visible width, so circles keep their share of the view when zooming:
  // 0.006 of a width of 100 is 0.6.
  const double radius = scale_ * (v.x1 - v.x0);
  state_.SetPen(LineStyle());
  for (Interface* i = TheModel().Part<InterfaceList>().Head(); i; i = InterfaceList::Next(i)) {
    if (!range_.IsIn(i)) continue;
    for (InterfaceNode* n = i->Nodes().Head(); n; n = InterfaceNodeList::Next(n)) {
      if (owner_) owner_->PollKey();
      const Zone* host = n->host.GetZone();
      // Unlike the elements of the contour item, a node without a host zone is skipped. The test
      // of Model() protects the GetState call that follows.
      if (!host || host->IsNull() || !range_.IsIn(n) || !n->Model()) continue;
      const uint32_t state = n->Model()->GetState();
      uint32_t colour = 0;
      if (direction_ == kShear) {
        // Slip now outranks slip in the past when both bits are set, and a node with neither is
        // not drawn. In the normal view each node that gets here is drawn, in one colour or the
        // other.
        if (state & InterfaceModelBase::kSlipNow)
          colour = 0;
        else if (state & InterfaceModelBase::kSlipPast)
          colour = 1;
        else
          continue;
      } else {
        colour = (state & InterfaceModelBase::kInContact) ? 1 : 0;
      }
      SetPen(GetColorIndex(colour));
      DVect2 p;
      w->Project(At(*n), p);
      w->DrawCircle(p, radius, &state_);
    }
  }
}

void InterfaceSlipPlotItem::List(TextOStream& out) {
  // Stays empty for streams other than a console. For a console, the guard lives until the
  // function returns and so covers the base's lines as well.
  std::unique_ptr<PageGuard> guard;
  if (auto* console = dynamic_cast<ConsoleStream*>(&out)) guard = std::make_unique<PageGuard>(*console);
  PlotItemBase::List(out);
  out << "    direction : " << (direction_ == kShear ? "shear" : direction_ == kNormal ? "normal" : "unknown") << "\n";
}

void InterfaceSlipPlotItem::Copy(const PlotItemBase& other) {
  PlotItemBase::Copy(other);
  if (auto* o = dynamic_cast<const InterfaceSlipPlotItem*>(&other)) direction_ = o->direction_;
}

void InterfaceSlipPlotItem::Save(SaveStream& s) const {
  PlotItemBase::Save(s);
  s.WriteI32(direction_);
}

void InterfaceSlipPlotItem::Restore(SaveStream& s) {
  PlotItemBase::Restore(s);
  // The field is present only from program 143 on; for older saves nothing is read and the
  // direction becomes shear.
  direction_ = CurrentRestoreVersions().program > 142 ? s.ReadI32() : int32_t(kShear);
}

// ---------------------------------------------------------------------------
// The types: "interface" with a quantity, "interface slip" with a direction

namespace {

// The matched word's code becomes the item's quantity unchanged, so the order of the words must
// follow the quantity codes and the titles.
const char* const kQuantityWords = "location sstress nstress penetration sdisplacement ndisplacement ";

class InterfaceType : public PlotItemTypeOf<InterfacePlotItem> {
 public:
  InterfaceType() : PlotItemTypeOf(295, "interface ", 0) {}
  PlotItem* CreateFromCommand(CommandType& interp, int& position, ViewPort& view) override {
    int word = 0;
    if (interp.MatchKeyword("interface ", word, &position) != 0) return nullptr;
    // The look ahead for "slip" works on a copy, so position still stands after "interface" when
    // the quantity is matched.
    int next = position;
    // "interface slip" is the slip item's.
    if (interp.MatchKeyword("slip ", word, &next) == 0) return nullptr;
    int code = 1;
    // Without a quantity word the item shows locations.
    if (interp.MatchKeyword(kQuantityWords, code, &position) != 0) code = 1;
    return new InterfacePlotItem(&view, uint32_t(code));
  }
  PlotItem* CreateFromMenu(int32_t id, ViewPort& view) override {
    // The menu ids map onto quantities 1 to 5: 4171 gives 3, the normal stress. Quantity 6 is
    // reached by command only.
    if (id >= 4169 && id <= 4173) return new InterfacePlotItem(&view, uint32_t(id - 4168));
    return nullptr;
  }
};

class InterfaceSlipType : public PlotItemTypeOf<InterfaceSlipPlotItem> {
 public:
  InterfaceSlipType() : PlotItemTypeOf(319, "interface ", 0) {}
  PlotItem* CreateFromCommand(CommandType& interp, int& position, ViewPort& view) override {
    int word = 0;
    if (interp.MatchKeyword("interface ", word, &position) != 0) return nullptr;
    // Both words are required, which leaves a plain "interface" command to the contour type.
    if (interp.MatchKeyword("slip ", word, &position) != 0) return nullptr;
    int direction = InterfaceSlipPlotItem::kShear;
    // The direction word is optional and defaults to shear.
    if (interp.MatchKeyword("shear normal ", direction, &position) != 0) direction = InterfaceSlipPlotItem::kShear;
    return new InterfaceSlipPlotItem(&view, direction);
  }
  PlotItem* CreateFromMenu(int32_t id, ViewPort& view) override {
    if (id == 4642) return new InterfaceSlipPlotItem(&view, InterfaceSlipPlotItem::kShear);
    if (id == 4643) return new InterfaceSlipPlotItem(&view, InterfaceSlipPlotItem::kNormal);
    return nullptr;
  }
};

}  // namespace

void InstallInterfaceItems() {
  // Function statics are built on the first call and live until the program ends; a further call
  // creates nothing new.
  static InterfaceType contour;
  static InterfaceSlipType slip;
}
