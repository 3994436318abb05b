/*
 * Draws shell elements as sorted faces with outlines and labels, as contours of displacements,
 * stress resultants, stresses or coupling stresses, and draws circles at yielding coupling
 * springs. For faces, a derived Draw first marks the elements to show; BuildFaceList then turns
 * marked shells into faces, cutting them at the plot plane where needed, and DrawFace paints them
 * in sorted order. Derived items supply the corner values through NodeValue, and the contour base
 * computes its levels from the finished list. The list outlives the picture, because Pick searches
 * it for the face under the cursor.
 */
#include "plotsel/sel_surface_items.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "base/app.h"
#include "base/command.h"
#include "base/except.h"
#include "base/savestream.h"
#include "base/stream.h"
#include "model/geom_vec.h"
#include "model/model.h"
#include "model/model_settings.h"
#include "plotsel/sel_diagram_item.h"
#include "sel/sel.h"
#include "sel/sel_node.h"
#include "sel/sel_settings.h"
#include "sel/shell_recovery.h"
#include "sel/shell_sel.h"
#include "view/gui_menu.h"
#include "view/model_view.h"
#include "view/view_port.h"
#include "view/view_window.h"
#include "view/window_event.h"

namespace {

// The unit normal of the element's reference triangle; zero without one.
Vec3 ReferenceNormal(const SEL* element) {
  if (!element || element->NodeCount() < 3) return {};
  const Vec3 p1 = element->Node(0)->RefPos();
  // Reference positions are used, so this normal does not change with the displacements or their
  // magnification. Three corners on one line give length 0 and hence the zero vector, which
  // IntersectRay treats as no plane.
  const Vec3 n = Vec3::Cross(element->Node(1)->RefPos() - p1, element->Node(2)->RefPos() - p1);
  const double length = n.Length();
  return length > 0.0 ? n * (1.0 / length) : Vec3{};
}

std::string Fixed(double v, int precision, int width) { return DoubleToString(v, precision, width, 0).str(); }

}  // namespace

// ---------------------------------------------------------------------------
// The face

uint32_t SELSurfaceFace::ZoneId() const { return element_ ? uint32_t(element_->Id()) : 0; }

Vec3 SELSurfaceFace::Normal() const { return ReferenceNormal(element_); }

// Intersects the ray with the face's whole plane and does not test the borders; Pick has already
// found the face by its outline on the screen. On failure `out` is left untouched, so the caller's
// starting value survives.
bool SELSurfaceFace::IntersectRay(const Vec3& origin, const Vec3& direction, Vec3* out) const {
  const Vec3 n = Normal();
  if (Vec3::IsEqual(n, Vec3{}) || count_ == 0) return false;
  const double along = Vec3::Dot(n, direction);
  if (along == 0.0) return false;
  // A cut face is placed by its first stored corner, a whole one by the reference position of its
  // first node.
  const Vec3 through = marker || !element_ ? positions_[0] : element_->Node(0)->RefPos();
  // With normal (0,0,1), a plane at z = 5, an origin at z = 1 and direction (0,0,2), t is (5 - 1)
  // / 2 = 2, and the point lands at z = 1 + 2 * 2 = 5.
  const double t = (Vec3::Dot(n, through) - Vec3::Dot(n, origin)) / along;
  *out = origin + direction * t;
  return true;
}

void SELSurfaceFace::Append(const Vec3& position, double value) {
  // Further corners are dropped without notice, which keeps both arrays in bounds. A triangle cut
  // by one plane yields four corners at the most.
  if (count_ >= kMaxSELVertices) return;
  positions_[count_] = position;
  values_[count_] = value;
  ++count_;
}

// ---------------------------------------------------------------------------
// The surface base

SELSurfacePlotItem::SELSurfacePlotItem(ViewPort* owner, int32_t typeId, uint32_t colourCount)
    : PlotItemBase(owner, typeId, colourCount), faces_(owner) {
  scale_ = 0.02;
  magfac_ = InitialSELMagfac(owner);
  SetColor(0, colors::kBlue);
  SetKeywordFlags(kScale | kRange | kIds | kPlane | kMagfac);
}

void SELSurfacePlotItem::Copy(const PlotItemBase& other) {
  PlotItemBase::Copy(other);
  auto* o = dynamic_cast<const SELSurfacePlotItem*>(&other);
  if (!o) return;
  outline_ = o->outline_;
  outlineColour_ = o->outlineColour_;
  id_ = o->id_;
  nodePos_ = o->nodePos_;
  shade_ = o->shade_;
  fast_ = o->fast_;
  name_ = o->name_;
}

namespace {
enum class SurfaceWord { kOutline, kId, kShade, kFast, kNodePos };
const KeywordTable<SurfaceWord> kSurfaceWords{{"outline", SurfaceWord::kOutline},
                                              {"id", SurfaceWord::kId},
                                              {"shade", SurfaceWord::kShade},
                                              {"fast", SurfaceWord::kFast},
                                              {"ndpos", SurfaceWord::kNodePos}};
}  // namespace

int SELSurfacePlotItem::Parse(CommandType& interp) {
  const int code = PlotItemBase::Parse(interp);
  if (code == 0) return 0;
  SurfaceWord word = SurfaceWord::kOutline;
  const int matched = interp.MatchKeyword(kSurfaceWords, word);
  // A non-zero code means the word is still unclaimed; the derived Parse methods then try their
  // own words on it.
  if (matched != 0) return matched;
  switch (word) {
    case SurfaceWord::kOutline: {
      // The switch (the check takes the word), then the outline's colour.
      bool on = false;
      // If no on or off can be read, switch and colour both stay as they were, but the keyword
      // still counts as taken and the method returns 0.
      if (interp.CheckBool(&on) == CommandType::kOk) {
        outline_ = on;
        outlineColour_ = Color::ParseOrDefault(interp);
      }
      break;
    }
    case SurfaceWord::kId:
      id_ = interp.GetBool();
      break;
    case SurfaceWord::kShade:
      shade_ = interp.GetBool();
      break;
    case SurfaceWord::kFast:
      fast_ = interp.GetBool();
      break;
    case SurfaceWord::kNodePos:
      nodePos_ = interp.GetBool();
      break;
  }
  return 0;
}

void SELSurfacePlotItem::List(TextOStream& out) {
  PlotItemBase::List(out);
  auto onOff = [](bool on) { return on ? "On" : "Off"; };
  out << "      Shading : " << onOff(shade_) << "\n";
  out << "      Outline : " << onOff(outline_) << "\n";
  out << "   Out. Color : " << outlineColour_.Name() << "\n";
  out << "           ID : " << onOff(id_) << "\n";
  out << "    Fast Sort : " << onOff(fast_) << "\n";
  out << "      nodepos : " << onOff(nodePos_) << "\n";
}

// The fields carry no tags, so Restore must read them in exactly this order, and a new field needs
// a program-version test there like the one for name_.
void SELSurfacePlotItem::Save(SaveStream& s) const {
  PlotItemBase::Save(s);
  s.WriteU8(shade_);
  s.WriteU8(outline_);
  outlineColour_.Write(s);
  s.WriteU8(id_);
  s.WriteU8(nodePos_);
  s.WriteU8(fast_);
  SaveString(s, name_);
}

