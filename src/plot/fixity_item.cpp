/*
 * Draws a short bar through each grid-point in range along each of its fixed directions. Draw asks
 * FixedDirections for a bit mask and three matching vectors, bit i belonging to vector i, and
 * passes each set bit to DrawFixityBar, which strokes the projected bar with the pen that Draw has
 * put in state_.
 */
#include "plot/fixity_item.h"

#include "mechanics/motion.h"
#include "model/grid_point.h"
#include "model/model.h"
#include "view/view_port.h"

FixityPlotItem::FixityPlotItem(ViewPort* owner) : PlotItemBase(owner, 70, 1) {
  SetKeywordFlags(kScale | kRange);
  scale_ = double(0.03f);
}

uint32_t FixityPlotItem::FixedDirections(const GridPoint& gp, Vec3 directions[3]) {
  directions[0] = {1, 0, 0};
  directions[1] = {0, 1, 0};
  directions[2] = {0, 0, 1};
  uint32_t fixed = gp.flags & NodeBase::kFixVelocity;
  VelocityCondition condition;
  if (AppliedVelocity(gp, &condition)) {
    fixed |= condition.directions;
    if (condition.localAxes)
      for (int i = 0; i < 3; ++i) directions[i] = {condition.axes[i][0], condition.axes[i][1], condition.axes[i][2]};
  }
  return fixed;
}

void FixityPlotItem::DrawFixityBar(const Vec3& position, const Vec3& direction, double length) {
  ViewWindow* w = Window();
  if (!w) return;
  DVect2 centre;
  double f = 1.0;
  w->Project(position, centre, &f);
  const double norm = direction.Length();
  // A zero direction stays zero, which shrinks the bar to a point instead of dividing by zero.
  const Vec3 u = norm > 0.0 ? direction * (1.0 / norm) : direction;
  DVect2 a, b;
  w->Project(position - u * length, a);
  w->Project(position + u * length, b);
  // The offsets at the depth of the viewing distance: a bar keeps its size
  // on the screen wherever it stands.
  if (f != 0.0) {
    // With f = 0.5, an end projected 10 from the centre is moved to 20 from it.
    a = {centre.x + (a.x - centre.x) / f, centre.y + (a.y - centre.y) / f};
    b = {centre.x + (b.x - centre.x) / f, centre.y + (b.y - centre.y) / f};
  }
  w->MoveTo(a, &state_);
  w->LineTo(centre, &state_);
  w->LineTo(b, &state_);
}

void FixityPlotItem::Draw(int32_t changeMask) {
  ViewWindow* w = Window();
  if (!w) return;
  DrawLegend(changeMask);
  state_.SetPen(LineStyle());
  state_.SetPenWidth(0);
  SetPen(GetColorIndex(0));
  LegendLine();
  const ExtentRect& v = w->GetCamera()->Visible();
  // Half the bar's length: a visible width of 100 and a scale_ of 0.03 give 3, so the bar is 6
  // long.
  const double length = (v.x1 - v.x0) * scale_;
  // A range without elements means no restriction, so IsIn is not asked.
  const bool everything = range_.ElementCount() == 0;
  for (GridPoint* gp : TheModel().GridPoints()) {
    owner_->PollKey();
    if (!everything && !range_.IsIn(gp)) continue;
    Vec3 directions[3];
    const uint32_t fixed = FixedDirections(*gp, directions);
    if (!fixed) continue;
    const Vec3 at{gp->position[0], gp->position[1], gp->position[2]};
    for (int i = 0; i < 3; ++i)
      if (fixed & (1u << i)) DrawFixityBar(at, directions[i], length);
  }
}

void InstallFixityItem() { static PlotItemTypeOf<FixityPlotItem> fixity(70, "gpfix ", 4126); }
