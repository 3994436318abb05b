/*
 * Draws two or three labelled axis lines from one origin and keeps the choice of where that origin
 * lies. Parse stores either a model position or a place in the view; in a three-dimensional view
 * Draw turns the latter into a model position, so that both share the rest of the drawing. Line
 * length follows the visible width, not the size of the model. The file also holds the entry point
 * that registers the axes and calls the installers of the other item groups.
 */
#include "plotsel/axes_item.h"

#include "base/app.h"
#include "base/command.h"
#include "base/savestream.h"
#include "base/stream.h"
#include "plotsel/history_items.h"
#include "plotsel/install_plotsel.h"
#include "plotsel/table_item.h"
#include "plotsel/zolt_item.h"
#include "view/view_port.h"

AxesPlotItem::AxesPlotItem(ViewPort* owner) : PlotItemBase(owner, 1, 1) {
  SetKeywordFlags(kScale);
  // A tenth of the visible width: a view 200 units wide gets axes 20 units long.
  scale_ = 0.1;
}

namespace {
// The axes at a model position, or fixed at a place of the view.
const KeywordTable<bool> kPlaceWords{{"position", false}, {"fix", true}};
}  // namespace

// The base tries the word first, and its code is returned if neither placing word matches. Each
// word sets its own coordinates and the flag, leaving the other pair as it was.
int AxesPlotItem::Parse(CommandType& interp) {
  const int code = PlotItemBase::Parse(interp);
  if (code == 0) return 0;
  bool fix = false;
  if (interp.MatchKeyword(kPlaceWords, fix) != 0) return code;
  if (!fix) {
    double p[3];
    interp.GetVector(p);
    position_ = {p[0], p[1], p[2]};
    fixed_ = false;
  } else {
    double p[2];
    interp.GetVector2(p);
    fixedPosition_ = {p[0], p[1]};
    fixed_ = true;
  }
  return 0;
}

void AxesPlotItem::Copy(const PlotItemBase& other) {
  PlotItemBase::Copy(other);
  if (auto* o = dynamic_cast<const AxesPlotItem*>(&other)) {
    fixed_ = o->fixed_;
    position_ = o->position_;
    fixedPosition_ = o->fixedPosition_;
  }
}

void AxesPlotItem::Save(SaveStream& s) const {
  PlotItemBase::Save(s);
  s.WriteU8(fixed_);
  s.WriteF64(position_.x);
  s.WriteF64(position_.y);
  s.WriteF64(position_.z);
  s.WriteF64(fixedPosition_.x);
  s.WriteF64(fixedPosition_.y);
}

void AxesPlotItem::Restore(SaveStream& s) {
  PlotItemBase::Restore(s);
  fixed_ = s.ReadU8() != 0;
  // Formats below 133 hold the five coordinates as 32-bit floats, later ones as 64-bit. The width
  // must be right for each read, or everything after it in the stream is misread; the order is
  // that of Save.
  const bool floats = CurrentRestoreVersions().format < 133;
  auto read = [&] { return floats ? double(s.ReadF32()) : s.ReadF64(); };
  position_.x = read();
  position_.y = read();
  position_.z = read();
  fixedPosition_.x = read();
  fixedPosition_.y = read();
}

void AxesPlotItem::List(TextOStream& out) {
  PlotItemBase::List(out);
  if (fixed_)
    out << "    Fixed at : " << DoubleToString(fixedPosition_.x, 2, 0, 0).str() << " "
        << DoubleToString(fixedPosition_.y, 2, 0, 0).str() << "\n";
  else
    out << "    Position : " << DoubleToString(position_.x, 4, 0, 1).str() << " "
        << DoubleToString(position_.y, 4, 0, 1).str() << " " << DoubleToString(position_.z, 4, 0, 1).str() << "\n";
}

