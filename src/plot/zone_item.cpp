/*
 * Turns zones into a list of faces, sorts it and paints it, and reads, saves and edits the
 * switches that govern this. Draw rebuilds the list only when a change calls for it; BuildFaces
 * fills it, and DrawFace then paints each entry in list order. The surface item appends whole
 * faces, clipped faces and plane sections, each with its depth range and light already worked out.
 * Pick searches the same list from the end. Since faces refer to zones, built_ and builtRemovals_
 * decide whether the list may still be used.
 */
#include "plot/zone_item.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "base/app.h"
#include "base/ask.h"
#include "base/command.h"
#include "base/linklist.h"
#include "base/savestream.h"
#include "base/stream.h"
#include "model/grid_point.h"
#include "model/model.h"
#include "model/model_settings.h"
#include "model/zolt_value.h"
#include "model/zone.h"
#include "view/model_view.h"
#include "view/window_event.h"

namespace {

// The corner slots of the twelve edges of a zone, in the order the section
// polygon collects their crossings.
constexpr int kZoneEdges[12][2] = {{0, 1}, {3, 6}, {5, 7}, {2, 4}, {0, 3}, {2, 5},
                                   {4, 7}, {1, 6}, {0, 2}, {3, 5}, {6, 7}, {1, 4}};

bool IsNone(const Color& c) { return c.Flag() != 0; }

const char* OnOff(bool on) { return on ? "On" : "Off"; }

std::string Scientific(double v) { return DoubleToString(v, 3, 10, 1).str(); }

// A new word needs an entry here, one in kZoneWords and a case in ZonePlotItem::Parse.
enum class ZoneWord { kOutline, kGpnum, kShade, kFast, kGppos };
const KeywordTable<ZoneWord> kZoneWords{{"outline", ZoneWord::kOutline},
                                        {"gpnum", ZoneWord::kGpnum},
                                        {"shade", ZoneWord::kShade},
                                        {"fast", ZoneWord::kFast},
                                        {"gppos", ZoneWord::kGppos}};

}  // namespace

// ---------------------------------------------------------------------------
// The zone item base

ZonePlotItem::ZonePlotItem(ViewPort* owner, int32_t typeId, uint32_t colourCount)
    : ZoneSetPlotItem(owner, typeId, true, colourCount), faces_(owner) {
  scale_ = 0.02;
}

// Null when the owner is not a model view. Draw and Pick test for that; BuildFaces and the
// functions that add faces use the result untested, so they must run only under such a view.
ModelView* ZonePlotItem::View() const { return dynamic_cast<ModelView*>(owner_); }

bool ZonePlotItem::LargeStrain() const { return TheModel().Settings().largeStrain; }

