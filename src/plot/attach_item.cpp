/*
 * Draws the model's attach ties as crosses and lines in the item's view. Draw walks the model's
 * tie list, lets Shows filter each tie, marks the tied grid-point, and then works out a target
 * point according to whether the tie is to a grid-point, an edge or a face. The line from the
 * grid-point to that target comes last.
 */
#include "plot/attach_item.h"

#include <cmath>

#include "mechanics/attach_condition.h"
#include "model/grid_point.h"
#include "model/model.h"
#include "model/zone.h"
#include "view/view_port.h"

namespace {

Vec3 At(const GridPoint& gp) { return {gp.position[0], gp.position[1], gp.position[2]}; }

}  // namespace

AttachPlotItem::AttachPlotItem(ViewPort* owner) : PlotItemBase(owner, 38, 2) { SetKeywordFlags(kRange | kPlane); }

// Tests bits 22, 30 and 31 of the mask: 0x301 has bits 0, 8 and 9 set, counted after the shift by
// 22.
bool AttachPlotItem::IsAffectedBy(int32_t changeMask) const { return ((uint32_t(changeMask) >> 22) & 0x301u) != 0; }

bool AttachPlotItem::Shows(const AttachCondition& tie) const {
  const GridPoint* slave = tie.Slave();
  if (!slave || tie.IsInactive()) return false;
  // An empty range restricts nothing.
  if (range_.ElementCount() > 0 && !range_.IsIn(slave)) return false;
  if (!planeBits_) return true;
  const double d = PlaneDistance(At(*slave));
  // Each plane word set can only reject, so several words must all hold; a distance of exactly 0
  // passes both side tests.
  if ((planeBits_ & kOnPlane) && std::fabs(d) > 1e-6) return false;
  if ((planeBits_ & kInFront) && d > 0) return false;
  if ((planeBits_ & kBehind) && d < 0) return false;
  return true;
}

void AttachPlotItem::Cross(const Vec3& at, double hx, double hy) {
  ViewWindow* w = Window();
  DVect2 p;
  // Only the centre is projected; the arms are added in view units, so the cross does not shrink
  // with depth.
  w->Project(at, p);
  w->DrawSegment({p.x - hx, p.y - hy}, {p.x + hx, p.y + hy}, &state_);
  w->DrawSegment({p.x - hx, p.y + hy}, {p.x + hx, p.y - hy}, &state_);
}

void AttachPlotItem::Draw(int32_t changeMask) {
  ViewWindow* w = Window();
  if (!w) return;
  DrawLegend(changeMask);
  const ExtentRect& v = w->GetCamera()->Visible();
  const double hx = 0.01 * (v.x1 - v.x0), hy = 0.01 * (v.y1 - v.y0);
  for (AttachCondition* tie = TheModel().Part<AttachList>().Head(); tie; tie = AttachList::Next(tie)) {
    owner_->PollKey();
    if (!Shows(*tie)) continue;
    const Vec3 slave = At(*tie->Slave());
    SetPen(GetColorIndex(0));
    Cross(slave, hx, hy);
    SetPen(GetColorIndex(1));
    // Starting at the grid-point itself means a tie without a usable target ends in a line of no
    // length.
    Vec3 target = slave;
    if (auto* gp = dynamic_cast<AttachGp*>(tie)) {
      if (gp->Master()) {
        target = At(*gp->Master());
        Cross(target, hx / 2, hy / 2);
      }
    } else if (auto* edge = dynamic_cast<AttachEdge*>(tie)) {
      AttachMasters m;
      edge->Masters(m);
      if (m.count == 2) {
        const Vec3 a = At(*m.gp[0]), b = At(*m.gp[1]);
        DrawModelLine(a, b);
        // Weight 1 gives a and weight 0 gives b: with a at 0, b at 8 and weight 0.25 the target is
        // at 6.
        target = b + (a - b) * edge->Weight();
      }
    } else if (auto* face = dynamic_cast<AttachFace*>(tie)) {
      const Zone* zone = face->Face().GetZone();
      const int f = face->Face().Face();
      const int count = zone ? zone->FaceGpCount(f) : 0;
      if (count >= 3) {
        // Cleared because the corners' weighted positions are summed into it.
        target = Vec3{};
        for (int k = 0; k < count; ++k) {
          const Vec3 corner = At(*zone->GetFaceGp(f, k));
          DrawModelLine(corner, At(*zone->GetFaceGp(f, (k + 1) % count)));
          target += corner * face->Weights().weight[k];
        }
      }
    }
    DrawModelLine(slave, target);
  }
}

// The static object is constructed on the first call only, so repeated calls add nothing.
void InstallAttachItem() { static PlotItemTypeOf<AttachPlotItem> attach(38, "attach ", 4125); }
