/*
 * Shows pile results in the model view, as bands along the segments or as markers on the nodes,
 * and makes the items from command words or menu choices. The Read functions parse commands and
 * the Make functions take a menu entry's code; both end in the same constructors. On a redraw
 * SELDiagramPlotItem drives the band items, asking FindMaximum for the scale where it is automatic
 * and then DrawAll for the bands, while the yield item does all its drawing in its own Draw.
 */
#include "plotsel/pile_items.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "base/command.h"
#include "base/savestream.h"
#include "plotsel/beam_diagram_item.h"
#include "plotsel/cable_items.h"
#include "sel/pile_sel.h"
#include "sel/sel_node.h"
#include "sel/sel_settings.h"
#include "view/gui_menu.h"

PileDiagramPlotItem::PileDiagramPlotItem(ViewPort* owner, int32_t component)
    : SELDiagramPlotItem(owner, 67), component_(component) {
  SetCaptions("positive wrt SEL system", "negative wrt SEL system");
}

String PileDiagramPlotItem::DisplayName() const { return SELForceName("pile", component_); }

void PileDiagramPlotItem::Copy(const PlotItemBase& other) {
  SELDiagramPlotItem::Copy(other);
  if (auto* o = dynamic_cast<const PileDiagramPlotItem*>(&other)) component_ = o->component_;
}

// The base's part goes first and the component last; Restore has to read in the same order, or the
// stream gets out of step.
void PileDiagramPlotItem::Save(SaveStream& s) const {
  SELDiagramPlotItem::Save(s);
  s.WriteI32(component_);
}

void PileDiagramPlotItem::Restore(SaveStream& s) {
  SELDiagramPlotItem::Restore(s);
  component_ = s.ReadI32();
}

// Runs over the same element list as DrawAll, so the scale comes from the segments that will be
// drawn. If the list is empty, -DBL_MAX comes back, and DrawAll has nothing to draw either.
double PileDiagramPlotItem::FindMaximum() {
  double m = -DBL_MAX;
  for (SEL* s : SELDiagramElements(*this, kPileSEL))
    for (int end = 1; end <= 2; ++end) m = Larger(m, SELEndForce(*s, component_, end));
  return m;
}

void PileDiagramPlotItem::DrawAll() {
  for (SEL* s : SELDiagramElements(*this, kPileSEL)) {
    owner_->PollKey();
    // End 1 lies at Node(0) and end 2 at Node(1): the force calls count ends from 1, the nodes
    // from 0.
    DrawDiagram(SELNodePlotPos(*this, s->Node(0)), SELNodePlotPos(*this, s->Node(1)), SELEndForce(*s, component_, 1),
                SELEndForce(*s, component_, 2));
  }
}

// ---------------------------------------------------------------------------
// Coupling springs

PileCouplingStressPlotItem::PileCouplingStressPlotItem(ViewPort* owner, int32_t direction)
    : SELDiagramPlotItem(owner, 69), direction_(direction) {
  if (direction == kPileShear)
    SetCaptions("in (+) avg. axial-dir", "in (-) avg. axial-dir");
  else
    SetCaptions("separation", "overlap");
}

String PileCouplingStressPlotItem::DisplayName() const {
  return direction_ == kPileShear ? "pile coupling Stress (shear)" : "pile coupling Stress (normal)";
}

void PileCouplingStressPlotItem::Copy(const PlotItemBase& other) {
  SELDiagramPlotItem::Copy(other);
  // The captions that fit this direction have already come over with the base's Copy.
  if (auto* o = dynamic_cast<const PileCouplingStressPlotItem*>(&other)) direction_ = o->direction_;
}

void PileCouplingStressPlotItem::Save(SaveStream& s) const {
  SELDiagramPlotItem::Save(s);
  s.WriteI32(direction_);
}

void PileCouplingStressPlotItem::Restore(SaveStream& s) {
  SELDiagramPlotItem::Restore(s);
  direction_ = s.ReadI32();
}

double PileCouplingStressPlotItem::FindMaximum() {
  double m = -DBL_MAX;
  const bool normal = direction_ == kPileNormal;
  // The list holds only elements of type kPileSEL, on which the cast to PileSEL relies.
  for (SEL* s : SELDiagramElements(*this, kPileSEL))
    for (int end = 1; end <= 2; ++end) m = Larger(m, static_cast<const PileSEL&>(*s).CSStress(normal, end));
  return m;
}

void PileCouplingStressPlotItem::DrawAll() {
  const bool normal = direction_ == kPileNormal;
  for (SEL* s : SELDiagramElements(*this, kPileSEL)) {
    owner_->PollKey();
    const auto& pile = static_cast<const PileSEL&>(*s);
    DrawDiagram(SELNodePlotPos(*this, s->Node(0)), SELNodePlotPos(*this, s->Node(1)), pile.CSStress(normal, 1),
                pile.CSStress(normal, 2));
  }
}

PileCouplingYieldPlotItem::PileCouplingYieldPlotItem(ViewPort* owner, int32_t direction)
    : PlotItemBase(owner, 68, 16), direction_(direction) {
  // Unlike the diagram items this one leaves out kMaximum: markers show a state, so there is no
  // value to scale to.
  SetKeywordFlags(kScale | kRange | kMagfac);
  scale_ = 0.012;
  magfac_ = InitialSELMagfac(owner);
}

String PileCouplingYieldPlotItem::DisplayName() const {
  return direction_ == kPileShear ? "pile coupling Yield (shear)" : "pile coupling Yield (normal)";
}

void PileCouplingYieldPlotItem::Copy(const PlotItemBase& other) {
  PlotItemBase::Copy(other);
  if (auto* o = dynamic_cast<const PileCouplingYieldPlotItem*>(&other)) direction_ = o->direction_;
}