void ZonePlotItem::Draw(int32_t changeMask) {
  ModelView* view = View();
  if (!view || !view->DrawingWindow()) return;
  ViewWindow& w = *view->DrawingWindow();
  faces_.SetOwner(view);
  // ComputeAll has to run first, because Sample reads the grid-point values through GpValue.
  // Clearing the flag keeps the next draw from sampling again.
  if (view->Extracting()) {
    ComputeAll();
    Sample(*view);
    view->SetExtracting(false);
  }
  PrepareZones(changeMask);
  // Matched once per draw rather than per face. With no outline colour the index is kNoColor, and
  // DrawFace falls back to the foreground.
  outlineIndex_ = IsNone(outlineColor_) ? kNoColor : Match(outlineColor_);
  Legend();
  if (ShowsIds() || gpnum_ || gppos_) {
    const PixelSize size = w.Size();
    // The text size follows the window: with scale_ at 0.02, a window of 1000 by 800 asks for 20
    // by 16.
    FontDesc font(FontDesc::Size(size.width * scale_), FontDesc::Size(size.height * scale_), 0, 0);
    font.faceName = "Arial";
    w.SetFont(font, &state_);
    state_.SetTextAlign(1, 1);
  }
  // Bit 8 counts only while plane words are set. A mask of 8 gives 8 & 6 = 0 without them, so the
  // list is kept, but 8 & 14 = 8 with them, so it is rebuilt. IsAffectedBy forces a rebuild by
  // raising all the relevant bits.
  const int32_t relevant = planeBits_ ? 14 : 6;
  if (IsAffectedBy(changeMask)) changeMask |= relevant;
  if ((changeMask & relevant) || !built_ || builtRemovals_ != ListRemovalCount()) {
    // Stays false until the sort is done, so a build that is left early is not picked from and is
    // started afresh by the next Draw.
    built_ = false;
    faces_.Clear();
    PushStatus("<< Building Face List >>");
    BuildFaces();
    PopStatus();
    if (view->Caption()) PushStatus((" << Sorting " + std::to_string(faces_.Count()) + " Faces >>").c_str());
    if (fast_) {
      faces_.SortFast();
    } else {
      const Vec3 eye = view->Eye();
      faces_.SortExact(&eye);
    }
    if (view->Caption()) PopStatus();
    built_ = true;
    builtRemovals_ = ListRemovalCount();
  }
  // Later faces paint over earlier ones, so the sorted order alone decides what stays visible.
  for (PlotFace* face : faces_) {
    view->PollKey();
    DrawFace(*face);
  }
}

void ZonePlotItem::DrawFace(const PlotFace& face) {
  ViewWindow& w = *Window();
  const int n = face.VertexCount();
  if (n <= 0) return;
  DVect2 p;
  if (outline_) {
    state_.SetPen(LineStyle());
    state_.SetPenWidth(0);
    SetPen(outlineIndex_ != kNoColor ? outlineIndex_ : ForegroundIndex());
    // Starting from the last vertex lets n lines close the outline: with four vertices the pen
    // goes 3, 0, 1, 2, 3.
    w.Project(face.Position(n - 1, magfac_), p);
    w.MoveTo(p, &state_);
    for (int i = 0; i < n; ++i) {
      w.Project(face.Position(i, magfac_), p);
      w.LineTo(p, &state_);
    }
  }
  if (ShowsIds()) {
    SetPen(ForegroundIndex());
    state_.SetTextAlign(state_.VerticalAlign(), 1);
    Vec3 centre;
    // The zone number is centred on the mean of the drawn vertices.
    for (int i = 0; i < n; ++i) centre += face.Position(i, magfac_);
    w.Project(centre * (1.0 / n), p);
    w.TextAt(p, UIntToString(face.ZoneId()), &state_);
    state_.SetTextAlign(state_.VerticalAlign(), 0);
  }
  if (gpnum_) {
    SetPen(ForegroundIndex());
    state_.SetTextAlign(state_.VerticalAlign(), 1);
    for (int i = 0; i < n; ++i) {
      const uint32_t id = face.GpId(i);
      // An id of 0 means that the vertex has no grid-point number to show.
      if (id == 0) continue;
      w.Project(face.Position(i, magfac_), p);
      w.TextAt(p, UIntToString(id), &state_);
    }
    state_.SetTextAlign(state_.VerticalAlign(), 0);
  }
  if (gppos_ && face.ZoneId() != 0) {
    SetPen(GetColorIndex(1));
    state_.SetTextAlign(1, 1);
    auto fixed = [](double v) { return DoubleToString(v, 2, 3, 0).str(); };
    // The label sits at the drawn, magnified position, but its text gives the position for a
    // factor of 1. With magfac_ at 50 the numbers are still those for factor 1; with magfac_ at 0
    // they are those for factor 0.
    const double factor = magfac_ == 0.0 ? 0.0 : 1.0;
    for (int i = 0; i < n; ++i) {
      const Vec3 at = face.Position(i, factor);
      w.Project(face.Position(i, magfac_), p);
      w.TextAt(p, String("( " + fixed(at.x) + ", " + fixed(at.y) + ", " + fixed(at.z) + " ) "), &state_);
    }
    state_.SetTextAlign(3, 0);
    SetPen(GetColorIndex(0));
  }
}

