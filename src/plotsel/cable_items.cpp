/*
 * Shows cable results in two manners. Force, stress and grout stress go through one diagram class,
 * which picks its values by type id in EndValues and leaves the band to DrawDiagram. Grout slip
 * and axial yield fetch a state number per node or element and draw it in one of two colours, for
 * now or for the past. Reader and maker functions at the end create these items from command words
 * or menu ids, and InstallCableItems ties each pair to its type number.
 */
#include "plotsel/cable_items.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "base/command.h"
#include "base/savestream.h"
#include "sel/cable_sel.h"
#include "sel/sel_node.h"
#include "sel/sel_settings.h"
#include "view/gui_menu.h"
#include "view/view_port.h"
#include "view/view_window.h"

// The kind doubles as the type id handed to the base, so TypeId() later recovers it and no field
// of its own has to be copied or saved.
CableDiagramPlotItem::CableDiagramPlotItem(ViewPort* owner, int32_t kind) : SELDiagramPlotItem(owner, kind) {
  if (kind == kGroutStress)
    SetCaptions("in (+) avg. axial-dir", "in (-) avg. axial-dir");
  else
    SetCaptions("tension", "compression");
}

String CableDiagramPlotItem::DisplayName() const {
  switch (TypeId()) {
    case kGroutStress:
      return "cable Grout Stress";
    case kForce:
      return "cable Axial Force";
    default:
      return "cable Axial Stress";
  }
}

// Force and axial stress are single values per element, so both ends get the same number and the
// band has constant height. Grout stress is read at each end and may vary along the element.
void CableDiagramPlotItem::EndValues(const CableSEL& cable, double& a, double& b) const {
  switch (TypeId()) {
    case kGroutStress:
      a = cable.GroutStress(1);
      b = cable.GroutStress(2);
      break;
    case kForce:
      a = b = cable.AxialForce();
      break;
    default:
      a = b = cable.AxialStress();
      break;
  }
}

double CableDiagramPlotItem::FindMaximum() {
  // This start value comes back unchanged if there are no cables to examine.
  double m = -DBL_MAX;
  for (SEL* s : SELDiagramElements(*this, kCableSEL)) {
    double a = 0.0, b = 0.0;
    // The cast is unchecked and relies on the element list having been asked for cables only.
    EndValues(static_cast<const CableSEL&>(*s), a, b);
    m = Larger(Larger(m, a), b);
  }
  return m;
}

void CableDiagramPlotItem::DrawAll() {
  for (SEL* s : SELDiagramElements(*this, kCableSEL)) {
    owner_->PollKey();
    double a = 0.0, b = 0.0;
    EndValues(static_cast<const CableSEL&>(*s), a, b);
    DrawDiagram(SELNodePlotPos(*this, s->Node(0)), SELNodePlotPos(*this, s->Node(1)), a, b);
  }
}

// ---------------------------------------------------------------------------
// States

void DrawSELNodeMarker(PlotItemBase& item, const SELNd& node, uint32_t colour) {
  ViewWindow* w = item.Window();
  if (!w) return;
  // The pen is set for each marker, because neighbouring nodes may need different colour entries.
  item.SetPen(item.GetColorIndex(colour));
  w->DrawCircle(item.ToScreen(SELNodePlotPos(item, &node)), SELViewWidth(item) * item.Scale(), &item.State());
}

CableGroutSlipPlotItem::CableGroutSlipPlotItem(ViewPort* owner) : PlotItemBase(owner, 63, 16) {
  SetKeywordFlags(kScale | kRange);
  // The marker size is this share of the view's width: 1.2 units in a view 100 units wide.
  scale_ = 0.012;
  magfac_ = InitialSELMagfac(owner);
}

