/*
 * Draws the structural elements of a view's model with their nodes, links, axis triads and labels,
 * and reads, lists, saves and edits the switches that choose what appears. Commands reach the
 * switches through Parse, check boxes through Toggle; both apply the same exclusions, and
 * DialogChanges turns dialog edits back into words that Parse reads. Draw first sets the marker
 * size and label font, then walks nodes, links, elements by type and finally the node triads,
 * handing each object to a helper. The helpers use that size, so it must be set before they run.
 * The last part connects command words and menu ids to the constructors.
 */
#include "plotsel/sel_geometry_item.h"

#include <algorithm>
#include <vector>

#include "base/app.h"
#include "base/command.h"
#include "base/savestream.h"
#include "base/stream.h"
#include "plot/triad.h"
#include "plotsel/sel_diagram_item.h"
#include "sel/sel.h"
#include "sel/sel_link.h"
#include "sel/sel_node.h"
#include "sel/sel_settings.h"
#include "view/gui_menu.h"
#include "view/view_port.h"
#include "view/view_window.h"

// The scale of 0.02 is a fraction of the view's width, so an extent 100 wide gives markers of size
// 2. The starting magfac_ is the true-shape value of the current strain mode, so a new item shows
// no distortion legend line.
SELGeometryPlotItem::SELGeometryPlotItem(ViewPort* owner) : PlotItemBase(owner, 50, 16) {
  SetKeywordFlags(kScale | kRange | kMagfac);
  scale_ = 0.02;
  magfac_ = InitialSELMagfac(owner);
}

// The delegated constructor has already switched on nodes and all element kinds, so everything is
// cleared before the one kind is set. Nodes and links stay off too. A code outside the switch
// leaves an item that shows no elements.
SELGeometryPlotItem::SELGeometryPlotItem(ViewPort* owner, int32_t kind, bool on) : SELGeometryPlotItem(owner) {
  node_ = link_ = shell_ = geogrid_ = liner_ = beam_ = pile_ = cable_ = false;
  outline_ = fill_ = false;
  switch (kind) {
    case kCableSEL:
      cable_ = on;
      break;
    case kPileSEL:
      pile_ = on;
      break;
    case kBeamSEL:
      beam_ = on;
      break;
    case kShellSEL:
      shell_ = on;
      break;
    case kGeogridSEL:
      geogrid_ = on;
      break;
    case kLinerSEL:
      liner_ = on;
      break;
    default:
      break;
  }
  // Shell, geogrid and liner elements are drawn only through outline_ or fill_; without this the
  // chosen kind would be on and yet invisible. Beams, piles and cables ignore both.
  outline_ = true;
}

bool SELGeometryPlotItem::Shows(int32_t type) const {
  switch (type) {
    case kShellSEL:
      return shell_;
    case kGeogridSEL:
      return geogrid_;
    case kLinerSEL:
      return liner_;
    case kBeamSEL:
      return beam_;
    case kPileSEL:
      return pile_;
    case kCableSEL:
      return cable_;
    default:
      return false;
  }
}

// When the other item is of a different type, only the base part is copied. size_ is left out
// because Draw computes it anew.
void SELGeometryPlotItem::Copy(const PlotItemBase& other) {
  PlotItemBase::Copy(other);
  auto* o = dynamic_cast<const SELGeometryPlotItem*>(&other);
  if (!o) return;
  shrink_ = o->shrink_;
  node_ = o->node_;
  link_ = o->link_;
  shell_ = o->shell_;
  geogrid_ = o->geogrid_;
  liner_ = o->liner_;
  beam_ = o->beam_;
  pile_ = o->pile_;
  cable_ = o->cable_;
  outline_ = o->outline_;
  fill_ = o->fill_;
  nodeSys_ = o->nodeSys_;
  selSys_ = o->selSys_;
  surfSys_ = o->surfSys_;
  cid_ = o->cid_;
  nodePos_ = o->nodePos_;
}