bool ZonePlotItem::Accept(const Vec3* points, int count, double& nearDepth, double& farDepth) {
  return Window()->FaceDepths(points, count, nearDepth, farDepth);
}

double ZonePlotItem::LightFactor(const Vec3& normal) { return shade_ ? View()->LightIntensity(normal) : 1.0; }

bool ZonePlotItem::PrepareZoneFace(const Zone& zone, int face, double& nearDepth, double& farDepth, Vec3& normal) {
  double n[3];
  ZoneFace(const_cast<Zone*>(&zone), face).Evaluate(n, magfac_);
  normal = {n[0], n[1], n[2]};
  const ModelView& view = *View();
  const int count = zone.FaceGpCount(face);
  // Room for four corners, so FaceGpCount must not exceed that.
  Vec3 points[4];
  for (int i = 0; i < count; ++i) points[i] = view.Displaced(*zone.GetFaceGp(face, i), magfac_);
  // A positive product means that the normal points away from the eye. With the eye at the origin
  // and a corner at (0, 0, 5), the normal (0, 0, 1) gives 5 and the face is dropped, while (0, 0,
  // -1) gives -5 and it goes on to Accept. A face seen edge-on gives 0 and is not dropped here. On
  // this early return normal is set, but the two depths are not.
  if (Vec3::Dot(normal, points[0] - view.Eye()) > 0) return false;
  return Accept(points, count, nearDepth, farDepth);
}

double ZonePlotItem::SampleValue(const Zone& zone, const Vec3& point) const {
  double sum = 0.0, weights = 0.0;
  for (int i = 0, n = zone.GpCount(); i < n; ++i) {
    const GridPoint& gp = *zone.Gp(i);
    const Vec3 d = Vec3{gp.position[0], gp.position[1], gp.position[2]} - point;
    const double distance = std::sqrt(Vec3::Dot(d, d));
    // On a grid-point the weight would be infinite, so that point's own value is the answer.
    if (distance == 0.0) return GpValue(gp);
    sum += GpValue(gp) / distance;
    weights += 1.0 / distance;
  }
  // Values 10 and 20 at distances 1 and 3 give (10 + 6.667) / (1 + 0.333) = 12.5. A zone without
  // grid-points gives 0.
  return weights > 0 ? sum / weights : 0.0;
}

void ZonePlotItem::Sample(ViewPort& view) {
  ZoltArray* const* arrays = view.Arrays();
  // Arrays 0 to 2 hold the coordinates and array 3 takes the result; nothing is done unless all
  // four are there.
  if (!arrays[0] || !arrays[1] || !arrays[2] || !arrays[3]) return;
  const uint32_t count = uint32_t(std::max(view.ArrayCount(), 0));
  ModelList<Zone>& zones = TheModel().Zones();
  for (uint32_t i = 0; i < count; ++i) {
    const Vec3 p{arrays[0]->At(i).GetFloat(), arrays[1]->At(i).GetFloat(), arrays[2]->At(i).GetFloat()};
    const double at[3] = {p.x, p.y, p.z};
    for (Zone* z : zones) {
      // The first zone that contains the point supplies the value. A point inside no zone leaves
      // its entry in array 3 as it was.
      if (!z->IsInside(at)) continue;
      arrays[3]->At(i).SetFloat(SampleValue(*z, p));
      break;
    }
  }
}

bool ZonePlotItem::HitFace(const PlotFace& face, double x, double y) {
  ViewWindow* w = Window();
  if (!w) return false;
  const int n = std::min(face.VertexCount(), int(PlotFace::kMaxVertices));
  PixelPoint polygon[PlotFace::kMaxVertices];
  for (int i = 0; i < n; ++i) {
    DVect2 v;
    // Two steps: model space to the view's plane, then to device pixels, the units in which the
    // mouse position arrives.
    w->Project(face.Position(i, magfac_), v);
    polygon[i] = w->ToDevice(v);
  }
  return PointInPolygon(polygon, n, {int32_t(x), int32_t(y)});
}