void PileCouplingYieldPlotItem::Save(SaveStream& s) const {
  PlotItemBase::Save(s);
  s.WriteI32(direction_);
}

void PileCouplingYieldPlotItem::Restore(SaveStream& s) {
  PlotItemBase::Restore(s);
  direction_ = s.ReadI32();
}

void PileCouplingYieldPlotItem::Draw(int32_t changeMask) {
  DrawLegend(changeMask);
  SELDistortionLegend(*this);
  LegendBox("yielding now", GetColorIndex(0), GetColor(0));
  LegendBox("yielded in past", GetColorIndex(1), GetColor(1));
  // The legend is already written here, so it does not depend on a window.
  if (!Window()) return;
  state_.SetPen(LineStyle());
  state_.SetPenWidth(0);
  SELSettings& sels = PlotSELs(*this);
  // Marks left by an earlier pass would make the loop skip nodes it has not yet handled.
  sels.nodes.ClearMarks();
  const bool normal = direction_ == kPileNormal;
  for (SEL* s : sels.elements) {
    if (s->Type() != kPileSEL || !InSELRange(*this, s)) continue;
    owner_->PollKey();
    const auto& pile = static_cast<const PileSEL&>(*s);
    // A node shared by two piles is drawn once.
    for (int end = 1; end <= 2; ++end) {
      SELNd* node = s->Node(end - 1);
      if (!node || node->IsMarked()) continue;
      const int state = pile.CSYield(normal, end);
      // State 1 takes colour 0 (yielding now) and state 2 colour 1 (yielded in past), as in the
      // legend boxes above; other states draw nothing.
      if (state == 1 || state == 2) DrawSELNodeMarker(*this, *node, uint32_t(state - 1));
      node->SetMark(true);
    }
  }
}

// ---------------------------------------------------------------------------
// Types

namespace {

// Each table ends with an empty record. The ids of the choices must agree with those in
// InstallPileItems, or CreateFromMenu finds no code for them.
const MenuRecord kForceEntries[] = {
    {4270, "Fx"}, {4271, "Fy"}, {4272, "Fz"}, {4273, "Mx"}, {4274, "My"}, {4275, "Mz"}, {}};
const MenuRecord kSlipEntries[] = {{4277, "normal"}, {4278, "shear"}, {}};
const MenuRecord kStressEntries[] = {{4280, "normal"}, {4281, "shear"}, {}};
const MenuRecord kPileEntries[] = {{4269, "~Force", 0, 0, kForceEntries},
                                   {4276, "Coupling Spring Sli~p", 0, 0, kSlipEntries},
                                   {4279, "Coupling Spring ~Stress", 0, 0, kStressEntries},
                                   {}};
const MenuRecord kPileMenu[] = {{4268, "~Piles", 0, 0, kPileEntries}, {}};
const MenuRecord kPileRoot[] = {{4205, "~Structural Elements", 0, 0, kPileMenu}, {}};

PlotItemBase* MakeDiagram(ViewPort* owner, int32_t component) { return new PileDiagramPlotItem(owner, component); }
PlotItemBase* MakeStress(ViewPort* owner, int32_t direction) {
  return new PileCouplingStressPlotItem(owner, direction);
}
PlotItemBase* MakeYield(ViewPort* owner, int32_t direction) { return new PileCouplingYieldPlotItem(owner, direction); }

PlotItemBase* ReadDiagram(CommandType& interp, int& position, ViewPort& view) {
  const int start = position;
  if (!MatchSELWords(interp, position, {"SEL ", "pile "})) return nullptr;
  const int32_t component = ReadSELForceComponent(interp, position, start);
  return component ? new PileDiagramPlotItem(&view, component) : nullptr;
}

PlotItemBase* ReadStress(CommandType& interp, int& position, ViewPort& view) {
  // One slot per word list: MatchSELWords stores a number for each list it matches and does not
  // know the array's size.
  int words[5] = {0, 0, 0, 0, 0};
  if (!MatchSELWords(interp, position, {"SEL ", "pile ", "coupling ", "stress ", "shear normal "}, words))
    return nullptr;
  // The number matched in the last list is used directly as the direction, so "shear normal" must
  // keep the order of PileDirection.
  return new PileCouplingStressPlotItem(&view, words[4]);
}

PlotItemBase* ReadYield(CommandType& interp, int& position, ViewPort& view) {
  if (!MatchSELWords(interp, position, {"SEL ", "pile ", "coupling ", "yield "})) return nullptr;
  int direction = kPileShear;
  // The direction word is optional here, while ReadStress demands it; whatever a failed match left
  // in direction is set back to shear.
  if (interp.MatchKeyword("shear normal ", direction, &position) != CommandType::kOk) direction = kPileShear;
  return new PileCouplingYieldPlotItem(&view, direction);
}

}  // namespace

void InstallPileItems() {
  // Menu id 4272, for example, gives code 3 and so an Fz diagram. Only this type carries the menu
  // tree, which already holds the slip and stress entries; the other two pass nullptr so that it
  // is not added again. As function statics the types are built once, at the first call.
  static SELItemType diagram(67, ReadDiagram, MakeDiagram, 1,
                             {{4270, 1}, {4271, 2}, {4272, 3}, {4273, 4}, {4274, 5}, {4275, 6}}, kPileRoot);
  static SELItemType yield(68, ReadYield, MakeYield, 1, {{4277, kPileNormal}, {4278, kPileShear}}, nullptr);
  static SELItemType stress(69, ReadStress, MakeStress, 1, {{4280, kPileNormal}, {4281, kPileShear}}, nullptr);
}
