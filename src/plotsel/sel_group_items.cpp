/*
 * Draws structural elements shrunk toward their centroids and coloured by group, and draws an
 * arrow at each selected structural node for a chosen nodal quantity. Both items fetch elements or
 * nodes through PlotSELs for each picture and keep no list of their own. The group item walks the
 * elements twice: the first pass numbers the groups and feeds the legend, the second draws with
 * those numbers. The vector item takes both its maximum and its arrows from NodeSelected and
 * NodeVector, so the scale belongs to the arrows shown. InstallSELGroupItems ties both items to
 * command words and menu ids.
 */
#include "plotsel/sel_group_items.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <unordered_map>

#include "base/app.h"
#include "base/command.h"
#include "base/savestream.h"
#include "base/stream.h"
#include "model/geom_vec.h"
#include "model/group.h"
#include "model/model.h"
#include "plotsel/sel_diagram_item.h"
#include "sel/sel.h"
#include "sel/sel_node.h"
#include "sel/sel_settings.h"
#include "view/gui_menu.h"
#include "view/view_port.h"
#include "view/view_window.h"

SELGroupPlotItem::SELGroupPlotItem(ViewPort* owner) : PlotItemBase(owner, 90, 16) {
  SetKeywordFlags(kRange | kMagfac | kAutoColors);
  magfac_ = InitialSELMagfac(owner);
}

void SELGroupPlotItem::Copy(const PlotItemBase& other) {
  PlotItemBase::Copy(other);
  if (auto* o = dynamic_cast<const SELGroupPlotItem*>(&other)) shrink_ = o->shrink_;
}

// The base class gets the word first and 0 means it was taken. If "shrinkfac" does not match
// either, the base's own code goes back to the caller. The value is clamped, so "shrinkfac 1.5"
// stores 1.
int SELGroupPlotItem::Parse(CommandType& interp) {
  const int code = PlotItemBase::Parse(interp);
  if (code == 0) return 0;
  int word = 0;
  if (interp.MatchKeyword("shrinkfac ", word) != 0) return code;
  shrink_ = std::max(std::min(interp.GetReal(), 1.0), 0.0);
  return 0;
}

void SELGroupPlotItem::List(TextOStream& out) {
  PlotItemBase::List(out);
  out << "    shrinkfac : " << shrink_ << "\n";
}

void SELGroupPlotItem::Save(SaveStream& s) const {
  PlotItemBase::Save(s);
  s.WriteF64(shrink_);
}

void SELGroupPlotItem::Restore(SaveStream& s) {
  PlotItemBase::Restore(s);
  // Streams written by programs before 310 hold a 4-byte float here; reading 8 bytes from them
  // would shift the fields that follow.
  shrink_ = CurrentRestoreVersions().program < 310 ? double(s.ReadF32()) : s.ReadF64();
}

void SELGroupPlotItem::BuildDialog(GuiDialog& d) {
  PlotItemBase::BuildDialog(d);
  const PixelPoint o = NextDialogOrigin(10);
  d.AddControl(control_type::kEditPrompt, 517, o.x, o.y, 230, 15, "shrink factor: ", 1);
  SetDialogExtent(o.x, o.y, o.x + 240, o.y + 20);
}

int SELGroupPlotItem::OnDialog(GuiDialog& d, const DialogEvent& e) {
  if (e.code == DialogEvent::kInitialised) {
    d.SetItemDouble(517, shrink_);
  } else if (e.code == DialogEvent::kCommand && e.id == 517) {
    // Escape leaves shrink_ alone, and the write-back below then restores the old number in the
    // field. It also shows the clamped value: an entry of 1.4 turns into 1.
    if (e.notification != DialogEvent::kEscape) shrink_ = std::clamp(d.GetItemDouble(517), 0.0, 1.0);
    d.SetItemDouble(517, shrink_);
    return 1;
  }
  return PlotItemBase::OnDialog(d, e);
}

void SELGroupPlotItem::DialogChanges(const PlotItemBase& work, std::string& words) const {
  PlotItemBase::DialogChanges(work, words);
  auto* w = dynamic_cast<const SELGroupPlotItem*>(&work);
  if (w && w->shrink_ != shrink_) AddDialogWord(words, "shrinkfac " + ExactRealText(w->shrink_));
}

