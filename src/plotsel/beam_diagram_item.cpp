/*
 * Plots one end force or moment of each beam as a band along the element. A component number from
 * 1 to 6 ties the parts together: command words or a menu entry yield it, the item stores and
 * saves it, and FindMaximum and DrawAll use it to fetch the values. Both methods take their
 * elements from the same SELDiagramElements call, so the maximum is found over the beams that are
 * drawn.
 */
#include "plotsel/beam_diagram_item.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "base/command.h"
#include "base/savestream.h"
#include "sel/fem_sel.h"
#include "sel/sel.h"
#include "sel/sel_settings.h"
#include "view/gui_menu.h"

String SELForceName(const char* kind, int32_t component) {
  static const char* const kNames[] = {"Force Fx", "Force Fy", "Force Fz", "Moment Mx", "Moment My", "Moment Mz"};
  if (component < 1 || component > 6) return "unknown";
  return String(std::string(kind) + " " + kNames[component - 1]);
}

double SELEndForce(const SEL& element, int32_t component, int end) {
  auto* fem = dynamic_cast<const FemSEL*>(&element);
  return fem && element.NodeCount() == 2 ? fem->EndForce(component, end) : 0.0;
}

int32_t ReadSELForceComponent(CommandType& interp, int& position, int phraseStart) {
  int kind = 0, component = 0;
  if (!MatchSELWords(interp, position, {"force moment "}, &kind, phraseStart)) return 0;
  // Matches are counted from 1, so the first word picks the group of three and the second the
  // place within it. For "moment My", kind is 2 and component is 2, giving (2 - 1) * 3 + 2 = 5,
  // which SELForceName calls "Moment My".
  if (!MatchSELWords(interp, position, {kind == 1 ? "Fx Fy Fz " : "Mx My Mz "}, &component, phraseStart)) return 0;
  return (kind - 1) * 3 + component;
}

BeamDiagramPlotItem::BeamDiagramPlotItem(ViewPort* owner, int32_t component)
    : SELDiagramPlotItem(owner, 62), component_(component) {
  SetCaptions("positive wrt SEL system", "negative wrt SEL system");
}

String BeamDiagramPlotItem::DisplayName() const { return SELForceName("beam", component_); }

// NewInstance creates its item with component 1, so the copy shows the right force only because
// the number is carried over here.
void BeamDiagramPlotItem::Copy(const PlotItemBase& other) {
  SELDiagramPlotItem::Copy(other);
  if (auto* o = dynamic_cast<const BeamDiagramPlotItem*>(&other)) component_ = o->component_;
}

void BeamDiagramPlotItem::Save(SaveStream& s) const {
  SELDiagramPlotItem::Save(s);
  s.WriteI32(component_);
}

// The component follows the base data, as Save writes it, and replaces the one given at
// construction.
void BeamDiagramPlotItem::Restore(SaveStream& s) {
  SELDiagramPlotItem::Restore(s);
  component_ = s.ReadI32();
}

double BeamDiagramPlotItem::FindMaximum() {
  // With no beams to examine, -DBL_MAX is returned unchanged.
  double m = -DBL_MAX;
  for (SEL* s : SELDiagramElements(*this, kBeamSEL))
    for (int end = 1; end <= 2; ++end) m = Larger(m, SELEndForce(*s, component_, end));
  return m;
}

void BeamDiagramPlotItem::DrawAll() {
  for (SEL* s : SELDiagramElements(*this, kBeamSEL)) {
    owner_->PollKey();
    // Nodes count from 0 and ends from 1, so node 0 goes with the force at end 1 and node 1 with
    // end 2.
    DrawDiagram(SELNodePlotPos(*this, s->Node(0)), SELNodePlotPos(*this, s->Node(1)), SELEndForce(*s, component_, 1),
                SELEndForce(*s, component_, 2));
  }
}

namespace {

// Each menu level points to the one below, so the tables are defined from the innermost outwards;
// an empty record ends each of them.
const MenuRecord kForceEntries[] = {
    {4248, "Fx"}, {4249, "Fy"}, {4250, "Fz"}, {4251, "Mx"}, {4252, "My"}, {4253, "Mz"}, {}};
const MenuRecord kForceMenu[] = {{4247, "~Force", 0, 0, kForceEntries}, {}};
const MenuRecord kBeamMenu[] = {{4246, "~Beams", 0, 0, kForceMenu}, {}};
const MenuRecord kBeamRoot[] = {{4205, "~Structural Elements", 0, 0, kBeamMenu}, {}};

PlotItemBase* MakeBeam(ViewPort* owner, int32_t component) { return new BeamDiagramPlotItem(owner, component); }

PlotItemBase* ReadBeam(CommandType& interp, int& position, ViewPort& view) {
  // The start of the phrase is kept because position moves on as words match, and the component
  // reader needs to know where the phrase began. A component of 0 means the words were incomplete,
  // and no item is made.
  const int start = position;
  if (!MatchSELWords(interp, position, {"SEL ", "beam "})) return nullptr;
  const int32_t component = ReadSELForceComponent(interp, position, start);
  return component ? new BeamDiagramPlotItem(&view, component) : nullptr;
}

}  // namespace

void InstallBeamDiagramItem() {
  // The pairs turn menu ids into components and must agree with kForceEntries: 4251, "Mx", gives
  // 4.
  static SELItemType beam(62, ReadBeam, MakeBeam, 1, {{4248, 1}, {4249, 2}, {4250, 3}, {4251, 4}, {4252, 5}, {4253, 6}},
                          kBeamRoot);
}