void SELSurfacePlotItem::Restore(SaveStream& s) {
  PlotItemBase::Restore(s);
  shade_ = s.ReadU8() != 0;
  outline_ = s.ReadU8() != 0;
  outlineColour_.Read(s);
  id_ = s.ReadU8() != 0;
  nodePos_ = s.ReadU8() != 0;
  fast_ = s.ReadU8() != 0;
  if (CurrentRestoreVersions().program < 179)
    name_ = " ";
  else
    RestoreString(s, name_);
}

// Gives null when the owner is not a ModelView. Draw and Pick test for that; BuildFaceList and
// TriangleLight use the result directly and so depend on being reached through Draw.
ModelView* SELSurfacePlotItem::View() const { return dynamic_cast<ModelView*>(owner_); }

void SELSurfacePlotItem::Draw(int32_t changeMask) {
  DrawLegend(changeMask);
  if (flags_ & kMagfac) SELDistortionLegend(*this);
  // The colour is matched once per picture. The value -1 stands for "no colour chosen" and makes
  // DrawFace fall back to the foreground colour.
  outlineIndex_ = outlineColour_ == colors::kNone ? ColorRef(-1) : Match(outlineColour_);
  ViewWindow* w = Window();
  ModelView* view = View();
  if (!w || !view) return;
  if (ShowsIds() || id_ || nodePos_) {
    const PixelSize size = w->Size();
    // scale_ is a fraction of the window: at 0.02 a window of 800 by 600 pixels gives letters 16
    // wide and 12 high.
    FontDesc font(FontDesc::Size(size.width * scale_), FontDesc::Size(size.height * scale_), 0, 0);
    font.faceName = "Arial";
    w->SetFont(font, &state_);
    state_.SetTextAlign(1, 1);
  }
  // Faces point at elements, so they are built afresh for every picture.
  faces_.SetOwner(owner_);
  faces_.Clear();
  PushStatus("<< Building Face List >>");
  BuildFaceList();
  PopStatus();
  PushStatus((" << Sorting " + std::to_string(faces_.Count()) + " Faces >>").c_str());
  if (fast_) {
    faces_.SortFast();
  } else {
    const Vec3 eye = view->Eye();
    faces_.SortExact(&eye);
  }
  PopStatus();
  // Later faces are painted over earlier ones, so the sort decides what stays visible. Pick relies
  // on the same order.
  for (PlotFace* face : faces_) {
    owner_->PollKey();
    DrawFace(static_cast<const SELSurfaceFace&>(*face));
  }
}

void SELSurfacePlotItem::BuildFaceList() {
  const bool on = planeBits_ & kOnPlane, front = planeBits_ & kInFront, behind = planeBits_ & kBehind;
  // A plane with neither side chosen hides every element: a triangle cut
  // by the plane leaves only a line on it.
  if (on && !front && !behind) return;
  ModelView* view = View();
  for (SEL* s : PlotSELs(*this).elements) {
    owner_->PollKey();
    // The marks must be set before this runs; SELResponseContourPlotItem and SELCouplingPlotItem
    // do so in their Draw, from the item's range. The three-node test protects the fixed arrays of
    // three corners used from here on.
    if (!s->IsMarked() || !IsShellType(s->Type()) || s->NodeCount() < 3) continue;
    // Since a plane without a side has already returned above, this case means that no plane
    // limits the picture.
    if (!front && !behind) {
      AddFace(*s);
      continue;
    }
    Vec3 p[3];
    // The plane is compared with the plotted positions, so it cuts the shape as drawn and not the
    // reference shape.
    for (int k = 0; k < 3; ++k) p[k] = SELNodePlotPos(*this, s->Node(k));
    switch (view->ClassifyByPlane(p, 3)) {
      case ModelView::kWhollyInFront:
        if (front) AddFace(*s);
        break;
      case ModelView::kWhollyBehind:
        if (behind) AddFace(*s);
        break;
      case ModelView::kCut:
        // With both sides chosen a cut element gives two separate faces that meet at the plane,
        // and each is sorted on its own.
        if (behind) AddCutFace(ModelView::kWhollyBehind, *s);
        if (front) AddCutFace(ModelView::kWhollyInFront, *s);
        break;
      default:
        break;
    }
  }
}

double SELSurfacePlotItem::NodeValue(const SEL&, int) { return 0.0; }

bool SELSurfacePlotItem::ProjectFace(const Vec3* points, int count, SELSurfaceFace& face) const {
  return Window()->FaceDepths(points, count, face.nearDepth, face.farDepth);
}

// The normal comes from the plotted corners, unlike SELSurfaceFace::Normal, so the light follows
// the shape on the screen. Without shading the result is 1.0, full brightness. A triangle of zero
// area passes the zero vector on, avoiding a division by 0.
double SELSurfacePlotItem::TriangleLight(const Vec3* p) const {
  if (!shade_) return 1.0;
  Vec3 n = Vec3::Cross(p[1] - p[0], p[2] - p[0]);
  const double length = n.Length();
  if (length > 0.0) n = n * (1.0 / length);
  return View()->LightIntensity(n);
}

void SELSurfacePlotItem::AddFace(SEL& element) {
  Vec3 p[3];
  for (int k = 0; k < 3; ++k) p[k] = SELNodePlotPos(*this, element.Node(k));
  SELSurfaceFace face(&element);
  // ProjectFace also fills the face's near and far depths. If it reports failure, the element is
  // left out of the picture.
  if (!ProjectFace(p, 3, face)) return;
  face.light = TriangleLight(p);
  for (int k = 0; k < 3; ++k) face.Append(p[k], NodeValue(element, k));
  face.marker = 0;
  faces_.Append(face);
}

void SELSurfacePlotItem::AddCutFace(int side, SEL& element) {
  Vec3 p[3];
  double value[3], distance[3];
  for (int k = 0; k < 3; ++k) {
    p[k] = SELNodePlotPos(*this, element.Node(k));
    value[k] = NodeValue(element, k);
    distance[k] = PlaneDistance(p[k]);
  }
  // A corner counts as behind the plane from distance 0 on; a corner on the
  // plane belongs to both sides, and an edge is split only where its ends
  // lie strictly on opposite sides.
  const bool keepBehind = side == ModelView::kWhollyBehind;
  SELSurfaceFace face(&element);
  // Walking the edges in order keeps the corners of the new polygon in sequence. With distances 2,
  // -1, -1 the behind side gets corner 0 and two edge points, a triangle; the front side gets two
  // edge points and corners 1 and 2, a quadrilateral.
  for (int k = 0; k < 3; ++k) {
    const int next = (k + 1) % 3;
    const double da = distance[k], db = distance[next];
    if (da == 0.0 || (da > 0.0) == keepBehind) face.Append(p[k], value[k]);
    if ((da < 0.0 && db > 0.0) || (da > 0.0 && db < 0.0)) {
      // t is the share of the edge up to the plane. Distances 3 and -1 give 3 / (3 + 1) = 0.75, so
      // corner values 10 and 30 give 25 at the cut. The strict signs above rule out a zero
      // divisor.
      const double t = da / (da - db);
      face.Append(p[k] + (p[next] - p[k]) * t, value[k] + (value[next] - value[k]) * t);
    }
  }
  // An element that merely touches this side with a corner or an edge leaves one or two points,
  // which make no face.
  if (face.VertexCount() < 3) return;
  Vec3 points[SELSurfaceFace::kMaxSELVertices];
  for (int i = 0; i < face.VertexCount(); ++i) points[i] = face.Position(i, 0.0);
  if (!ProjectFace(points, face.VertexCount(), face)) return;
  // The light is taken from the uncut triangle, so both parts of a cut element are equally bright.
  face.light = TriangleLight(p);
  // Tells IntersectRay to place the plane by the stored corners.
  face.marker = 1;
  faces_.Append(face);
}