void CableGroutSlipPlotItem::Draw(int32_t changeMask) {
  DrawLegend(changeMask);
  LegendBox("slipping now", GetColorIndex(0), GetColor(0));
  LegendBox("slipped in past", GetColorIndex(1), GetColor(1));
  if (!Window()) return;
  state_.SetPen(LineStyle());
  state_.SetPenWidth(0);
  SELSettings& sels = PlotSELs(*this);
  // The marks are stored in the nodes themselves, so any left from an earlier pass would make this
  // one skip those nodes.
  sels.nodes.ClearMarks();
  for (SEL* s : sels.elements) {
    // The type test has to come before the static_cast below, which does no checking of its own.
    if (s->Type() != kCableSEL || !InSELRange(*this, s)) continue;
    owner_->PollKey();
    const auto& cable = static_cast<const CableSEL&>(*s);
    // A node shared by two elements is judged once, by the first that reaches it.
    for (int end = 1; end <= 2; ++end) {
      SELNd* node = s->Node(end - 1);
      if (!node || node->IsMarked()) continue;
      const int state = cable.GroutYield(end);
      // State 1 is slipping now and takes colour 0; state 2 is past slip and takes colour 1, in
      // the order of the legend boxes. Other states draw nothing.
      if (state == 1 || state == 2) DrawSELNodeMarker(*this, *node, uint32_t(state - 1));
      // The mark is set whatever the state was, so a node whose first cable shows no slip is not
      // looked at again for a second cable.
      node->SetMark(true);
    }
  }
}

// Unlike the slip item, this one offers no scale keyword, since it recolours whole elements and
// has no marker to size.
CableYieldPlotItem::CableYieldPlotItem(ViewPort* owner, bool tension) : PlotItemBase(owner, 64, 16), tension_(tension) {
  SetKeywordFlags(kRange);
  magfac_ = InitialSELMagfac(owner);
}

String CableYieldPlotItem::DisplayName() const {
  return tension_ ? "cable Yield (tension)" : "cable Yield (compression)";
}

void CableYieldPlotItem::Copy(const PlotItemBase& other) {
  PlotItemBase::Copy(other);
  // The direction is part of what the item shows, so it travels with a copy between yield items;
  // other kinds give only their base part.
  if (auto* o = dynamic_cast<const CableYieldPlotItem*>(&other)) tension_ = o->tension_;
}

void CableYieldPlotItem::Save(SaveStream& s) const {
  PlotItemBase::Save(s);
  s.WriteU8(tension_ ? 1 : 0);
}

void CableYieldPlotItem::Restore(SaveStream& s) {
  PlotItemBase::Restore(s);
  // One byte after the base data, as Save writes it; any nonzero value means tension.
  tension_ = s.ReadU8() != 0;
}

void CableYieldPlotItem::Draw(int32_t changeMask) {
  DrawLegend(changeMask);
  LegendBox("yielding now", GetColorIndex(0), GetColor(0));
  LegendBox("yielded in past", GetColorIndex(1), GetColor(1));
  if (!Window()) return;
  state_.SetPen(LineStyle());
  state_.SetPenWidth(0);
  for (SEL* s : PlotSELs(*this).elements) {
    if (s->Type() != kCableSEL || !InSELRange(*this, s)) continue;
    owner_->PollKey();
    // The query is for one direction only, so a cable that yielded in compression is not drawn by
    // a tension item unless it yielded in tension too.
    const int state = static_cast<const CableSEL&>(*s).YieldState(tension_);
    if (state != 1 && state != 2) continue;
    // States 1 and 2 become colour entries 0 and 1, matching "yielding now" and "yielded in past"
    // in the legend.
    SetPen(GetColorIndex(uint32_t(state - 1)));
    DrawModelLine(SELNodePlotPos(*this, s->Node(0)), SELNodePlotPos(*this, s->Node(1)));
  }
}

// ---------------------------------------------------------------------------
// Types