namespace {
enum class GeometryWord {
  kShrink,
  kNode,
  kNodeSys,
  kSelSys,
  kSurfSys,
  kCid,
  kLink,
  kShell,
  kGeogrid,
  kLiner,
  kBeam,
  kPile,
  kCable,
  kOutline,
  kFill,
  kId,
  kNodePos
};
const KeywordTable<GeometryWord> kGeometryWords{
    {"shrinkfac", GeometryWord::kShrink}, {"node", GeometryWord::kNode},
    {"nodesys", GeometryWord::kNodeSys},  {"selsys", GeometryWord::kSelSys},
    {"surfsys", GeometryWord::kSurfSys},  {"cid", GeometryWord::kCid},
    {"link", GeometryWord::kLink},        {"shell", GeometryWord::kShell},
    {"geogrid", GeometryWord::kGeogrid},  {"liner", GeometryWord::kLiner},
    {"beam", GeometryWord::kBeam},        {"pile", GeometryWord::kPile},
    {"cable", GeometryWord::kCable},      {"outline", GeometryWord::kOutline},
    {"fill", GeometryWord::kFill},        {"id", GeometryWord::kId},
    {"nodepos", GeometryWord::kNodePos}};
}  // namespace

// The base class tries the word first, and 0 means that it was handled. A word unknown here as
// well returns the base's code, so the caller sees the base's verdict.
int SELGeometryPlotItem::Parse(CommandType& interp) {
  const int code = PlotItemBase::Parse(interp);
  if (code == 0) return 0;
  GeometryWord word = GeometryWord::kShrink;
  if (interp.MatchKeyword(kGeometryWords, word) != 0) return code;
  if (word == GeometryWord::kShrink) {
    // Out-of-range factors are limited, not refused: 1.3 becomes 1 and -0.2 becomes 0.
    shrink_ = std::max(std::min(interp.GetReal(), 1.0), 0.0);
    return 0;
  }
  const bool on = interp.GetBool();
  switch (word) {
    case GeometryWord::kNode:
      node_ = on;
      // Exclusions work only when a switch is turned on; turning node off does not bring link
      // back. The three systems below follow the same rule.
      if (on) link_ = false;
      break;
    case GeometryWord::kNodeSys:
      nodeSys_ = on;
      if (on) selSys_ = surfSys_ = false;
      break;
    case GeometryWord::kSelSys:
      selSys_ = on;
      if (on) nodeSys_ = surfSys_ = false;
      break;
    case GeometryWord::kSurfSys:
      surfSys_ = on;
      if (on) nodeSys_ = selSys_ = false;
      break;
    case GeometryWord::kCid:
      cid_ = on;
      if (on) SetShowIds(false);
      break;
    case GeometryWord::kLink:
      link_ = on;
      if (on) node_ = false;
      break;
    case GeometryWord::kShell:
      shell_ = on;
      break;
    case GeometryWord::kGeogrid:
      geogrid_ = on;
      break;
    case GeometryWord::kLiner:
      liner_ = on;
      break;
    case GeometryWord::kBeam:
      beam_ = on;
      break;
    case GeometryWord::kPile:
      pile_ = on;
      break;
    case GeometryWord::kCable:
      cable_ = on;
      break;
    case GeometryWord::kOutline:
      outline_ = on;
      break;
    case GeometryWord::kFill:
      fill_ = on;
      break;
    case GeometryWord::kId:
      SetShowIds(on);
      // The state is asked for again after the call instead of relying on `on`, so cid_ is cleared
      // only when ids really are shown.
      if (ShowsIds()) cid_ = false;
      break;
    case GeometryWord::kNodePos:
      // While nodes are off the word and its value are read and accepted but change nothing, so
      // "node on" has to come before "nodepos on".
      if (node_) nodePos_ = on;
      break;
    default:
      break;
  }
  return 0;
}