void SELSurfacePlotItem::DrawFace(const SELSurfaceFace& face) {
  ViewWindow& w = *Window();
  const int n = face.VertexCount();
  if (n == 0) return;
  // The outline comes before the labels, so that the text is not crossed by lines of its own face.
  if (outline_) {
    state_.SetPen(LineStyle());
    state_.SetPenWidth(0);
    SetPen(outlineIndex_ == ColorRef(-1) ? ForegroundIndex() : outlineIndex_, false);
    Vec3 points[SELSurfaceFace::kMaxSELVertices];
    for (int i = 0; i < n; ++i) points[i] = face.Position(i, 0.0);
    DrawPolyline(points, n, true);
  }
  if (id_ && face.Element()) {
    SetPen(ForegroundIndex(), false);
    Vec3 c;
    // The label sits at the mean of the face's corners. For a cut element that is the middle of
    // the remaining part, and with both sides shown the id appears on each part.
    for (int i = 0; i < n; ++i) c += face.Position(i, 0.0);
    state_.SetTextAlign(state_.VerticalAlign(), 2);
    w.TextAt(ToScreen(c * (1.0 / n)), IntToString(face.Element()->Id()), &state_);
    state_.SetTextAlign(state_.VerticalAlign(), 0);
  }
  if (nodePos_) DrawNodePositions(face);
}

// Labels the face's corners and not the element's nodes: a cut face also gets labels at the points
// where the plane crosses its edges. The numbers are the stored plot positions, not the reference
// positions.
void SELSurfacePlotItem::DrawNodePositions(const SELSurfaceFace& face) {
  if (!face.Element()) return;
  SetPen(GetColorIndex(1));
  state_.SetTextAlign(state_.VerticalAlign(), 2);
  for (int i = 0; i < face.VertexCount(); ++i) {
    const Vec3 p = face.Position(i, 0.0);
    Window()->TextAt(ToScreen(p),
                     String("( " + Fixed(p.x, 2, 3) + ", " + Fixed(p.y, 2, 3) + ", " + Fixed(p.z, 2, 3) + " ) "),
                     &state_);
  }
  state_.SetTextAlign(3, 0);
}

bool SELSurfacePlotItem::HitFace(const PlotFace& face, int32_t x, int32_t y) const {
  ViewWindow* w = Window();
  if (!w) return false;
  // The limit keeps the polygon buffer in bounds whatever count the general PlotFace reports.
  const int n = std::min(face.VertexCount(), int(SELSurfaceFace::kMaxSELVertices));
  PixelPoint polygon[SELSurfaceFace::kMaxSELVertices];
  for (int i = 0; i < n; ++i) polygon[i] = w->ToDevice(ToScreen(face.Position(i, 0.0)));
  return PointInPolygon(polygon, n, {x, y});
}

// Answers a double click by finding the topmost face under the cursor, computing the model point
// on it, and showing, logging and storing that point. Returns 0 when the click is not used, 1 when
// a face was hit. It works on the faces left by the last Draw.
int SELSurfacePlotItem::Pick(int32_t code, int32_t x, int32_t y, int32_t button) {
  if (code != event::kDoubleClick) return 0;
  ModelView* view = View();
  ViewWindow* w = Window();
  if (!view || !w) return 0;
  const PlotFace* hit = nullptr;
  // The search runs backwards because the face painted last lies on top. The index is tested
  // before it is lowered, so face 0 is still visited and an empty list ends the loop at once.
  for (size_t i = faces_.Count(); i-- > 0;) {
    if (HitFace(faces_[i], x, y)) {
      hit = &faces_[i];
      break;
    }
  }
  if (!hit) return 0;
  const Vec3 start = w->UnprojectDevice({x, y});
  // In a perspective view the rays fan out from the eye, so the direction depends on the pixel; in
  // a parallel view one direction serves for the whole window.
  const Vec3 direction = view->Perspective() ? start - view->Eye() : view->Direction();
  Vec3 at = start;
  if (hit->IntersectRay(start, direction, &at)) {
    // The stored point changes only when the ray meets the plane. For a face seen edge-on the
    // earlier point stays, while the text and the log show the start of the ray.
    double* picked = view->TheModel().Settings().pickedPoint;
    picked[0] = at.x;
    picked[1] = at.y;
    picked[2] = at.z;
  } else {
    at = start;
  }
  const std::string xyz = Fixed(at.x, 3, 8) + ", " + Fixed(at.y, 3, 8) + ", " + Fixed(at.z, 3, 8);
  SetPen(ForegroundIndex(), false);
  state_.SetTextAlign(3, 0);
  const PixelSize size = w->Size();
  w->TextAt(w->FromDevice({5, size.height - 5}), String("(" + xyz + " )"), &state_);
  auto* app = dynamic_cast<GuiApplication*>(TheApplication());
  if (CommandType* main = app ? app->Interpreter() : nullptr) {
    const std::string line = Fixed(at.x, 3, 8) + " " + Fixed(at.y, 3, 8) + " " + Fixed(at.z, 3, 8) + "\n";
    main->WriteLog("SEL-Coords \n");
    main->WriteLog(line.c_str());
  }
  if (button == 1 || button == 2) {
    // Button 1 runs callback point 14 and button 2 point 15. This comes after pickedPoint has been
    // written, so a callback can read the new position.
    const int point = button == 1 ? 14 : 15;
    view->TheModel().Participants().Run(StepPhase::kCallback, [point](StepParticipant& p) { p.Callback(point); });
  }
  return 1;
}

// The check boxes in their column, with the keywords that set their fields.
const SELSurfacePlotItem::Switch SELSurfacePlotItem::kSwitches[] = {
    {600, &SELSurfacePlotItem::outline_, "outline", "~Outline"},
    {601, &SELSurfacePlotItem::id_, "id", "S~el-CID"},
    {604, &SELSurfacePlotItem::nodePos_, "ndpos", "Node Posit~ions"},
    {602, &SELSurfacePlotItem::shade_, "shade", "~Shade"},
    {603, &SELSurfacePlotItem::fast_, "fast", "~Fast"}};