void AxesPlotItem::Draw(int32_t changeMask) {
  DrawLegend(changeMask);
  ViewWindow* w = Window();
  if (!w) return;
  const bool threeD = owner_->ThreeD();
  auto fix3 = [](double v) { return DoubleToString(v, 3, 8, 0).str(); };
  if (fixed_) {
    LegendText("  Fixed", ForegroundIndex());
  } else if (position_.x != 0 || position_.y != 0 || position_.z != 0) {
    std::string pos = "(" + fix3(position_.x) + "," + fix3(position_.y);
    if (threeD) pos += "," + fix3(position_.z);
    LegendText(FormatText("  Pos: %1", (pos + ")").c_str()), ForegroundIndex());
  }
  state_.SetPen(LineStyle());
  state_.SetPenWidth(0);
  SetPen(GetColorIndex(0));
  const PixelSize size = w->Size();
  // The lettering scales with the window: 1340 by 800 pixels gives a font size of 20 by 20.
  FontDesc font(size.width / 67, size.height / 40, 0, 0);
  font.faceName = "Arial";
  w->SetFont(font, &state_);
  const ExtentRect& visible = w->GetCamera()->Visible();
  const double width = visible.x1 - visible.x0, height = visible.y1 - visible.y0;
  double length = width * scale_;
  Vec3 origin = position_;
  if (!threeD) origin.z = 0;
  // The fixed place is a fraction of the visible rectangle, so it is converted anew at each draw
  // and stays put as the camera moves. With x from 0 to 200, the default 0.25 lands at 50.
  if (threeD && fixed_)
    origin = w->GetCamera()->Unproject({visible.x0 + fixedPosition_.x * width, visible.y0 + fixedPosition_.y * height});
  // Perspective shrinks things in proportion to their depth, so the length is multiplied by depth
  // over view distance to cancel that. At distance 100, an origin at depth 200 gets axes twice as
  // long. The test on the distance also keeps the division from zero.
  if (threeD && owner_->Perspective() && owner_->Distance() > 0) {
    Vec3 frame;
    w->ProjectWithDepth(origin, frame);
    length *= frame.z / owner_->Distance();
  }
  const Vec3 axis[3] = {{length, 0, 0}, {0, length, 0}, {0, 0, length}};
  // Gives the point at fraction f along axis k: 1 is the tip, and 1.2 puts the label a fifth of
  // the length beyond it.
  auto along = [&](int k, double f) {
    return Vec3{origin.x + axis[k].x * f, origin.y + axis[k].y * f, origin.z + axis[k].z * f};
  };
  // A flat view takes x and y as they are, with no camera projection.
  auto project = [&](const Vec3& p) {
    DVect2 v;
    if (threeD)
      w->Project(p, v);
    else
      v = {p.x, p.y};
    return v;
  };
  // X and Y are one stroke, from the tip of X through the origin to the tip of Y.
  w->MoveTo(project(along(0, 1)), &state_);
  w->LineTo(project(origin), &state_);
  w->LineTo(project(along(1, 1)), &state_);
  if (threeD) {
    w->MoveTo(project(origin), &state_);
    w->LineTo(project(along(2, 1)), &state_);
  }
  state_.SetTextAlign(state_.VerticalAlign(), 2);
  static const char* const labels[] = {"X", "Y", "Z"};
  for (int k = 0; k < (threeD ? 3 : 2); ++k) w->TextAt(project(along(k, 1.2)), labels[k], &state_);
  // The drawing state belongs to the item and outlives this call, so the alignment used for the
  // labels is put back to 0.
  state_.SetTextAlign(state_.VerticalAlign(), 0);
}

// The axes type is a static and is registered only once; its number 1 matches the type id in the
// constructor.
void InstallPlotselItems() {
  static PlotItemTypeOf<AxesPlotItem> axes(1, "axes", 4097);
  InstallGraphItems();
  InstallHistoryItems();
  InstallSELPlotItems();
  InstallZoltItem();
}