void SELGeometryPlotItem::List(TextOStream& out) {
  PlotItemBase::List(out);
  auto onOff = [](bool on) { return on ? "On" : "Off"; };
  out << "          cid : " << onOff(cid_) << "\n";
  out << "           id : " << onOff(ShowsIds()) << "\n";
  out << "    shrinkfac : " << shrink_ << "\n";
  out << "       selsys : " << onOff(selSys_) << "\n";
  out << "      nodesys : " << onOff(nodeSys_) << "\n";
  out << "      surfsys : " << onOff(surfSys_) << "\n";
  out << "         node : " << onOff(node_) << "\n";
  out << "      nodepos : " << onOff(nodePos_) << "\n";
  out << "         link : " << onOff(link_) << "\n";
  out << "        shell : " << onOff(shell_) << "\n";
  out << "      geogrid : " << onOff(geogrid_) << "\n";
  out << "        liner : " << onOff(liner_) << "\n";
  out << "         beam : " << onOff(beam_) << "\n";
  out << "         pile : " << onOff(pile_) << "\n";
  out << "        cable : " << onOff(cable_) << "\n";
  out << "      outline : " << onOff(outline_) << "\n";
  out << "         fill : " << onOff(fill_) << "\n";
}

// Restore reads the same fields in the same order, one byte for each flag. A field added, removed
// or moved here must change there too, and older streams then need a version test like the one for
// the shrink factor.
void SELGeometryPlotItem::Save(SaveStream& s) const {
  PlotItemBase::Save(s);
  s.WriteF64(shrink_);
  for (bool flag : {node_, link_, shell_, geogrid_, liner_, beam_, pile_, cable_, outline_, fill_, nodeSys_, selSys_,
                    surfSys_, cid_, nodePos_})
    s.WriteU8(flag ? 1 : 0);
}

void SELGeometryPlotItem::Restore(SaveStream& s) {
  PlotItemBase::Restore(s);
  // Streams from program versions below 310 hold the factor as a 4-byte float. Reading 8 bytes
  // from them would shift every flag that follows.
  shrink_ = CurrentRestoreVersions().program < 310 ? double(s.ReadF32()) : s.ReadF64();
  for (bool* flag : {&node_, &link_, &shell_, &geogrid_, &liner_, &beam_, &pile_, &cable_, &outline_, &fill_, &nodeSys_,
                     &selSys_, &surfSys_, &cid_, &nodePos_})
    *flag = s.ReadU8() != 0;
}

// ---------------------------------------------------------------------------
// The settings dialog

// In the order the keywords are written: switches turned off before those
// turned on, so that no exclusion undoes a later word, and the node
// positions after the node, which they need.
const SELGeometryPlotItem::Switch SELGeometryPlotItem::kSwitches[] = {
    {504, &SELGeometryPlotItem::cid_, "cid"},         {516, &SELGeometryPlotItem::showIds_, "id"},
    {502, &SELGeometryPlotItem::node_, "node"},       {505, &SELGeometryPlotItem::link_, "link"},
    {503, &SELGeometryPlotItem::nodeSys_, "nodesys"}, {515, &SELGeometryPlotItem::surfSys_, "surfsys"},
    {512, &SELGeometryPlotItem::selSys_, "selsys"},   {506, &SELGeometryPlotItem::shell_, "shell"},
    {507, &SELGeometryPlotItem::geogrid_, "geogrid"}, {508, &SELGeometryPlotItem::liner_, "liner"},
    {509, &SELGeometryPlotItem::beam_, "beam"},       {510, &SELGeometryPlotItem::pile_, "pile"},
    {511, &SELGeometryPlotItem::cable_, "cable"},     {513, &SELGeometryPlotItem::outline_, "outline"},
    {514, &SELGeometryPlotItem::fill_, "fill"},       {517, &SELGeometryPlotItem::nodePos_, "nodepos"}};