void SELSurfacePlotItem::BuildDialog(GuiDialog& d) {
  PlotItemBase::BuildDialog(d);
  const PixelPoint o = NextDialogOrigin(10);
  int32_t y = o.y;
  // The table drives the layout, the events and the command words alike, so a new switch needs one
  // row there, besides its keyword in Parse. Rows are 20 units apart; five of them make the block
  // 100 high.
  for (const Switch& s : kSwitches) {
    d.AddControl(control_type::kCheckBox, s.id, o.x, y, 230, 15, s.text, 1);
    y += 20;
  }
  SetDialogExtent(o.x, o.y, o.x + 240, y);
}

int SELSurfacePlotItem::OnDialog(GuiDialog& d, const DialogEvent& e) {
  if (e.code == DialogEvent::kInitialised) {
    for (const Switch& s : kSwitches) d.SetItemState(s.id, this->*s.flag);
  } else if (e.code == DialogEvent::kCommand) {
    for (const Switch& s : kSwitches) {
      if (e.id != s.id) continue;
      // The field is the master: it is flipped here and the box is then set to match, so the two
      // cannot drift apart.
      this->*s.flag = !(this->*s.flag);
      d.SetItemState(s.id, this->*s.flag);
      return 1;
    }
  }
  return PlotItemBase::OnDialog(d, e);
}

void SELSurfacePlotItem::DialogChanges(const PlotItemBase& work, std::string& words) const {
  PlotItemBase::DialogChanges(work, words);
  auto* w = dynamic_cast<const SELSurfacePlotItem*>(&work);
  if (!w) return;
  // Produces the command words that turn this item into `work`, in the form Parse reads: shading
  // switched off in the dialog becomes "shade off".
  for (const Switch& s : kSwitches) {
    if (w->*s.flag == this->*s.flag) continue;
    std::string word = std::string(s.keyword) + (w->*s.flag ? " on" : " off");
    // The outline's switch is followed by its colour.
    if (s.flag == &SELSurfacePlotItem::outline_) word += " " + w->outlineColour_.KeywordName().str();
    AddDialogWord(words, word);
  }
}

// ---------------------------------------------------------------------------
// The contour base

SELContourPlotItem::SELContourPlotItem(ViewPort* owner, int32_t typeId, uint32_t colourCount)
    : SELSurfacePlotItem(owner, typeId, colourCount), levels_(this) {
  shade_ = false;
  outline_ = true;
  // The word "id" belongs to the element-id labels.
  SetKeywordFlags(kScale | kRange | kPlane | kMagfac);
  SetColor(0, colors::kBlue);
}

void SELContourPlotItem::Copy(const PlotItemBase& other) {
  SELSurfacePlotItem::Copy(other);
  if (auto* o = dynamic_cast<const SELContourPlotItem*>(&other)) levels_ = o->levels_;
}

int SELContourPlotItem::Parse(CommandType& interp) {
  const int code = SELSurfacePlotItem::Parse(interp);
  if (code == 0) return 0;
  return levels_.Parse(interp);
}

void SELContourPlotItem::List(TextOStream& out) {
  SELSurfacePlotItem::List(out);
  levels_.List(out);
}

void SELContourPlotItem::Save(SaveStream& s) const {
  SELSurfacePlotItem::Save(s);
  // Restore reads this type number and throws it away, but the read has to stay, or levels_ would
  // start four bytes too early.
  s.WriteU32(uint32_t(TypeId()));
  levels_.Save(s);
}

void SELContourPlotItem::Restore(SaveStream& s) {
  SELSurfacePlotItem::Restore(s);
  s.ReadU32();
  levels_.Restore(s);
}

void SELContourPlotItem::Draw(int32_t changeMask) {
  SELSurfacePlotItem::Draw(changeMask);
  // The labels must follow the faces: the levels are computed inside BuildFaceList, which runs
  // during the base class's Draw.
  if (Window()) levels_.DrawLabels();
}

void SELContourPlotItem::BuildDialog(GuiDialog& d) {
  SELSurfacePlotItem::BuildDialog(d);
  levels_.BuildDialog(*this, d);
}

int SELContourPlotItem::OnDialog(GuiDialog& d, const DialogEvent& e) {
  if (levels_.OnDialog(d, e)) return 1;
  return SELSurfacePlotItem::OnDialog(d, e);
}

void SELContourPlotItem::DialogChanges(const PlotItemBase& work, std::string& words) const {
  SELSurfacePlotItem::DialogChanges(work, words);
  if (auto* w = dynamic_cast<const SELContourPlotItem*>(&work)) levels_.DialogChanges(w->levels_, words);
}

void SELContourPlotItem::BuildFaceList() {
  // The extremes start reversed, so the first finite value replaces both. If there is none, the
  // minimum stays above the maximum when they reach levels_.Compute.
  foundMinimum_ = std::numeric_limits<double>::max();
  foundMaximum_ = -std::numeric_limits<double>::max();
  PushStatus("<< Calculating Contour Values >>");
  SELSurfacePlotItem::BuildFaceList();
  // Values that are not finite numbers are left blank, as in the zone
  // contours, and do not count for the extremes.
  bool undefined = false;
  // Reading the values back from the faces limits the range to what is shown. If a cut keeps the
  // part of an edge from 10 to 25 and drops the rest up to 30, the maximum is 25 and not 30.
  for (PlotFace* face : faces_)
    for (int i = 0; i < face->VertexCount(); ++i) {
      const double v = face->Value(i);
      if (!std::isfinite(v)) {
        undefined = true;
        continue;
      }
      foundMinimum_ = std::min(foundMinimum_, v);
      foundMaximum_ = std::max(foundMaximum_, v);
    }
  PopStatus();
  levels_.Compute(foundMinimum_, foundMaximum_, undefined);
}

void SELContourPlotItem::DrawFace(const SELSurfaceFace& face) {
  const int n = face.VertexCount();
  Vec3 points[SELSurfaceFace::kMaxSELVertices];
  double values[SELSurfaceFace::kMaxSELVertices];
  for (int i = 0; i < n; ++i) {
    points[i] = face.Position(i, 0.0);
    values[i] = face.Value(i);
  }
  // The fill goes first, as the base class then draws outline and labels on top of it.
  levels_.FillPolygon(points, values, uint32_t(n), shade_ ? face.light : 1.0);
  SELSurfacePlotItem::DrawFace(face);
}

// ---------------------------------------------------------------------------
// The response contour

namespace {

constexpr int32_t kResponseTypeId = 54;
// Codes run from 1 to 21: 1-4 displacements, 5-12 stress resultants, 13-18 stress components,
// 19-21 principal stresses. The name table, NodeValue, ReadResponse and the menu pairs all rely on
// this numbering, and the code is saved with the item, so existing numbers must not move. Index 0
// holds a placeholder name.
constexpr uint32_t kResponseCodes = 21;

const char* const kResponseNames[kResponseCodes + 1] = {
    "...",       "Displ-Magnitude", "X-Displ",   "Y-Displ",   "Z-Displ",   "sres-Mx",   "sres-My",   "sres-Mxy",
    "sres-Nx",   "sres-Ny",         "sres-Nxy",  "sres-Qx",   "sres-Qy",   "stress-XX", "stress-YY", "stress-ZZ",
    "stress-XY", "stress-ZY",       "stress-ZX", "Pstress-1", "Pstress-2", "Pstress-3"};

}  // namespace