int ZonePlotItem::Pick(int32_t code, int32_t x, int32_t y, int32_t button) {
  if (code != event::kDoubleClick) return 0;
  ModelView* view = View();
  ViewWindow* w = Window();
  // Faces of a list built before an object left its list may name it.
  if (!view || !w || !built_ || builtRemovals_ != ListRemovalCount()) return 0;
  const PlotFace* hit = nullptr;
  // Backwards, because the face painted last lies on top. The test comes before the decrement, so
  // the unsigned index ends properly at 0, also for an empty list.
  for (size_t i = faces_.Count(); i-- > 0;) {
    if (HitFace(faces_[i], x, y)) {
      hit = &faces_[i];
      break;
    }
  }
  state_.SetTextAlign(3, 0);
  if (!hit) return 0;

  const Vec3 start = w->UnprojectDevice({x, y});
  // In perspective each pixel has its own ray from the eye; in a parallel view all rays share the
  // view direction.
  const Vec3 direction = view->Perspective() ? start - view->Eye() : view->Direction();
  Vec3 at = start;
  if (hit->IntersectRay(start, direction, &at)) {
    double* picked = view->TheModel().Settings().pickedPoint;
    picked[0] = at.x;
    picked[1] = at.y;
    picked[2] = at.z;
  } else {
    // Without an intersection the message and the log use the unprojected mouse point, and
    // pickedPoint keeps its former value.
    at = start;
  }
  std::string text;
  if (const Zone* zone = hit->FaceRef().GetZone())
    text = "Zone ID:  " + std::to_string(zone->Id()) + "\nGroup:  " + zone->GroupName().str() + "\n";
  text += "Mouse xyz = (" + Scientific(at.x) + ", " + Scientific(at.y) + ", " + Scientific(at.z) + ")";
  ShowMessageBox(String(text), "Zone Info");
  auto* app = dynamic_cast<GuiApplication*>(TheApplication());
  // The log lines are written only under a GuiApplication that has an interpreter; the message box
  // does not depend on that.
  if (CommandType* main = app ? app->Interpreter() : nullptr) {
    const std::string line = Scientific(at.x) + " " + Scientific(at.y) + " " + Scientific(at.z) + " \n";
    main->WriteLog("Zone-Coords \n");
    main->WriteLog(line.c_str());
  }
  // Other buttons run no callbacks, but the pick still counts as handled and returns 1.
  if (button == 1 || button == 2) {
    const int point = button == 1 ? 14 : 15;
    view->TheModel().Participants().Run(StepPhase::kCallback, [point](StepParticipant& p) { p.Callback(point); });
  }
  return 1;
}

int ZonePlotItem::Parse(CommandType& interp) {
  // The base class gets the first try, and 0 means that it took the word. Its other codes are not
  // passed on: the keyword match below decides the result instead.
  const int code = ZoneSetPlotItem::Parse(interp);
  if (code == 0) return 0;
  ZoneWord word = ZoneWord::kOutline;
  if (const int match = interp.MatchKeyword(kZoneWords, word)) return match;
  switch (word) {
    case ZoneWord::kOutline: {
      // A switch, or else the outline's colour.
      bool on = false;
      // Naming a colour leaves outline_ alone, so "outline off" followed by a colour keeps the
      // outline off.
      if (interp.CheckBool(&on) == CommandType::kOk)
        outline_ = on;
      else
        outlineColor_ = Color::ParseOrDefault(interp);
      break;
    }
    case ZoneWord::kGpnum:
      gpnum_ = interp.GetBool();
      break;
    case ZoneWord::kShade:
      shade_ = interp.GetBool();
      break;
    case ZoneWord::kFast:
      fast_ = interp.GetBool();
      break;
    case ZoneWord::kGppos:
      gppos_ = interp.GetBool();
      break;
  }
  return 0;
}