namespace {

// Column and row are cells of the dialog grid, which BuildDialog turns into pixels.
struct GeometryControl {
  int32_t id;
  int32_t kind;
  const char* text;
  int32_t column, row;
};
// The check box ids must be those of kSwitches, since OnDialog finds the field by id. Id 500, the
// shrink factor, is no switch and is handled separately.
const GeometryControl kGeometryControls[] = {
    {504, control_type::kCheckBox, "CID", 0, 0},         {516, control_type::kCheckBox, "ID ", 0, 1},
    {517, control_type::kCheckBox, "N~ode Pos ", 0, 2},  {500, control_type::kEditPrompt, "shrink factor: ", 0, 3},
    {502, control_type::kCheckBox, "node", 1, 0},        {505, control_type::kCheckBox, "link", 1, 1},
    {503, control_type::kCheckBox, "node system", 2, 0}, {515, control_type::kCheckBox, "surf system", 2, 1},
    {512, control_type::kCheckBox, "sel system", 2, 2},  {506, control_type::kCheckBox, "shell ", 3, 0},
    {507, control_type::kCheckBox, "geogrid", 3, 1},     {508, control_type::kCheckBox, "liner", 3, 2},
    {509, control_type::kCheckBox, "beam", 4, 0},        {510, control_type::kCheckBox, "pile", 4, 1},
    {511, control_type::kCheckBox, "cable", 4, 2},       {513, control_type::kCheckBox, "Outline", 5, 0},
    {514, control_type::kCheckBox, "Fill", 5, 1}};

}  // namespace

void SELGeometryPlotItem::BuildDialog(GuiDialog& d) {
  PlotItemBase::BuildDialog(d);
  const PixelPoint o = NextDialogOrigin(10);
  // Cells are 170 pixels wide and 20 high: "sel system" in column 2, row 2 lands at 340, 40 from
  // the origin.
  for (const GeometryControl& c : kGeometryControls)
    d.AddControl(c.kind, c.id, o.x + c.column * 170, o.y + c.row * 20, 170, 15, c.text, 1);
  // Six columns take 1020 pixels and the lowest row ends at 75, so a new column or a fifth row
  // needs a larger extent here.
  SetDialogExtent(o.x, o.y, o.x + 1090, o.y + 90);
}

// The field arrives as a pointer to member, so one routine serves all the check boxes and can
// compare fields by identity.
void SELGeometryPlotItem::Toggle(bool SELGeometryPlotItem::*flag) {
  using Flag = bool SELGeometryPlotItem::*;
  // These groups repeat the exclusions written out in Parse; the two must agree, or the words made
  // from a dialog would not reproduce its state.
  static const std::vector<std::vector<Flag>> kExclusive = {
      {&SELGeometryPlotItem::node_, &SELGeometryPlotItem::link_},
      {&SELGeometryPlotItem::nodeSys_, &SELGeometryPlotItem::selSys_, &SELGeometryPlotItem::surfSys_},
      {&SELGeometryPlotItem::cid_, &SELGeometryPlotItem::showIds_}};
  this->*flag = !(this->*flag);
  // Switching off needs no further work, as a group may have all its fields off. Switching
  // nodeSys_ on while selSys_ is on goes past this line and clears selSys_.
  if (!(this->*flag)) return;
  for (const std::vector<Flag>& group : kExclusive)
    if (std::find(group.begin(), group.end(), flag) != group.end())
      for (Flag other : group)
        if (other != flag) this->*other = false;
}

// Returns 1 for the events handled here; the rest, and the initial event after the boxes are
// filled, go on to the base class.
int SELGeometryPlotItem::OnDialog(GuiDialog& d, const DialogEvent& e) {
  auto show = [&] {
    // All boxes are refreshed, not just the one clicked, because Toggle may have cleared others in
    // its group.
    for (const Switch& s : kSwitches) d.SetItemState(s.id, this->*s.flag);
  };
  if (e.code == DialogEvent::kInitialised) {
    show();
    d.SetItemDouble(500, shrink_);
  } else if (e.code == DialogEvent::kCommand) {
    if (e.id == 500) {
      if (e.notification != DialogEvent::kEscape) shrink_ = std::clamp(d.GetItemDouble(500), 0.0, 1.0);
      // Writing the stored value back shows what was accepted: 1.5 turns into 1, and after an
      // escape the former factor returns.
      d.SetItemDouble(500, shrink_);
      return 1;
    }
    for (const Switch& s : kSwitches) {
      if (e.id != s.id) continue;
      Toggle(s.flag);
      show();
      return 1;
    }
  }
  return PlotItemBase::OnDialog(d, e);
}