SELResponseContourPlotItem::SELResponseContourPlotItem(ViewPort* owner, uint32_t code)
    : SELContourPlotItem(owner, kResponseTypeId, 16), code_(code) {
  SetColor(0, colors::kBlue);
  SetColor(1, colors::kGreen);
  SetColor(2, colors::kYellow);
  SetColor(3, colors::kRed);
  // Starting from the size of the first shell's factor lets stresses already recovered at a depth
  // of 0 or more be shown without a new recovery; EnsureResponses makes that comparison. Without
  // an owner there are no elements to ask.
  if (owner)
    for (SEL* s : PlotSELs(*this).elements)
      if (auto* shell = dynamic_cast<const ShellSEL*>(s)) {
        depthFactor_ = std::fabs(shell->DepthFactor());
        break;
      }
}

String SELResponseContourPlotItem::DisplayName() const {
  return String(std::string("SEL ") + (code_ <= kResponseCodes ? kResponseNames[code_] : "..."));
}

void SELResponseContourPlotItem::Copy(const PlotItemBase& other) {
  SELContourPlotItem::Copy(other);
  auto* o = dynamic_cast<const SELResponseContourPlotItem*>(&other);
  if (!o) return;
  code_ = o->code_;
  surfSys_ = o->surfSys_;
  depthFactor_ = o->depthFactor_;
  regen_ = o->regen_;
  surfX_ = o->surfX_;
  chooseSurfX_ = o->chooseSurfX_;
}

namespace {
enum class ResponseWord { kSurfSys, kRegen, kSurfX };
const KeywordTable<ResponseWord> kResponseWords{
    {"surfsys", ResponseWord::kSurfSys}, {"regen_surf", ResponseWord::kRegen}, {"surfX", ResponseWord::kSurfX}};
}  // namespace

int SELResponseContourPlotItem::Parse(CommandType& interp) {
  int code = SELContourPlotItem::Parse(interp);
  if (code == 0) return 0;
  // The words accepted depend on the quantity: displacement contours take none of these, so
  // "surfsys" goes back to the caller unclaimed there. Stress contours take both groups, and a
  // word that fails the first is tried as "depth_fac".
  if (NeedsResponses()) {
    ResponseWord word = ResponseWord::kSurfSys;
    code = interp.MatchKeyword(kResponseWords, word);
    if (code == 0) {
      switch (word) {
        case ResponseWord::kSurfSys:
          surfSys_ = interp.GetBool();
          break;
        case ResponseWord::kRegen:
          regen_ = interp.GetBool();
          break;
        case ResponseWord::kSurfX: {
          double v[3];
          interp.GetVector(v);
          surfX_ = {v[0], v[1], v[2]};
          break;
        }
      }
      return 0;
    }
  }
  if (NeedsStresses()) {
    int word = 0;
    code = interp.MatchKeyword("depth_fac ", word);
    if (code == 0) {
      depthFactor_ = std::max(std::min(interp.GetReal(), 1.0), -1.0);
      return 0;
    }
  }
  return code;
}

void SELResponseContourPlotItem::List(TextOStream& out) {
  SELContourPlotItem::List(out);
  auto onOff = [](bool on) { return on ? "On" : "Off"; };
  if (NeedsResponses()) {
    out << "      surfsys : " << onOff(surfSys_) << "\n";
    out << "   regen_surf : " << onOff(regen_) << "\n";
    out << "        surfX : (" << surfX_.x << ", " << surfX_.y << ", " << surfX_.z << ")\n";
  }
  if (NeedsStresses()) out << "    depth_fac : " << depthFactor_ << "\n";
}

void SELResponseContourPlotItem::Save(SaveStream& s) const {
  SELContourPlotItem::Save(s);
  s.WriteU32(code_);
  // The base class has already written levels_ once. Restore reads both copies, the second
  // replacing the first, so leaving out either one on one side alone would misplace the fields
  // that follow.
  levels_.Save(s);
  s.WriteU8(surfSys_);
  s.WriteU8(NeedsStresses());
  s.WriteU8(NeedsResponses());
  s.WriteF64(depthFactor_);
  s.WriteU8(regen_);
  s.WriteF64(surfX_.x);
  s.WriteF64(surfX_.y);
  s.WriteF64(surfX_.z);
  s.WriteU8(chooseSurfX_);
}

void SELResponseContourPlotItem::Restore(SaveStream& s) {
  SELContourPlotItem::Restore(s);
  code_ = s.ReadU32();
  levels_.Restore(s);
  surfSys_ = s.ReadU8() != 0;
  // The stress and response flags follow from the code.
  s.ReadU8();
  s.ReadU8();
  // The same limits as in Parse and OnDialog, so a restored factor also lies between -1 and 1.
  depthFactor_ = std::max(std::min(s.ReadF64(), 1.0), -1.0);
  regen_ = s.ReadU8() != 0;
  surfX_.x = s.ReadF64();
  surfX_.y = s.ReadF64();
  surfX_.z = s.ReadF64();
  chooseSurfX_ = s.ReadU8() != 0;
}

namespace {
// The response item's own controls.
enum ResponseControl : int32_t {
  kDepthFactorField = 401,
  kSurfXField = 403,  // 403, 404, 405: its x, y, z
  kRegenBox = 406,
  kSurfSysBox = 407,
};
}  // namespace

void SELResponseContourPlotItem::BuildDialog(GuiDialog& d) {
  using namespace control_type;
  SELContourPlotItem::BuildDialog(d);
  if (!NeedsResponses()) return;
  const PixelPoint o = NextDialogOrigin(10);
  int32_t y = o.y;
  auto add = [&](int32_t kind, int32_t id, const char* text) {
    d.AddControl(kind, id, o.x, y, 230, 15, text, 1);
    y += 20;
  };
  add(kCheckBox, kSurfSysBox, "Surf system ");
  // Contours of resultants offer the surface x axis and its regeneration, stress contours the
  // depth factor instead. Displacement contours have already returned above with no controls of
  // their own.
  if (!NeedsStresses()) {
    add(kCheckBox, kRegenBox, "Regen Surf ");
    add(kEditPrompt, kSurfXField, "Xx ");
    add(kEditPrompt, kSurfXField + 1, "Yy ");
    add(kEditPrompt, kSurfXField + 2, "Zz ");
  } else {
    add(kEditPrompt, kDepthFactorField, "depth_fac ");
  }
  SetDialogExtent(o.x, o.y, o.x + 240, y);
}