void ZonePlotItem::Copy(const PlotItemBase& other) {
  ZoneSetPlotItem::Copy(other);
  auto* o = dynamic_cast<const ZonePlotItem*>(&other);
  // An item of another kind shares only the base part. The face list and its build state are not
  // copied in either case, so a newly made copy builds its own list on its first Draw.
  if (!o) return;
  outline_ = o->outline_;
  outlineColor_ = o->outlineColor_;
  gpnum_ = o->gpnum_;
  gppos_ = o->gppos_;
  shade_ = o->shade_;
  fast_ = o->fast_;
  name_ = o->name_;
}

void ZonePlotItem::List(TextOStream& out) {
  PlotItemBase::List(out);
  out << "     Shading : " << OnOff(shade_) << "\n";
  out << "     Outline : " << OnOff(outline_) << "\n";
  out << "  Out. Color : " << outlineColor_.Name().str() << "\n";
  out << "  Gp Numbers : " << OnOff(gpnum_) << "\n";
  out << "   Fast Sort : " << OnOff(fast_) << "\n";
  out << " Gp Position : " << OnOff(gppos_) << "\n";
}

void ZonePlotItem::Save(SaveStream& s) const {
  ZoneSetPlotItem::Save(s);
  // The order and width of these writes are the file format: Restore must read them in the same
  // sequence.
  s.WriteU8(shade_);
  s.WriteU8(outline_);
  outlineColor_.Write(s);
  s.WriteU8(gpnum_);
  s.WriteU8(gppos_);
  s.WriteU8(fast_);
  SaveString(s, name_);
}

// The switches came one by one: shading with program version 3, the fast
// sort with 10, grid-point positions with 157, the name with 179.
void ZonePlotItem::Restore(SaveStream& s) {
  ZoneSetPlotItem::Restore(s);
  const int32_t program = CurrentRestoreVersions().program;
  // A switch that the file predates must not consume a byte, or every later read would be shifted.
  // With program 100, shading and the fast sort are read, while grid-point positions are set to
  // off and the name to its default without reading.
  shade_ = program >= 3 ? s.ReadU8() != 0 : true;
  outline_ = s.ReadU8() != 0;
  outlineColor_.Read(s);
  gpnum_ = s.ReadU8() != 0;
  gppos_ = program >= 157 ? s.ReadU8() != 0 : false;
  fast_ = program >= 10 ? s.ReadU8() != 0 : true;
  if (program >= 179)
    RestoreString(s, name_);
  else
    name_ = " ";
  // The restored switches may call for other faces or another sort, so the next Draw has to
  // rebuild.
  built_ = false;
}

// ---------------------------------------------------------------------------
// The surface

SurfacePlotItem::SurfacePlotItem(ViewPort* owner, int32_t typeId, uint32_t colourCount)
    : ZonePlotItem(owner, typeId, colourCount) {
  // Adds to the flags the base class has set; a derived class can replace them afterwards, as
  // WaterPlotItem does with 0.
  SetKeywordFlags(Flags() | kIds);
  SetColor(0, colors::kBlue);
}

void SurfacePlotItem::ComputeAll() {
  // Covers all zones, selected or not, because Sample also searches all of them.
  for (Zone* z : TheModel().Zones()) ComputeZoneGps(*z);
}