// This item holds the state before the edit and `work` the state wanted; only differences become
// words.
void SELGeometryPlotItem::DialogChanges(const PlotItemBase& work, std::string& words) const {
  PlotItemBase::DialogChanges(work, words);
  auto* w = dynamic_cast<const SELGeometryPlotItem*>(&work);
  if (!w) return;
  if (w->shrink_ != shrink_) AddDialogWord(words, "shrinkfac " + ExactRealText(w->shrink_));
  // Two passes put every "off" before any "on". Going from nodes to links gives "node off" and
  // then "link on".
  for (bool on : {false, true})
    for (const Switch& s : kSwitches)
      if (w->*s.flag != this->*s.flag && w->*s.flag == on)
        AddDialogWord(words, std::string(s.keyword) + (on ? " on" : " off"));
}

// ---------------------------------------------------------------------------
// Drawing

void SELGeometryPlotItem::SetLabelFont(double factor) {
  ViewWindow* w = Window();
  if (!w) return;
  const PixelSize size = w->Size();
  // The font follows the window's size: with factor 0.7, scale 0.02 and a window of 1000 by 800,
  // FontDesc::Size receives 14 and 11.2.
  FontDesc font(FontDesc::Size(factor * scale_ * size.width), FontDesc::Size(factor * scale_ * size.height), 0, 0);
  font.faceName = "Arial";
  w->SetFont(font, &state_);
}

// Uses the window without a test, so a caller must have one; Draw returns early when there is
// none.
void SELGeometryPlotItem::Label(const DVect2& at, int32_t number, uint32_t colour) {
  SetPen(GetColorIndex(colour));
  state_.SetTextAlign(1, 1);
  Window()->TextAt(at, IntToString(number), &state_);
}

void SELGeometryPlotItem::Draw(int32_t changeMask) {
  DrawLegend(changeMask);
  SELDistortionLegend(*this);
  ViewWindow* w = Window();
  if (!w) return;
  // Marker circles and triad axes share this length, in model units, so they keep their proportion
  // to the view when it is zoomed.
  size_ = SELViewWidth(*this) * scale_;
  state_.SetPen(LineStyle());
  state_.SetPenWidth(0);
  if (ShowsIds() || cid_ || nodePos_) {
    SetLabelFont(0.7);
    state_.SetTextAlign(1, 1);
  }
  SELSettings& sels = PlotSELs(*this);
  if (node_)
    for (SELNd* node : sels.nodes) {
      owner_->PollKey();
      if (InSELRange(*this, node)) DrawNode(*node);
    }
  if (link_)
    for (SELLink* link : sels.links) {
      owner_->PollKey();
      if (InSELRange(*this, link)) DrawLink(*link);
    }
  // With the type as outer loop, shell-type elements come before beams, piles and cables whatever
  // their order in the model. The element list is walked once for each type shown.
  for (int32_t type : {kShellSEL, kGeogridSEL, kLinerSEL, kBeamSEL, kPileSEL, kCableSEL}) {
    if (!Shows(type)) continue;
    for (SEL* s : sels.elements) {
      if (s->Type() != type) continue;
      owner_->PollKey();
      if (!InSELRange(*this, s)) continue;
      // Outline and fill are independent, so a shell-type element may be drawn twice, or not at
      // all when both are off.
      if (IsShellType(type)) {
        if (outline_) DrawElement(*s, false);
        if (fill_) DrawElement(*s, true);
      } else {
        DrawElement(*s, false);
      }
      // Reached only for types that are shown and elements in range; a hidden kind gets no triads.
      if (selSys_) DrawSelSys(*s);
    }
  }
  if (nodeSys_ || surfSys_)
    for (SELNd* node : sels.nodes) {
      owner_->PollKey();
      if (!InSELRange(*this, node)) continue;
      // The node system wins if both flags are set, although Parse and Toggle keep them from being
      // on together.
      if (nodeSys_)
        DrawTriad(SELNodePlotPos(*this, node), size_, node->GetLsysAxis(1), node->GetLsysAxis(2), node->GetLsysAxis(3));
      else
        DrawSurfSys(*node);
    }
}