int SELResponseContourPlotItem::OnDialog(GuiDialog& d, const DialogEvent& e) {
  double* surfX[3] = {&surfX_.x, &surfX_.y, &surfX_.z};
  auto showSurfX = [&] {
    for (int i = 0; i < 3; ++i) {
      d.SetItemDouble(kSurfXField + i, *surfX[i]);
      // The three fields can be edited only while the regenerate box is on, which is why its
      // handler calls this again.
      d.EnableItem(kSurfXField + i, regen_);
    }
  };
  if (e.code == DialogEvent::kInitialised) {
    d.SetItemState(kSurfSysBox, surfSys_);
    d.SetItemState(kRegenBox, regen_);
    showSurfX();
    d.SetItemDouble(kDepthFactorField, depthFactor_);
  } else if (e.code == DialogEvent::kCommand && NeedsResponses()) {
    const bool escape = e.notification == DialogEvent::kEscape;
    switch (e.id) {
      case kSurfSysBox:
        surfSys_ = !surfSys_;
        d.SetItemState(kSurfSysBox, surfSys_);
        return 1;
      case kRegenBox:
        regen_ = !regen_;
        d.SetItemState(kRegenBox, regen_);
        showSurfX();
        return 1;
      case kSurfXField:
      case kSurfXField + 1:
      case kSurfXField + 2: {
        // The offset from the first id picks the component: 404 - 403 = 1 gives y.
        double& v = *surfX[e.id - kSurfXField];
        if (!escape) v = d.GetItemDouble(e.id);
        d.SetItemDouble(e.id, v);
        return 1;
      }
      case kDepthFactorField:
        if (!escape) depthFactor_ = std::clamp(d.GetItemDouble(e.id), -1.0, 1.0);
        d.SetItemDouble(e.id, depthFactor_);
        return 1;
      default:
        break;
    }
  }
  return SELContourPlotItem::OnDialog(d, e);
}

void SELResponseContourPlotItem::DialogChanges(const PlotItemBase& work, std::string& words) const {
  SELContourPlotItem::DialogChanges(work, words);
  auto* w = dynamic_cast<const SELResponseContourPlotItem*>(&work);
  if (!w || !NeedsResponses()) return;
  if (w->surfSys_ != surfSys_) AddDialogWord(words, w->surfSys_ ? "surfsys on" : "surfsys off");
  if (w->regen_ != regen_) AddDialogWord(words, w->regen_ ? "regen_surf on" : "regen_surf off");
  if (w->surfX_.x != surfX_.x || w->surfX_.y != surfX_.y || w->surfX_.z != surfX_.z)
    AddDialogWord(words, "surfX " + ExactRealText(w->surfX_.x) + " " + ExactRealText(w->surfX_.y) + " " +
                             ExactRealText(w->surfX_.z));
  if (NeedsStresses() && w->depthFactor_ != depthFactor_)
    AddDialogWord(words, "depth_fac " + ExactRealText(w->depthFactor_));
}

// Marks the shells in range and their nodes, then recovers whatever the quantity needs and the
// model does not hold yet. The marks are needed even for displacements, since BuildFaceList and
// DrawSurfaceSystems go by them; that is why they are set before the early return. On false,
// `message` carries the reason for the legend.
bool SELResponseContourPlotItem::EnsureResponses(String& message) {
  SELSettings& sels = PlotSELs(*this);
  for (SELNd* node : sels.nodes) node->SetMark(false);
  for (SEL* s : sels.elements) {
    s->SetMark(false);
    if (!IsShellType(s->Type()) || !InSELRange(*this, s)) continue;
    s->SetMark(true);
    for (int k = 0; k < s->NodeCount(); ++k)
      if (SELNd* node = s->Node(k)) node->SetMark(true);
  }
  if (!NeedsResponses()) return true;
  // The recoveries report what stops them in `message`; a stage that raises
  // instead (an element whose surface x lies along its normal) says the same.
  try {
    // Either the user's regenerate switch or a single marked node without a valid surface system
    // starts the recovery for the model. It comes before the element checks, which then see the
    // state it leaves.
    bool surfaceMissing = regen_;
    for (const SELNd* node : sels.nodes) surfaceMissing = surfaceMissing || (node->IsMarked() && !node->SurfaceValid());
    if (surfaceMissing && !RecoverSurfaceSystem(sels, surfX_, false, &message)) return false;
    for (SEL* s : sels.elements) {
      if (!s->IsMarked()) continue;
      // The cast holds because the loop above marked shell types only.
      const auto& shell = static_cast<const ShellSEL&>(*s);
      if (NeedsStresses()) {
        // Stresses belong to one depth, so valid ones at another depth are stale too. The first
        // stale shell starts a recovery on the whole of `sels`, and its result is returned at
        // once, without looking at the remaining shells. The tolerance absorbs rounding in the
        // stored factor.
        if (!shell.StressesValid() || std::fabs(shell.DepthFactor() - depthFactor_) >= 1e-14)
          return RecoverStress(sels, depthFactor_, false, &message);
      } else if (!shell.ResultantsValid()) {
        return RecoverSRes(sels, false, &message);
      }
    }
  } catch (const QJExcept& e) {
    message = e.Text();
    return false;
  }
  return true;
}

double SELResponseContourPlotItem::NodeValue(const SEL& element, int k) {
  const SELNd* node = element.Node(k);
  // After a failed recovery the responses must not be read, and valid_ guards that.
  if (!valid_ || !node) return 0.0;
  const Vec3 d = node->GetDisp(false).Part(true);
  switch (code_) {
    case 1:
      return geom::WideNorm(d);
    case 2:
      return d.x;
    case 3:
      return d.y;
    case 4:
      return d.z;
    default:
      break;
  }
  const auto& shell = static_cast<const ShellSEL&>(element);
  // Components count from 1, so code 5 (Mx) becomes 1 and code 12 (Qy) becomes 8; points are k +
  // 1. In the flat stress array below, code 15 (zz) at the first node is entry 6 * 1 + 2 + 1 = 9,
  // and code 18 at the third is 6 * 3 + 5 + 1 = 24.
  if (code_ <= 12) return shell.GetSRes(k + 1, int(code_ - 4));
  // Stress points 1-3 are the nodes; six components each, xx yy zz xy zy zx.
  if (code_ <= 18) return shell.Stresses()(6 * (k + 1) + int(code_ - 13) + 1);
  if (code_ <= 21) {
    double principal[3];
    shell.GetStress(k + 1, principal);
    return principal[code_ - 19];
  }
  return 0.0;
}

// Picks the first global axis that is not parallel to the local axis 3 of any shell in range. A
// parallel pair has a cross product of length 0, so a shell with axis 3 along global x rules out
// x, and y is tried next.
void SELResponseContourPlotItem::ChooseSurfX() {
  for (const Vec3& axis : {Vec3{1, 0, 0}, Vec3{0, 1, 0}, Vec3{0, 0, 1}}) {
    bool along = false;
    for (SEL* s : PlotSELs(*this).elements)
      if (IsShellType(s->Type()) && InSELRange(*this, s) && Vec3::Cross(s->LocalAxis(3), axis).Length() <= 1e-14) {
        along = true;
        break;
      }
    if (!along) {
      surfX_ = axis;
      return;
    }
  }
  // Shells facing all three global directions, as on a box, rule out every candidate. x is then
  // used, and EnsureResponses reports the conflict if a recovery runs into it.
  surfX_ = {1, 0, 0};
}