void SurfacePlotItem::BuildFaces() {
  ModelView& view = *View();
  const bool on = planeBits_ & kOnPlane, front = planeBits_ & kInFront, behind = planeBits_ & kBehind;
  for (Zone* z : view.TheModel().Zones()) {
    view.PollKey();
    if ((z->Flags() & kZoneDrawnMark) || !Selected(*z)) continue;
    if (on) {
      // The section is added apart from the faces. With only the on-plane bit set the zone is then
      // finished; with a side bit as well, its faces follow.
      if (view.ClassifyByPlane(*z, magfac_) == ModelView::kCut) AddZoneCut(*z);
      if (!front && !behind) continue;
    }
    for (int f = 0; f < 6; ++f) {
      if (!ShowsFace(*z, f)) continue;
      // Reached with neither side asked for only when the on-plane bit is off too, so the plane
      // plays no part and faces enter whole.
      if (!front && !behind) {
        AddZoneFace(*z, f);
        continue;
      }
      switch (view.ClassifyByPlane(*z, f, magfac_)) {
        case ModelView::kWhollyInFront:
          if (front) AddZoneFace(*z, f);
          break;
        case ModelView::kWhollyBehind:
          if (behind) AddZoneFace(*z, f);
          break;
        case ModelView::kCut:
          // With both sides asked for, a cut face enters the list as two polygons, one from each
          // call.
          if (behind) AddFaceCut(ModelView::kWhollyBehind, *z, f);
          if (front) AddFaceCut(ModelView::kWhollyInFront, *z, f);
          break;
        default:
          break;
      }
    }
  }
}

void SurfacePlotItem::AddZoneFace(Zone& zone, int face) {
  double nearDepth, farDepth;
  Vec3 normal;
  if (!PrepareZoneFace(zone, face, nearDepth, farDepth, normal)) return;
  ZoneFaceRecord record(&zone, face, LargeStrain());
  record.nearDepth = nearDepth;
  record.farDepth = farDepth;
  // The light is stored with the face, and DrawFace uses it without working it out again.
  record.light = LightFactor(normal);
  faces_.Append(record);
}

void SurfacePlotItem::AddFaceCut(int side, Zone& zone, int face) {
  ModelView& view = *View();
  const int count = zone.FaceGpCount(face);
  if (count < 3) return;
  double n[3];
  ZoneFace(&zone, face).Evaluate(n, magfac_);
  const Vec3 normal{n[0], n[1], n[2]};
  if (Vec3::Dot(normal, view.Displaced(*zone.GetFaceGp(face, 0), magfac_) - view.Eye()) > 0) return;
  PolygonFace polygon(&zone, face);
  // Walks round the face, keeping each corner on the wanted side and each point where an edge
  // crosses the plane. With corners 0 and 1 behind and 2 and 3 in front, the behind part is 0, 1,
  // crossing 1-2, crossing 3-0; the front part is crossing 1-2, 2, 3, crossing 3-0.
  for (int k = 0; k < count; ++k) {
    const GridPoint& gp = *zone.GetFaceGp(face, k);
    const GridPoint& next = *zone.GetFaceGp(face, (k + 1) % count);
    const Vec3 at = view.Displaced(gp, magfac_);
    const double q[3] = {at.x, at.y, at.z};
    // A corner exactly on the plane counts as behind. A negative PlaneSide swaps the sides:
    // distance 2 with -1 gives -2, which is in front.
    const int gpSide = view.CuttingPlane().SignedDistance(q) * view.PlaneSide() >= 0 ? ModelView::kWhollyBehind
                                                                                     : ModelView::kWhollyInFront;
    if (gpSide == side) polygon.AddVertex(at, GpValue(gp));
    double value;
    Vec3 crossing;
    if (view.IntersectPlane(gp, next, GpValue(gp), GpValue(next), value, crossing, magfac_))
      polygon.AddVertex(crossing, value);
  }
  // Fewer than three vertices enclose no area, as when the plane leaves only a corner or an edge
  // on this side.
  if (polygon.VertexCount() < 3) return;
  Vec3 points[PlotFace::kMaxVertices];
  // The vertices were stored at displaced positions, so factor 0 asks for no further displacement.
  for (int i = 0; i < polygon.VertexCount(); ++i) points[i] = polygon.Position(i, 0.0);
  if (!Accept(points, polygon.VertexCount(), polygon.nearDepth, polygon.farDepth)) return;
  polygon.SortAbout(view.Direction());
  // Shaded as the whole face would be.
  polygon.light = LightFactor(normal);
  faces_.Append(polygon);
}