namespace {

const MenuRecord kYieldEntries[] = {{4257, "~Compression"}, {4258, "~Tension"}, {}};
// This one table lists the entries of all five cable types, and the ids here must match those
// given in InstallCableItems.
const MenuRecord kCableEntries[] = {{4255, "~Grout Slip"},   {4256, "~Yield", 0, 0, kYieldEntries},
                                    {4259, "~Force"},        {4260, "~Stress"},
                                    {4262, "Grout ~Stress"}, {}};
const MenuRecord kCableMenu[] = {{4254, "~Cables", 0, 0, kCableEntries}, {}};
const MenuRecord kCableRoot[] = {{4205, "~Structural Elements", 0, 0, kCableMenu}, {}};

// The three makers share one signature so that the type objects can call them alike. The number is
// the diagram kind for the first, unused by the second, and a tension flag for the third.
PlotItemBase* MakeDiagram(ViewPort* owner, int32_t kind) { return new CableDiagramPlotItem(owner, kind); }
PlotItemBase* MakeSlip(ViewPort* owner, int32_t) { return new CableGroutSlipPlotItem(owner); }
PlotItemBase* MakeYield(ViewPort* owner, int32_t tension) { return new CableYieldPlotItem(owner, tension != 0); }

// The kind is a template argument because a reader receives only the command, position and view;
// each instance is then a plain function that knows its own phrase.
template <int32_t Kind>
PlotItemBase* ReadDiagram(CommandType& interp, int& position, ViewPort& view) {
  bool matched = false;
  switch (Kind) {
    case CableDiagramPlotItem::kGroutStress:
      matched = MatchSELWords(interp, position, {"SEL ", "cable ", "grout ", "stress "});
      break;
    case CableDiagramPlotItem::kForce:
      matched = MatchSELWords(interp, position, {"SEL ", "cable ", "force "});
      break;
    default:
      matched = MatchSELWords(interp, position, {"SEL ", "cable ", "stress "});
      break;
  }
  return matched ? new CableDiagramPlotItem(&view, Kind) : nullptr;
}

PlotItemBase* ReadSlip(CommandType& interp, int& position, ViewPort& view) {
  return MatchSELWords(interp, position, {"SEL ", "cable ", "grout ", "slip "}) ? new CableGroutSlipPlotItem(&view)
                                                                                : nullptr;
}

PlotItemBase* ReadYield(CommandType& interp, int& position, ViewPort& view) {
  if (!MatchSELWords(interp, position, {"SEL ", "cable ", "yield "})) return nullptr;
  int word = 0;
  // The direction word is optional: only "compression" selects compression, and without it the
  // item shows tension.
  const bool compression = interp.MatchKeyword("compression ", word, &position) == CommandType::kOk;
  return new CableYieldPlotItem(&view, !compression);
}

}  // namespace

void InstallCableItems() {
  // The menu tree is handed over once, with the first type, since it already holds the entries of
  // the others, which pass nullptr.
  static SELItemType grout(61, ReadDiagram<CableDiagramPlotItem::kGroutStress>, MakeDiagram,
                           CableDiagramPlotItem::kGroutStress, {{4262, CableDiagramPlotItem::kGroutStress}},
                           kCableRoot);
  static SELItemType slip(63, ReadSlip, MakeSlip, 0, {{4255, 0}}, nullptr);
  // The second number of each pair reaches MakeYield as its flag: 4257 gives 0, compression, and
  // 4258 gives 1, tension, in line with kYieldEntries.
  static SELItemType yield(64, ReadYield, MakeYield, 1, {{4257, 0}, {4258, 1}}, nullptr);
  static SELItemType force(65, ReadDiagram<CableDiagramPlotItem::kForce>, MakeDiagram, CableDiagramPlotItem::kForce,
                           {{4259, CableDiagramPlotItem::kForce}}, nullptr);
  static SELItemType stress(66, ReadDiagram<CableDiagramPlotItem::kStress>, MakeDiagram, CableDiagramPlotItem::kStress,
                            {{4260, CableDiagramPlotItem::kStress}}, nullptr);
}