void SELGroupPlotItem::Draw(int32_t changeMask) {
  DrawLegend(changeMask);
  SELDistortionLegend(*this);
  if (!Window()) return;
  PushStatus("<< Coloring groups >>");
  // Groups without a colour of their own take entries 1, 2, ... in the
  // order in which their first visible element comes.
  std::unordered_map<const Group*, int32_t> counter;
  // Numbering starts at 2 because 0 is what the map gives a group not met before and 1 marks a
  // group with its own colour. The palette entry is the number less 1: the first uncoloured group
  // gets number 2 and entry 1, the next 3 and entry 2. Entry 0 is left for elements in no group.
  int32_t next = 2;
  bool notInGroup = false;
  SELSettings& sels = PlotSELs(*this);
  // Both passes must use this same test. An uncoloured group met only in the second pass would
  // have number 0, and 0 - 1 becomes a huge palette index.
  auto drawn = [this](const SEL& s) { return InSELRange(*this, &s) && SELPlotElementVisible(*this, s); };
  for (SEL* s : sels.elements) {
    owner_->PollKey();
    if (!drawn(*s)) continue;
    const Group* g = s->GetGroup();
    if (!g)
      notInGroup = true;
    else if (g->GetColor())
      counter[g] = 1;
    else if (counter[g] == 0)
      counter[g] = next++;
  }
  PopStatus();
  if (notInGroup) LegendBox("Not in a group", GetColorIndex(0), GetColor(0));
  // The legend follows the model's order of groups, not the order of numbering, and skips groups
  // without a drawn element.
  for (Group* g : TheModel().Groups()) {
    const auto it = counter.find(g);
    if (it == counter.end() || it->second == 0) continue;
    if (it->second == 1)
      LegendBox(g->Name(), Match(*g->GetColor()), *g->GetColor());
    else
      LegendBox(g->Name(), GetColorIndex(uint32_t(it->second - 1)), GetColor(uint32_t(it->second - 1)));
  }
  state_.SetPen(LineStyle());
  state_.SetPenWidth(0);
  for (SEL* s : sels.elements) {
    owner_->PollKey();
    if (!drawn(*s)) continue;
    const Group* g = s->GetGroup();
    if (!g)
      SetPen(GetColorIndex(0));
    else if (g->GetColor())
      state_.SetColor(Match(*g->GetColor()));
    else
      SetPen(GetColorIndex(uint32_t(counter[g] - 1)));
    DrawElement(*s);
  }
}

void SELGroupPlotItem::DrawElement(const SEL& element) {
  // The caller sets the pen colour in state_ beforehand. The buffer limits an element to kMaxNodes
  // nodes.
  Vec3 p[SEL::kMaxNodes];
  const int n = element.NodeCount();
  if (n <= 0) return;
  Vec3 c;
  for (int k = 0; k < n; ++k) {
    p[k] = SELNodePlotPos(*this, element.Node(k));
    c += p[k];
  }
  c = c * (1.0 / n);
  // Factor 0 leaves a corner in place and 1 moves it onto the centroid; with 0.1 a corner 10 units
  // from the centroid ends 9 units away.
  for (int k = 0; k < n; ++k) p[k] = p[k] + (c - p[k]) * shrink_;
  if (IsShellType(element.Type()))
    Window()->FillPolygon(p, n, &state_);
  else
    DrawModelLine(p[0], p[n - 1]);
}

// ---------------------------------------------------------------------------
// Node vectors

SELVectorPlotItem::SELVectorPlotItem(ViewPort* owner, int32_t quantity)
    : VectorPlotItem(owner, 91, 16), quantity_(quantity) {
  SetKeywordFlags(kScale | kMaximum | kRange | kMagfac);
  magfac_ = InitialSELMagfac(owner);
}

String SELVectorPlotItem::DisplayName() const {
  switch (quantity_) {
    case kVelocity:
      return "SEL Velocity";
    case kDisplacement:
      return "SEL Displacement";
    case kUnbalanced:
      return "SEL Out-of-Balance Force";
    case kAppliedForce:
    case kAppliedMoment:
      return String(std::string("SEL ") +
                    (quantity_ == kAppliedForce ? "Applied nodal force" : "Applied nodal moment") +
                    (global_ ? " - global" : " - local"));
    default:
      return "SEL ...";
  }
}

void SELVectorPlotItem::Copy(const PlotItemBase& other) {
  VectorPlotItem::Copy(other);
  if (auto* o = dynamic_cast<const SELVectorPlotItem*>(&other)) {
    quantity_ = o->quantity_;
    global_ = o->global_;
  }
}

void SELVectorPlotItem::Save(SaveStream& s) const {
  VectorPlotItem::Save(s);
  s.WriteI32(quantity_);
  s.WriteU8(global_ ? 1 : 0);
}