void SurfacePlotItem::AddZoneCut(Zone& zone) {
  ModelView& view = *View();
  // Real faces are numbered 0 to 5, so 6 cannot be mistaken for one of them.
  PolygonFace polygon(&zone, 6);
  for (const auto& edge : kZoneEdges) {
    const GridPoint& a = *zone.Gp(edge[0]);
    const GridPoint& b = *zone.Gp(edge[1]);
    double value;
    Vec3 crossing;
    // GpValue is handed over for both ends, so the crossing comes back with a value for the cut
    // point as well as its position.
    if (view.IntersectPlane(a, b, GpValue(a), GpValue(b), value, crossing, magfac_)) polygon.AddVertex(crossing, value);
  }
  if (polygon.VertexCount() < 3) return;
  Vec3 points[PlotFace::kMaxVertices];
  for (int i = 0; i < polygon.VertexCount(); ++i) points[i] = polygon.Position(i, 0.0);
  if (!Accept(points, polygon.VertexCount(), polygon.nearDepth, polygon.farDepth)) return;
  // The crossings came in the order of kZoneEdges, which need not run round the section, while the
  // fill and the outline join vertices in list order.
  polygon.SortAbout(view.Direction());
  polygon.light = 1.0;
  if (shade_) {
    // The plane's normal, turned toward the eye.
    const double* pn = view.CuttingPlane().Normal();
    Vec3 normal{pn[0], pn[1], pn[2]};
    // A section is not dropped for facing away, so its normal may point either way. With view
    // direction (0, 0, 1), a normal of (0, 0, 1) gives 1 and becomes (0, 0, -1).
    if (Vec3::Dot(normal, view.Direction()) > 0) normal = normal * -1.0;
    polygon.light = view.LightIntensity(normal);
  }
  faces_.Append(polygon);
}

void SurfacePlotItem::DrawFace(const PlotFace& face) {
  Color c = GetColor(0);
  if (!ColourOutput()) {
    const double grey = c.Gray();
    c.SetRed(grey);
    c.SetGreen(grey);
    c.SetBlue(grey);
  }
  // Applied after the change to grey, so shading works on monochrome output too.
  if (shade_) c.Shade(face.light);
  // The fill takes the colour itself: on monochrome output it is already grey.
  SetPen(Match(c), false);
  const int n = face.VertexCount();
  Vec3 points[PlotFace::kMaxVertices];
  for (int i = 0; i < n && i < PlotFace::kMaxVertices; ++i) points[i] = face.Position(i, magfac_);
  Window()->FillPolygon(points, std::min(n, int(PlotFace::kMaxVertices)), &state_);
  // The outline and labels must follow the fill, which would otherwise cover them.
  ZonePlotItem::DrawFace(face);
}

// The static object is made on the first call only, so repeated calls register nothing more. The
// number 281 is the one the SurfacePlotItem constructor passes on.
void InstallZoneItems() { static PlotItemTypeOf<SurfacePlotItem> surface(281, "surface", 4127); }

// ---------------------------------------------------------------------------
// The settings dialog

namespace {

// The zone item's switches and their check boxes.
struct ZoneSwitch {
  int32_t id;
  // A pointer to member lets one loop read, flip or compare all the switches, whichever item it is
  // applied to.
  bool ZonePlotItem::*flag;
  const char* keyword;
};

}  // namespace