void SELGeometryPlotItem::DrawElement(const SEL& element, bool fill) {
  Vec3 p[SEL::kMaxNodes];
  const int n = element.NodeCount();
  if (n <= 0) return;
  Vec3 c;
  for (int k = 0; k < n; ++k) {
    p[k] = SELNodePlotPos(*this, element.Node(k));
    c += p[k];
  }
  c = c * (1.0 / n);
  // Each corner moves the fraction shrink_ of its way to the centroid: at 0.1 a corner 10 away
  // ends 9 away, 0 keeps the full size and 1 collapses the element to a point.
  for (int k = 0; k < n; ++k) p[k] = p[k] + (c - p[k]) * shrink_;
  switch (element.Type()) {
    case kShellSEL:
    case kLinerSEL:
    case kGeogridSEL:
      if (fill) {
        SetPen(GetColorIndex(4));
        Window()->FillPolygon(p, n, &state_);
      } else {
        SetPen(GetColorIndex(3));
        DrawPolyline(p, n, true);
      }
      break;
    case kBeamSEL:
    case kPileSEL:
    case kCableSEL:
      SetPen(GetColorIndex(element.Type() == kBeamSEL ? 5 : element.Type() == kPileSEL ? 6 : 7));
      // The line runs from the first node to the last, both already shrunk, which leaves a gap
      // between neighbouring elements.
      DrawModelLine(p[0], p[n - 1]);
      break;
    default:
      break;
  }
  // The id takes precedence over the component id. Shrinking does not move the centroid, so the
  // label stays at the middle of the drawn shape.
  if (ShowsIds() || cid_) Label(ToScreen(c), ShowsIds() ? element.Id() : element.Cid(), 0);
}

void SELGeometryPlotItem::DrawNode(const SELNd& node) {
  SetPen(GetColorIndex(1));
  const DVect2 at = ToScreen(SELNodePlotPos(*this, &node));
  Window()->DrawCircle(at, size_, &state_);
  // Either label switch gives the node's id here; the component id is used for elements only.
  if (cid_ || ShowsIds()) Label(at, node.Id(), 1);
  if (nodePos_) DrawNodePos(node);
}

void SELGeometryPlotItem::DrawLink(const SELLink& link) {
  // A link is placed at its source node, so without one there is no position to draw at.
  if (!link.Source()) return;
  SetPen(GetColorIndex(2));
  const DVect2 at = ToScreen(SELNodePlotPos(*this, link.Source()));
  Window()->DrawCircle(at, size_, &state_);
  if (cid_ || ShowsIds()) Label(at, link.Id(), 0);
}

void SELGeometryPlotItem::DrawNodePos(const SELNd& node) {
  SetLabelFont(1.0);
  SetPen(GetColorIndex(1));
  if (node.Id() != 0) {
    // The text gives the position as drawn, magnification included: in small strain, a node at x =
    // 2 displaced by 0.1 with magfac 10 is labelled with x = 3.
    const Vec3 p = SELNodePlotPos(*this, &node);
    auto fixed = [](double v) { return DoubleToString(v, 2, 3, 0).str(); };
    state_.SetTextAlign(state_.VerticalAlign(), 1);
    Window()->TextAt(ToScreen(p), String("( " + fixed(p.x) + ", " + fixed(p.y) + ", " + fixed(p.z) + " ) "), &state_);
    state_.SetTextAlign(state_.VerticalAlign(), 0);
  }
  SetLabelFont(1.0);
}