void SELVectorPlotItem::Restore(SaveStream& s) {
  VectorPlotItem::Restore(s);
  quantity_ = s.ReadI32();
  // Older streams have no such byte, so global_ keeps its present value and nothing is read.
  if (CurrentRestoreVersions().program >= 185) global_ = s.ReadU8() != 0;
}

Vec3 SELVectorPlotItem::NodeVector(const SELNd& node) const {
  switch (quantity_) {
    case kVelocity:
      return node.GetVelPart(false, true);
    case kDisplacement:
      return node.GetDisp(false).Part(true);
    case kUnbalanced:
      return node.GetFobPart(false, true);
    case kAppliedForce:
      return node.GetApplied(true);
    case kAppliedMoment:
      return node.GetApplied(false);
    default:
      return {};
  }
}

// The test uses the plotted position, and nodes exactly on the edge of the visible extent still
// count. Without a window no node is selected.
bool SELVectorPlotItem::NodeSelected(const SELNd& node) {
  if (!InSELRange(*this, &node)) return false;
  ViewWindow* w = Window();
  if (!w) return false;
  DVect2 p;
  w->Project(SELNodePlotPos(*this, &node), p);
  const ExtentRect& v = w->GetCamera()->Visible();
  return p.x >= v.x0 && p.x <= v.x1 && p.y >= v.y0 && p.y <= v.y1;
}

double SELVectorPlotItem::CollectVectors() {
  // With no node selected this start value is returned as it is, which differs from the 0 that
  // selected nodes with zero vectors would give.
  double m = -DBL_MAX;
  for (SELNd* node : PlotSELs(*this).nodes)
    if (NodeSelected(*node)) m = Larger(m, NodeVector(*node));
  return m;
}

void SELVectorPlotItem::DrawVectors() {
  SELDistortionLegend(*this);
  for (SELNd* node : PlotSELs(*this).nodes) {
    owner_->PollKey();
    if (!NodeSelected(*node)) continue;
    const Vec3 v = NodeVector(*node);
    // DisplayName takes its "global" or "local" ending from this flag; the other quantities have
    // no such ending and leave it alone.
    if (quantity_ == kAppliedForce || quantity_ == kAppliedMoment) global_ = node->ApplyGlobal();
    DrawArrow(SELNodePlotPos(*this, node), v);
  }
}

// ---------------------------------------------------------------------------
// Types

namespace {

const MenuRecord kGroupMenu[] = {{4659, "~Group "}, {}};
const MenuRecord kGroupRoot[] = {{4205, "~Structural Elements", 0, 0, kGroupMenu}, {}};
const MenuRecord kVectorMenu[] = {{4296, "~Velocity"},
                                  {4297, "~Displacement"},
                                  {4298, "~Fob "},
                                  {4663, "~Applied nodal &force "},
                                  {4664, "~Applied nodal &moment "},
                                  {}};
const MenuRecord kVectorRoot[] = {{4205, "~Structural Elements", 0, 0, kVectorMenu}, {}};

PlotItemBase* MakeGroup(ViewPort* owner, int32_t) { return new SELGroupPlotItem(owner); }
PlotItemBase* MakeVector(ViewPort* owner, int32_t quantity) { return new SELVectorPlotItem(owner, quantity); }

PlotItemBase* ReadGroup(CommandType& interp, int& position, ViewPort& view) {
  return MatchSELWords(interp, position, {"SEL ", "group "}) ? new SELGroupPlotItem(&view) : nullptr;
}

PlotItemBase* ReadVector(CommandType& interp, int& position, ViewPort& view) {
  int words[2] = {0, 0};
  if (!MatchSELWords(interp, position, {"SEL ", "velocity displacement fob fapp mapp "}, words)) return nullptr;
  // The second word's place in the list, counted from 1, serves directly as the Quantity value:
  // "fob" is third and gives kUnbalanced. The list must therefore keep the order of the enum.
  return new SELVectorPlotItem(&view, words[1]);
}

}  // namespace

void InstallSELGroupItems() {
  // The static objects are built on the first call and last until the program ends. Each pair
  // links a menu id to the number passed to the maker, so 4298 makes a vector item with quantity
  // 3. The type numbers 90 and 91 must match those in the constructors.
  static SELItemType group(90, ReadGroup, MakeGroup, 0, {{4659, 0}}, kGroupRoot);
  static SELItemType vector(91, ReadVector, MakeVector, 0, {{4296, 1}, {4297, 2}, {4298, 3}, {4663, 4}, {4664, 5}},
                            kVectorRoot);
}