void ZonePlotItem::BuildDialog(GuiDialog& d) {
  using namespace control_type;
  ZoneSetPlotItem::BuildDialog(d);
  const PixelPoint o = NextDialogOrigin(10);
  // The control numbers 600 to 605 tie these boxes to the table and the colour test in OnDialog;
  // change them together.
  d.AddControl(kCheckBox, 600, o.x, o.y, 115, 15, "~Outline", 1);
  d.AddControl(kColorButton, 605, o.x + 125, o.y, 60, 15, "C", 1);
  d.AddControl(kCheckBox, 601, o.x, o.y + 20, 230, 15, "~Grid point ID's", 1);
  d.AddControl(kCheckBox, 604, o.x, o.y + 40, 230, 15, "G~rid point positions", 1);
  d.AddControl(kCheckBox, 602, o.x, o.y + 60, 230, 15, "~Shade", 1);
  d.AddControl(kCheckBox, 603, o.x, o.y + 80, 230, 15, "~Fast", 1);
  SetDialogExtent(o.x, o.y, o.x + 240, o.y + 100);
}

int ZonePlotItem::OnDialog(GuiDialog& d, const DialogEvent& e) {
  static constexpr ZoneSwitch kSwitches[] = {{600, &ZonePlotItem::outline_, "outline"},
                                             {601, &ZonePlotItem::gpnum_, "gpnum"},
                                             {604, &ZonePlotItem::gppos_, "gppos"},
                                             {602, &ZonePlotItem::shade_, "shade"},
                                             {603, &ZonePlotItem::fast_, "fast"}};
  if (e.code == DialogEvent::kInitialised) {
    for (const ZoneSwitch& s : kSwitches) d.SetItemState(s.id, this->*s.flag);
    if (auto* button = dynamic_cast<GuiColorButton*>(d.GetControl(605))) {
      // With no outline colour the button shows black, but outlineColor_ stays unset until a
      // command from the button arrives.
      button->SetColor(IsNone(outlineColor_) ? colors::kBlack : outlineColor_);
      button->Enable(true);
    }
  } else if (e.code == DialogEvent::kCommand) {
    for (const ZoneSwitch& s : kSwitches) {
      if (e.id != s.id) continue;
      bool& flag = this->*s.flag;
      // The item holds the state and the box is set from it, so the two agree after each click.
      flag = !flag;
      d.SetItemState(s.id, flag);
      return 1;
    }
    if (e.id == 605) {
      if (auto* button = dynamic_cast<GuiColorButton*>(e.control)) outlineColor_ = button->GetColor();
      return 1;
    }
  }
  // Initialisation comes here as well, so the base class can set up its own controls; the commands
  // handled above have already returned.
  return ZoneSetPlotItem::OnDialog(d, e);
}

void ZonePlotItem::DialogChanges(const PlotItemBase& work, std::string& words) const {
  ZoneSetPlotItem::DialogChanges(work, words);
  auto* w = dynamic_cast<const ZonePlotItem*>(&work);
  if (!w) return;
  // The keywords must match kZoneWords, since the words are meant for Parse. If shade_ is on here
  // and off in work, the result is "shade off".
  const ZoneSwitch switches[] = {{600, &ZonePlotItem::outline_, "outline"},
                                 {601, &ZonePlotItem::gpnum_, "gpnum"},
                                 {604, &ZonePlotItem::gppos_, "gppos"},
                                 {602, &ZonePlotItem::shade_, "shade"},
                                 {603, &ZonePlotItem::fast_, "fast"}};
  for (const ZoneSwitch& s : switches)
    if (w->*s.flag != this->*s.flag) AddDialogWord(words, std::string(s.keyword) + (w->*s.flag ? " on" : " off"));
  // The flag is compared as well as the colour, so a change in either gives an outline word. This
  // may follow an "outline on" or "outline off" from the loop; Parse tells the two apart by trying
  // a switch before a colour.
  if (!(w->outlineColor_ == outlineColor_) || w->outlineColor_.Flag() != outlineColor_.Flag())
    AddDialogWord(words, "outline " + w->outlineColor_.KeywordName().str());
}