void SELGeometryPlotItem::DrawSelSys(const SEL& element) {
  const int n = element.NodeCount();
  // Also keeps the division below from meeting a zero node count.
  if (n <= 0) return;
  Vec3 c;
  // Unshrunk positions serve here because their mean is the same centroid that DrawElement shrinks
  // toward.
  for (int k = 0; k < n; ++k) c += SELNodePlotPos(*this, element.Node(k));
  DrawTriad(c * (1.0 / n), size_, element.LocalAxis(1), element.LocalAxis(2), element.LocalAxis(3));
}

void SELGeometryPlotItem::DrawSurfSys(const SELNd& node) {
  const Vec3 at = SELNodePlotPos(*this, &node);
  if (node.SurfaceValid()) {
    DrawTriad(at, size_, node.GetSsysAxis(1), node.GetSsysAxis(2), node.GetSsysAxis(3));
    return;
  }
  // A node without a valid surface system has no axes to show, so a filled circle in the
  // foreground colour marks it instead.
  SetPen(ForegroundIndex(), false);
  Window()->FillCircle(ToScreen(at), size_, &state_);
}

void SELGeometryPlotItem::DrawTriad(const Vec3& origin, double length, const Vec3& a1, const Vec3& a2, const Vec3& a3) {
  ::DrawTriad(*this, origin, length, a1, a2, a3);
}

// ---------------------------------------------------------------------------
// The type

namespace {

// The empty record ends each list. The ids must match the pairs in InstallSELGeometryItem, which
// give each entry its code.
const MenuRecord kGeometryEntries[] = {
    {4263, "~All..."},   {4264, "~Cable..."},   {4265, "~Pile..."},  {4266, "~Beam..."},
    {4267, "~Shell..."}, {4660, "~Geogrid..."}, {4661, "~Liner..."}, {}};
const MenuRecord kGeometryMenu[] = {{4206, "~Geometry", 0, 0, kGeometryEntries}, {}};
const MenuRecord kGeometryRoot[] = {{4205, "~Structural Elements", 0, 0, kGeometryMenu}, {}};

// Code 0: every kind; a SEL type code: that kind only, shown.
PlotItemBase* MakeGeometry(ViewPort* owner, int32_t code) {
  if (code == 0) return new SELGeometryPlotItem(owner);
  return new SELGeometryPlotItem(owner, code, true);
}

// Null means the words are not this item's. Without a kind word every kind is shown, and "on" or
// "off" is looked for only after a kind.
PlotItemBase* ReadGeometry(CommandType& interp, int& position, ViewPort& view) {
  if (!MatchSELWords(interp, position, {"SEL ", "geometry "})) return nullptr;
  // The order must follow the keyword list below, whose word numbers start at 1: "beam" gives 3
  // and so kKinds[2], kBeamSEL.
  static const int32_t kKinds[] = {kCableSEL, kPileSEL, kBeamSEL, kShellSEL, kGeogridSEL, kLinerSEL};
  int kind = 0;
  if (interp.MatchKeyword("cable pile beam shell geogrid liner ", kind, &position) != CommandType::kOk)
    return new SELGeometryPlotItem(&view);
  int onOff = 0;
  // A missing word counts as "on"; only "off", word 2, hides the kind.
  const bool on = interp.MatchKeyword("on off ", onOff, &position) != CommandType::kOk || onOff != 2;
  return new SELGeometryPlotItem(&view, kKinds[kind - 1], on);
}

}  // namespace

void InstallSELGeometryItem() {
  // Being static, the type is built on the first call, outlives it, and is not built again by
  // later calls. Its id 50 is the one the item's constructor passes to its base, and code 0 makes
  // NewInstance create an item with every kind.
  static SELItemType geometry(50, ReadGeometry, MakeGeometry, 0,
                              {{4263, 0},
                               {4264, kCableSEL},
                               {4265, kPileSEL},
                               {4266, kBeamSEL},
                               {4267, kShellSEL},
                               {4660, kGeogridSEL},
                               {4661, kLinerSEL}},
                              kGeometryRoot);
}
