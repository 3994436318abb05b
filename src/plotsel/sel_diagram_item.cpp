/*
 * Holds what the structural-element plots share: plotted node positions, range and visibility
 * tests, command word matching, and the base for diagrams drawn as bands along elements. Draw
 * writes the legend and calls DrawBands, which turns the largest value into drawFactor_ and then
 * lets the derived class's DrawAll call DrawDiagram for each segment. DrawDiagram uses that factor
 * and collects the largest value drawn, so the closing legend lines can only be written after
 * DrawAll.
 */
#include "plotsel/sel_diagram_item.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "base/app.h"
#include "base/command.h"
#include "base/except.h"
#include "base/savestream.h"
#include "model/model.h"
#include "model/model_settings.h"
#include "sel/sel.h"
#include "sel/sel_node.h"
#include "sel/sel_settings.h"
#include "view/gui_menu.h"
#include "view/model_view.h"
#include "view/view_port.h"
#include "view/view_window.h"

SELSettings& PlotSELs(const PlotItemBase& item) { return SELs(item.TheModel()); }

// In large strain 1.0 shows the current positions, in small strain 0.0 the reference positions;
// without an owner it is 0.0.
double InitialSELMagfac(ViewPort* owner) { return owner && ModelOf(*owner).Settings().largeStrain ? 1.0 : 0.0; }

Vec3 SELNodePlotPos(const PlotItemBase& item, const SELNd* node) {
  if (!node) return {DBL_MAX, DBL_MAX, DBL_MAX};
  const Vec3 d = node->GetDisp(false).Part(true);
  // In large strain the current position already contains the displacement, so it is taken off
  // before the magnified one is added. With position 10.2, displacement 0.2 and factor 5 the base
  // is 10.0 and the node is plotted at 11.0.
  const Vec3 base = item.TheModel().Settings().largeStrain ? node->CurrentPos() - d : node->RefPos();
  return base + d * item.Magfac();
}

bool SELPlotElementVisible(PlotItemBase& item, const SEL& element) {
  ViewWindow* w = item.Window();
  if (!w) return false;
  double x0 = DBL_MAX, y0 = DBL_MAX, x1 = -DBL_MAX, y1 = -DBL_MAX;
  for (int k = 0; k < element.NodeCount(); ++k) {
    DVect2 p;
    w->Project(SELNodePlotPos(item, element.Node(k)), p);
    x0 = std::min(x0, p.x);
    x1 = std::max(x1, p.x);
    y0 = std::min(y0, p.y);
    y1 = std::max(y1, p.y);
  }
  const ExtentRect& v = w->GetCamera()->Visible();
  // Compares bounding boxes only, so a slanting element that just misses a corner of the view may
  // still count as visible. An element without nodes keeps its inverted box and is not visible.
  return !(x1 < v.x0 || x0 > v.x1 || y1 < v.y0 || y0 > v.y1);
}

bool InSELRange(PlotItemBase& item, const LocatedObject* subject) {
  // An empty range means no restriction, not that nothing is chosen.
  return item.ItemRange().ElementCount() == 0 || item.ItemRange().IsIn(subject);
}

double SELViewWidth(const PlotItemBase& item) {
  ViewWindow* w = item.Window();
  if (!w) return 0.0;
  const ExtentRect& v = w->GetCamera()->Visible();
  return v.x1 - v.x0;
}

void SELDistortionLegend(PlotItemBase& item) {
  // The undistorted factor differs: 1 in large strain, 0 in small strain, the same values
  // InitialSELMagfac gives.
  const bool exaggerated = item.TheModel().Settings().largeStrain ? item.Magfac() != 1.0 : item.Magfac() != 0.0;
  if (exaggerated) item.LegendText("  Exaggerated Grid Distortion ", item.ForegroundIndex());
}

bool MatchSELWords(CommandType& interp, int& position, std::initializer_list<const char*> lists, int* numbers,
                   int phraseStart) {
  const int start = phraseStart >= 0 ? phraseStart : position;
  for (const char* list : lists) {
    int number = 0;
    const int code = interp.MatchKeyword(list, number, &position);
    if (code != CommandType::kOk) {
      // After a missing word the position goes back by one, but not to before the start of the
      // phrase. A caller that has already read part of the phrase passes its start in phraseStart.
      if (code == CommandType::kMissing && position > start) --position;
      return false;
    }
    if (numbers) *numbers++ = number;
  }
  return true;
}

// ---------------------------------------------------------------------------
// Types

PlotItem* SELItemType::CreateFromCommand(CommandType& interp, int& position, ViewPort& view) {
  return read_(interp, position, view);
}

PlotItem* SELItemType::CreateFromMenu(int32_t id, ViewPort& view) {
  for (const MenuCode& m : menus_)
    if (m.menu == id) return make_(&view, m.code);
  return nullptr;
}

void SELItemType::AddMenuItems(GuiMenu& menu) {
  if (menu_) menu.AddItems(menu_);
}

// ---------------------------------------------------------------------------
// Diagrams

SELDiagramPlotItem::SELDiagramPlotItem(ViewPort* owner, int32_t typeId) : PlotItemBase(owner, typeId, 16) {
  SetKeywordFlags(kScale | kMaximum | kRange | kMagfac);
  scale_ = 0.012;
  magfac_ = InitialSELMagfac(owner);
}

void SELDiagramPlotItem::SetCaptions(const String& positive, const String& negative) {
  positive_ = positive;
  negative_ = negative;
}