void SELResponseContourPlotItem::Draw(int32_t changeMask) {
  // The automatic choice happens once, at the first picture. The flag is copied and saved with the
  // item, so copies and restored items do not choose again.
  if (chooseSurfX_) {
    chooseSurfX_ = false;
    if (NeedsResponses()) ChooseSurfX();
  }
  String message;
  valid_ = EnsureResponses(message);
  if (!valid_) {
    // Old faces are removed so that Pick cannot hit a picture that is no longer shown.
    faces_.Clear();
    LegendText(DisplayName(), GetColorIndex(1), true);
    LegendText("RESPONSES NOT VALID!");
    LegendText(message);
    return;
  }
  SELContourPlotItem::Draw(changeMask);
  auto vector = [](const Vec3& v) {
    return "(" + Fixed(v.x, 2, 5) + ", " + Fixed(v.y, 2, 5) + ", " + Fixed(v.z, 2, 5) + " )";
  };
  if (NeedsResponses()) {
    // The axes are drawn after the contours, or the filled faces would cover them.
    if (surfSys_) DrawSurfaceSystems();
    if (!NeedsStresses()) LegendText(String("SurfX = " + vector(surfX_)));
  }
  if (NeedsStresses()) LegendText(String("depth factor = " + Fixed(depthFactor_, 2, 5)));
}

void SELResponseContourPlotItem::DrawSurfaceSystems() {
  ViewWindow* w = Window();
  if (!w) return;
  const double length = SELViewWidth(*this) * scale_;
  SetPen(outlineIndex_ == ColorRef(-1) ? ForegroundIndex() : outlineIndex_, false);
  state_.SetPen(LineStyle());
  for (SELNd* node : PlotSELs(*this).nodes) {
    if (!node->IsMarked()) continue;
    owner_->PollKey();
    const Vec3 p = SELNodePlotPos(*this, node);
    if (!node->SurfaceValid()) {
      // A filled circle stands for a marked node without a valid surface system, as there are no
      // axes to draw.
      w->FillCircle(ToScreen(p), length, &state_);
      continue;
    }
    const Vec3 a1 = node->GetSsysAxis(1), a2 = node->GetSsysAxis(2), a3 = node->GetSsysAxis(3);
    // Axis 1 a double line, axis 2 a single line of half the length, axis 3
    // a single line drawn wider.
    state_.SetPenWidth(0);
    // Both ends are shifted by 0.05 of the length along axis 2, once to each side, so the two
    // lines run parallel to axis 1. At a length of 2 they are 0.2 apart.
    DrawModelLine(p + a2 * (0.05 * length), p + (a1 + a2 * 0.05) * length);
    DrawModelLine(p - a2 * (0.05 * length), p + (a1 - a2 * 0.05) * length);
    DrawModelLine(p, p + a2 * (0.5 * length));
    // The wider pen must not carry over: each node sets the width back to 0 before its first line,
    // and the end of the method does so for later drawing.
    state_.SetPenWidth(1);
    DrawModelLine(p, p + a3 * length);
  }
  state_.SetPenWidth(0);
}

// ---------------------------------------------------------------------------
// The coupling springs

SELCouplingPlotItem::SELCouplingPlotItem(ViewPort* owner, int32_t typeId, uint32_t code)
    : SELContourPlotItem(owner, typeId, 16), code_(code) {
  SetColor(0, colors::kBlue);
  SetColor(1, colors::kGreen);
  SetColor(2, colors::kYellow);
  SetColor(3, colors::kRed);
}

// The meaning of a code depends on the type: 2 is yield for a geogrid but shear stress for a
// liner, whose yield is 3. The separate limits, 3 and 2, match the lengths of the two tables.
String SELCouplingPlotItem::DisplayName() const {
  static const char* const kGeogrid[] = {"...", "geogrid coupling Stress", "geogrid coupling Yield"};
  static const char* const kLiner[] = {"...", "liner coupling Stress (normal)", "liner coupling Stress (shear)",
                                       "liner coupling Yield (shear)"};
  const char* name = "...";
  if (Liner() && code_ <= 3) name = kLiner[code_];
  if (!Liner() && code_ <= 2) name = kGeogrid[code_];
  return String(std::string(" ") + name);
}

void SELCouplingPlotItem::Copy(const PlotItemBase& other) {
  SELContourPlotItem::Copy(other);
  if (auto* o = dynamic_cast<const SELCouplingPlotItem*>(&other)) code_ = o->code_;
}

void SELCouplingPlotItem::Save(SaveStream& s) const {
  SELContourPlotItem::Save(s);
  s.WriteU32(code_);
  levels_.Save(s);
}

void SELCouplingPlotItem::Restore(SaveStream& s) {
  SELContourPlotItem::Restore(s);
  code_ = s.ReadU32();
  levels_.Restore(s);
}

// Serves the stress codes only, since Draw shows yield without faces. For a liner, code 1 asks for
// the normal stress and code 2 for the shear stress. An element of another type gives 0.
double SELCouplingPlotItem::NodeValue(const SEL& element, int k) {
  if (Liner()) {
    auto* liner = dynamic_cast<const LinerSEL*>(&element);
    return liner && code_ <= 2 ? liner->CSStress(code_ == 1, k) : 0.0;
  }
  auto* geogrid = dynamic_cast<const GeogridSEL*>(&element);
  return geogrid && code_ == 1 ? geogrid->CSStress(k) : 0.0;
}

void SELCouplingPlotItem::Draw(int32_t changeMask) {
  const int32_t kind = Liner() ? kLinerSEL : kGeogridSEL;
  // Replaces the marks of all elements, whichever item set them before. The exact type is compared
  // and not just IsShellType, because the yield loop below casts marked elements to the liner or
  // geogrid class without a further check.
  for (SEL* s : PlotSELs(*this).elements) s->SetMark(s->Type() == kind && InSELRange(*this, s));
  if (!Yield()) {
    try {
      SELContourPlotItem::Draw(changeMask);
    } catch (const QJExcept& e) {
      // A spring without area ends the picture; the legend says why.
      faces_.Clear();
      LegendText(String(e.Text()));
    }
    return;
  }
  DrawLegend(changeMask);
  SELDistortionLegend(*this);
  LegendBox("yielding now", GetColorIndex(0), GetColor(0));
  LegendBox("yielded in past", GetColorIndex(1), GetColor(1));
  // Yield is a state and not a value to contour, so there are no faces, and Pick finds nothing to
  // hit.
  faces_.Clear();
  ViewWindow* w = Window();
  if (!w) return;
  const double radius = SELViewWidth(*this) * scale_;
  state_.SetPen(LineStyle());
  state_.SetPenWidth(0);
  for (SEL* s : PlotSELs(*this).elements) {
    if (!s->IsMarked()) continue;
    owner_->PollKey();
    for (int k = 0; k < 3; ++k) {
      const int state =
          Liner() ? static_cast<const LinerSEL&>(*s).CSYield(k) : static_cast<const GeogridSEL&>(*s).CSYield(k);
      // State 1 takes colour 0, "yielding now", and state 2 colour 1, "yielded in past"; in other
      // states the corner gets no circle.
      if (state != 1 && state != 2) continue;
      SetPen(GetColorIndex(uint32_t(state - 1)));
      w->DrawCircle(ToScreen(SELNodePlotPos(*this, s->Node(k))), radius, &state_);
    }
  }
}