void SELDiagramPlotItem::Copy(const PlotItemBase& other) {
  PlotItemBase::Copy(other);
  if (auto* o = dynamic_cast<const SELDiagramPlotItem*>(&other)) SetCaptions(o->positive_, o->negative_);
}

void SELDiagramPlotItem::Save(SaveStream& s) const {
  PlotItemBase::Save(s);
  SaveString(s, positive_);
  SaveString(s, negative_);
}

void SELDiagramPlotItem::Restore(SaveStream& s) {
  PlotItemBase::Restore(s);
  // Streams up to program version 154 carry no captions; reading them there would eat the data
  // that follows.
  if (CurrentRestoreVersions().program > 154) {
    RestoreString(s, positive_);
    RestoreString(s, negative_);
  }
}

void SELDiagramPlotItem::Draw(int32_t changeMask) {
  DrawLegend(changeMask);
  DrawDistortionLegend();
  // An element that cannot give its value (a cable without area, a spring
  // without area) ends this item's drawing with the reason in its legend;
  // the view's other items are still drawn.
  try {
    DrawBands(changeMask);
  } catch (const QJExcept& e) {
    LegendText(String(std::string("  ") + e.Text()), ForegroundIndex());
  }
}

void SELDiagramPlotItem::DrawBands(int32_t changeMask) {
  if (IsAffectedBy(changeMask)) {
    LegendText(" ", ForegroundIndex());
    LegendBox(positive_, GetColorIndex(0), GetColor(0));
    LegendBox(negative_, GetColorIndex(1), GetColor(1));
    LegendText(" ", ForegroundIndex());
    double m = maximum_;
    if (autoMaximum_) {
      PushStatus("<< Finding Maximums >>");
      struct Pop {
        SELDiagramPlotItem* item;
        // Being a destructor, this also takes the status line away when FindMaximum throws and
        // Draw catches the exception.
        ~Pop() { item->PopStatus(); }
      } pop{this};
      m = FindMaximum();
    }
    // The largest value gets scale_ times the view width on each side of the segment. With scale
    // 0.012, maximum 400 and width 100 the factor is 0.003, so 400 reaches 1.2 and 200 reaches
    // 0.6. The factor is kept for later draws that do not affect this item.
    drawFactor_ = m == 0.0 ? 0.0 : scale_ / m * SELViewWidth(*this);
  }
  if (drawFactor_ == 0.0) {
    LegendText("  *** All Values Zero", ForegroundIndex());
    return;
  }
  // DrawDiagram adds to both of these, so they start afresh for each drawing.
  drawnMaximum_ = 0.0;
  undefined_ = false;
  DrawAll();
  auto sci = [](double v) { return DoubleToString(v, 3, 11, 1); };
  LegendText(FormatText("  Maximum = %1", sci(drawnMaximum_).c_str()), ForegroundIndex());
  if (!autoMaximum_) LegendText(FormatText("  Scale to Max = %1", sci(maximum_).c_str()), ForegroundIndex());
  if (undefined_) LegendText("  *** Values that are not numbers left blank", ForegroundIndex());
}

void SELDiagramPlotItem::DrawDiagram(const Vec3& end1, const Vec3& end2, double a, double b) {
  // A segment with an end value that is not a finite number has no band.
  if (!std::isfinite(a) || !std::isfinite(b)) {
    undefined_ = true;
    return;
  }
  drawnMaximum_ = std::max({drawnMaximum_, std::fabs(a), std::fabs(b)});
  const double h1 = std::fabs(a) * drawFactor_, h2 = std::fabs(b) * drawFactor_;
  const DVect2 p1 = ToScreen(end1), p2 = ToScreen(end2);
  DVect2 u{p2.x - p1.x, p2.y - p1.y};
  const double length = std::sqrt(u.x * u.x + u.y * u.y);
  // Ends that fall on one screen point leave the direction at zero instead of dividing by zero.
  if (length != 0.0) u = {u.x / length, u.y / length};
  const DVect2 n{-u.y, u.x};
  auto at = [&n](const DVect2& p, double h) { return DVect2{p.x + n.x * h, p.y + n.y * h}; };
  if (a * b >= 0.0) {
    SetPen(GetColorIndex(a >= 0.0 ? 0 : 1), false);
    const DVect2 band[4] = {at(p1, -h1), at(p1, h1), at(p2, h2), at(p2, -h2)};
    FillPolygon(band, 4);
    return;
  }
  // The value passes through zero inside the segment.
  const double t = -a * length / (b - a);
  const DVect2 zero{p1.x + u.x * t, p1.y + u.y * t};
  SetPen(GetColorIndex(a >= 0.0 ? 0 : 1), false);
  // Two triangles meet at the zero point, each in the colour of its own end's sign.
  const DVect2 first[3] = {at(p1, -h1), at(p1, h1), zero};
  FillPolygon(first, 3);
  SetPen(GetColorIndex(b >= 0.0 ? 0 : 1), false);
  const DVect2 second[3] = {at(p2, h2), at(p2, -h2), zero};
  FillPolygon(second, 3);
}

bool SELDiagramPlotItem::SegmentVisible(const SEL& element) { return SELPlotElementVisible(*this, element); }

// Elements out of view are left out, so an automatic maximum is that of the visible ones in range
// and not of the whole model. The pointers are those of the model's own element list.
std::vector<SEL*> SELDiagramElements(SELDiagramPlotItem& item, int32_t type) {
  std::vector<SEL*> out;
  for (SEL* s : PlotSELs(item).elements)
    if (s->Type() == type && InSELRange(item, s) && item.SegmentVisible(*s)) out.push_back(s);
  return out;
}