// ---------------------------------------------------------------------------
// The type

namespace {

// The rows may stand in any order, as here with the principal stresses ahead of xx. What counts is
// the id, which InstallSELSurfaceItems pairs with the response code: 4365 means code 19.
const MenuRecord kRecoverEntries[] = {{4347, "displacement..."},
                                      {4348, "xdisplacement..."},
                                      {4349, "ydisplacement..."},
                                      {4350, "zdisplacement..."},
                                      {4351, "Mx..."},
                                      {4352, "My..."},
                                      {4353, "Mxy..."},
                                      {4354, "Nx..."},
                                      {4355, "Ny..."},
                                      {4356, "Nxy..."},
                                      {4357, "Qx..."},
                                      {4358, "Qy..."},
                                      {4365, "p1-stress..."},
                                      {4366, "p2-stress..."},
                                      {4367, "p3-stress..."},
                                      {4359, "xx-stress..."},
                                      {4362, "xy-stress..."},
                                      {4364, "xz-stress..."},
                                      {4360, "yy-stress..."},
                                      {4363, "yz-stress..."},
                                      {4361, "zz-stress..."},
                                      {}};
const MenuRecord kRecoverMenu[] = {{4212, "~Recover...", 0, 0, kRecoverEntries}, {}};
const MenuRecord kRecoverRoot[] = {{4205, "~Structural Elements", 0, 0, kRecoverMenu}, {}};

PlotItemBase* MakeResponse(ViewPort* owner, int32_t code) {
  return new SELResponseContourPlotItem(owner, uint32_t(code));
}

PlotItemBase* ReadResponse(CommandType& interp, int& position, ViewPort& view) {
  const int start = position;
  int words[3] = {0, 0, 0};
  if (!MatchSELWords(
          interp, position,
          {"SEL ", "recover ", "displacement Xdisplacement Ydisplacement Zdisplacement sres stress pstress "}, words))
    return nullptr;
  const int quantity = words[2];
  // The first four words are complete and equal their codes. "sres", "stress" and "pstress" (5, 6,
  // 7) need a component, whose place is added to an offset: "sres Nx" is 4 + 4 = 8, "stress zz" is
  // 12 + 3 = 15, "pstress 2" is 18 + 2 = 20.
  if (quantity <= 4) return new SELResponseContourPlotItem(&view, uint32_t(quantity));
  static const char* const kComponents[] = {"Mx My Mxy Nx Ny Nxy Qx Qy ", "xx yy zz xy zy zx ", "1 2 3 "};
  static const uint32_t kOffsets[] = {4, 12, 18};
  int component = 0;
  // `start` hands over where the whole phrase began, since `position` may have moved on with the
  // first match.
  if (!MatchSELWords(interp, position, {kComponents[quantity - 5]}, &component, start)) return nullptr;
  return new SELResponseContourPlotItem(&view, kOffsets[quantity - 5] + uint32_t(component));
}

const MenuRecord kGeogridStress[] = {{4647, "stress "}, {4648, "yield "}, {}};
const MenuRecord kGeogridCoupling[] = {{4649, "co~upling", 0, 0, kGeogridStress}, {}};
const MenuRecord kGeogridMenu[] = {{4650, "~Geogrid", 0, 0, kGeogridCoupling}, {}};
const MenuRecord kGeogridRoot[] = {{4205, "~Structural Elements", 0, 0, kGeogridMenu}, {}};
const MenuRecord kLinerStress[] = {{4652, "normal "}, {4653, "shear "}, {}};
const MenuRecord kLinerYield[] = {{4654, "shear "}, {}};
const MenuRecord kLinerEntries[] = {{4655, "stress ", 0, 0, kLinerStress}, {4656, "yield ", 0, 0, kLinerYield}, {}};
const MenuRecord kLinerCoupling[] = {{4657, "co~upling", 0, 0, kLinerEntries}, {}};
const MenuRecord kLinerMenu[] = {{4658, "~Liner", 0, 0, kLinerCoupling}, {}};
const MenuRecord kLinerRoot[] = {{4205, "~Structural Elements", 0, 0, kLinerMenu}, {}};

PlotItemBase* MakeGeogrid(ViewPort* owner, int32_t code) { return new SELCouplingPlotItem(owner, 71, uint32_t(code)); }
PlotItemBase* MakeLiner(ViewPort* owner, int32_t code) { return new SELCouplingPlotItem(owner, 72, uint32_t(code)); }

PlotItemBase* ReadGeogrid(CommandType& interp, int& position, ViewPort& view) {
  int words[4] = {0, 0, 0, 0};
  if (!MatchSELWords(interp, position, {"SEL ", "geogrid ", "coupling ", "stress yield "}, words)) return nullptr;
  return new SELCouplingPlotItem(&view, 71, uint32_t(words[3]));
}

PlotItemBase* ReadLiner(CommandType& interp, int& position, ViewPort& view) {
  const int start = position;
  int words[4] = {0, 0, 0, 0};
  if (!MatchSELWords(interp, position, {"SEL ", "liner ", "coupling ", "stress yield "}, words)) return nullptr;
  int direction = 0;
  // Stress needs a direction, and "normal" or "shear" gives code 1 or 2 directly. Yield exists for
  // shear alone, but the word must still be given, and the code is then the fixed 3.
  if (words[3] == 1) {
    if (!MatchSELWords(interp, position, {"normal shear "}, &direction, start)) return nullptr;
    return new SELCouplingPlotItem(&view, 72, uint32_t(direction));
  }
  if (!MatchSELWords(interp, position, {"shear "}, &direction, start)) return nullptr;
  return new SELCouplingPlotItem(&view, 72, 3);
}

}  // namespace

// The types are static, so they are built on the first call and stay for the rest of the program.
// The numbers 71, 72 and kResponseTypeId must agree with those the makers and readers pass to the
// items. The pairs turn a menu id into the item's code; 4654, the liner's shear yield, gives 3.
void InstallSELSurfaceItems() {
  static SELItemType geogrid(71, ReadGeogrid, MakeGeogrid, 0, {{4647, 1}, {4648, 2}}, kGeogridRoot);
  static SELItemType liner(72, ReadLiner, MakeLiner, 0, {{4652, 1}, {4653, 2}, {4654, 3}}, kLinerRoot);
  static SELItemType response(kResponseTypeId, ReadResponse, MakeResponse, 0,
                              {{4347, 1},  {4348, 2},  {4349, 3},  {4350, 4},  {4351, 5},  {4352, 6},  {4353, 7},
                               {4354, 8},  {4355, 9},  {4356, 10}, {4357, 11}, {4358, 12}, {4359, 13}, {4360, 14},
                               {4361, 15}, {4362, 16}, {4363, 17}, {4364, 18}, {4365, 19}, {4366, 20}, {4367, 21}},
                              kRecoverRoot);
}
