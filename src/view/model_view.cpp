/*
 * Adds to a general view what depends on the model: a light direction, the extent of the model and
 * the tests against the cutting plane. The light is kept in the view's frame, and a copy turned
 * into the model's frame is cached behind a validity flag, which setting the light, regenerating
 * and restoring clear. The plane tests and the outline take their points from Displaced, so with
 * the same factor they agree on the same deformed shape. Keys other than F4 and F5 go to the base
 * class, while command words are offered to the base class first.
 */
#include "view/model_view.h"

#include <cmath>

#include "base/app.h"
#include "base/command.h"
#include "base/savestream.h"
#include "base/stream.h"
#include "generate/gen_geometry.h"
#include "model/grid_point.h"
#include "model/model.h"
#include "model/model_settings.h"
#include "model/zone.h"
#include "platform/terminal_device.h"
#include "sel/sel_node.h"
#include "sel/sel_settings.h"
#include "view/caption_window.h"

namespace {

void Widen(ModelBox& box, const Vec3& p) {
  // fmin and fmax return the other operand when one is NaN, so a NaN coordinate does not spoil a
  // box that already has numbers.
  box.min = {std::fmin(box.min.x, p.x), std::fmin(box.min.y, p.y), std::fmin(box.min.z, p.z)};
  box.max = {std::fmax(box.max.x, p.x), std::fmax(box.max.y, p.y), std::fmax(box.max.z, p.z)};
}

}  // namespace

// The default light goes through SetLight and is stored with unit length: (-1, 3, -2) has length
// 3.742 and becomes about (-0.267, 0.802, -0.535).
ModelView::ModelView(Model& model, uint32_t typeCode) : ViewPort(typeCode), model_(model) { SetLight({-1, 3, -2}); }

void ModelView::SetLight(const Vec3& light) {
  lightView_ = UnitVector(light);
  lightValid_ = false;
}

void ModelView::UpdateLight() {
  // Subtracting the transformed origin removes the shift between the frames and leaves a pure
  // direction, which is then reversed.
  const Vec3 l = FromViewFrame(lightView_) - FromViewFrame({0, 0, 0});
  light_ = UnitVector(l) * -1.0;
  lightValid_ = true;
}

uint32_t ModelView::CurrentStep() { return uint32_t(TheModel().Settings().totalCycles); }

bool ModelView::Regenerate(int32_t mask, const String& text) {
  // The view's frame may have changed since the last drawing, so the cached light is dropped
  // before the base class draws.
  lightValid_ = false;
  return ViewPort::Regenerate(mask, text);
}

void ModelView::CopySettings(ViewPort& other, bool copyItems, bool copySettings) {
  ViewPort::CopySettings(other, copyItems, copySettings);
  // A source that is not a ModelView has no light to give, and this view then keeps its own.
  if (auto* model = dynamic_cast<ModelView*>(&other); model && copySettings) SetLight(model->lightView_);
}

int ModelView::OnKey(int32_t key) {
  constexpr int32_t kF4 = key::kVirtualKey | 0x73, kF5 = key::kVirtualKey | 0x74;
  if (key != kF4 && key != kF5) return ViewPort::OnKey(key);
  if (CaptionWindow* caption = Caption())
    caption->WriteCaptionLine(key == kF4 ? "<< SOLVE >>" : "<< STEP >>", caption->ColorIndex(colors::kYellow), true,
                              false);
  // The command is queued, not run inside the key handler. The caption line above is skipped when
  // the view has no caption, but the command is queued all the same.
  QueueCommandLine(key == kF4 ? "solve" : "step 1000000");
  return 0;
}

int ModelView::ParseKeyword(CommandType& interp) {
  const int code = ViewPort::ParseKeyword(interp);
  // Only a word the base class does not know is tried as "light". Success and other errors are
  // passed back as they are.
  if (code != CommandType::kUnrecognized) return code;
  int word = 0;
  // A non-zero code counts as no match here, so this relies on kOk being 0.
  if (const int light = interp.MatchKeyword("light ", word)) return light;
  double v[3];
  interp.GetFiniteVector(v);
  SetLight({v[0], v[1], v[2]});
  Regenerate(kReset, String());
  return CommandType::kOk;
}

void ModelView::List(TextOStream& out) {
  ViewPort::List(out);
  // The format flags are saved and put back, so the scientific notation does not leak into what is
  // printed next.
  const std::ios::fmtflags flags = out.flags();
  out.setf(std::ios::scientific, std::ios::floatfield);
  out << "   Light Vector : ";
  PrintPair(out, lightView_.x, lightView_.y, lightView_.z);
  out << "\n";
  out.flags(flags);
}

ModelBox ModelView::ModelBounds() {
  ModelBox box;
  Model& model = TheModel();
  // The stored positions are used without the displacement factor, so a magnified deformation does
  // not widen the box.
  for (GridPoint* gp : model.GridPoints()) Widen(box, {gp->position[0], gp->position[1], gp->position[2]});
  if (GenGeometry* geometry = ActiveGenGeometry(model)) {
    for (GenTriangle* t : geometry->Triangles()) {
      Widen(box, t->BoxMin());
      Widen(box, t->BoxMax());
    }
  }
  // Structural nodes count too: a model of structures alone is still seen.
  for (SELNd* node : SELs(model).nodes) Widen(box, node->GetPos());
  return box;
}

// ---------------------------------------------------------------------------
// The cutting plane

Vec3 ModelView::Displaced(const GridPoint& gp, double factor, bool largeStrain) {
  const double* p = gp.position;
  const double* d = gp.displacement;
  // In large strain the positions already contain the displacement, so one whole displacement is
  // taken off the factor: 1 draws the points where they are, 0 moves them back by one
  // displacement, 3 adds two more. In small strain the factor applies directly.
  const double base = largeStrain ? 1.0 : 0.0;
  const double f = factor - base;
  return {p[0] + d[0] * f, p[1] + d[1] * f, p[2] + d[2] * f};
}

Vec3 ModelView::Displaced(const GridPoint& gp, double factor) const {
  return Displaced(gp, factor, model_.Settings().largeStrain);
}

// The caller must pass at least one point, since the centre is divided by the count.
int ModelView::Classify(const Vec3* points, int count) {
  const double* n = CuttingPlane().Normal();
  const double c = CuttingPlane().Offset(), k = PlaneSide();
  auto side = [&](const Vec3& q) { return (n[0] * q.x + n[1] * q.y + n[2] * q.z - c) * k; };
  Vec3 centre{0, 0, 0};
  for (int i = 0; i < count; ++i) centre = centre + points[i];
  centre = centre * (1.0 / count);
  const double length = std::sqrt(centre.x * centre.x + centre.y * centre.y + centre.z * centre.z);
  // The tolerance grows with the distance of the centre from the origin: at 1000 it is 1e-11. A
  // body centred on the plane counts as cut even if rounding puts all its points on one side.
  if (std::fabs(side(centre)) < 1e-14 * length) return kCut;
  bool front = false, behind = false;
  // A point exactly on the plane counts as behind, so a body in front that touches the plane with
  // one corner is reported as cut.
  for (int i = 0; i < count; ++i) (side(points[i]) >= 0 ? behind : front) = true;
  if (front && behind) return kCut;
  return behind ? kWhollyBehind : kWhollyInFront;
}

int ModelView::ClassifyByPlane(const Zone& zone, double factor) {
  // Room for eight points, the most a zone may return here.
  Vec3 points[8];
  const int count = zone.GpCount();
  for (int i = 0; i < count; ++i) points[i] = Displaced(*zone.Gp(i), factor);
  return Classify(points, count);
}

int ModelView::ClassifyByPlane(const Zone& zone, int face, double factor) {
  Vec3 points[4];
  const int count = zone.FaceGpCount(face);
  // A face without points is reported as cut, which also keeps Classify from dividing by 0.
  if (count <= 0) return kCut;
  for (int i = 0; i < count; ++i) points[i] = Displaced(*zone.GetFaceGp(face, i), factor);
  return Classify(points, count);
}

bool ModelView::IntersectPlane(const GridPoint& a, const GridPoint& b, double valueA, double valueB, double& value,
                               Vec3& point, double factor) {
  double t = 0;
  const int code = ClipCode(Displaced(a, factor), Displaced(b, factor), &point, &t);
  // Codes 2 and 4 mean that the edge lies wholly on one side, and value is left unset. Otherwise t
  // is the fraction of the way from a to b: with values 10 and 20 and t = 0.25 the result is 12.5.
  if (code == 2 || code == 4) return false;
  value = valueA + (valueB - valueA) * t;
  return true;
}

void ModelView::DrawCutOutline(PlotItem& item, const Zone& zone, int face, CanvasState* state, double factor) {
  ViewWindow* window = DrawingWindow();
  const int count = zone.FaceGpCount(face);
  if (!window || count <= 0) return;
  const int32_t bits = item.PlaneBits();
  const bool front = bits & PlotItem::kInFront, behind = bits & PlotItem::kBehind;
  // An edge adds at most one crossing, so four places are enough for a face of up to four points.
  DVect2 crossings[4];
  int kept = 0;
  for (int i = 0; i < count; ++i) {
    const Vec3 a = Displaced(*zone.GetFaceGp(face, i), factor);
    // The remainder closes the outline: on a face of four points the last edge runs from point 3
    // back to point 0.
    const Vec3 b = Displaced(*zone.GetFaceGp(face, (i + 1) % count), factor);
    Vec3 cross;
    const int code = ClipCode(a, b, &cross);
    DVect2 pa, pb, pc;
    window->Project(a, pa);
    window->Project(b, pb);
    switch (code) {
      case 2:
        if (front) window->DrawSegment(pa, pb, state);
        break;
      case 4:
        if (behind) window->DrawSegment(pa, pb, state);
        break;
      case 1:
      case 8: {
        window->Project(cross, pc);
        // Code 1: a is in front and b behind; code 8 the other way round.
        const bool aInFront = code == 1;
        // A crossed edge is drawn as two pieces that meet at the crossing, each only if the item
        // shows that side of the plane.
        if (aInFront ? front : behind) window->DrawSegment(pa, pc, state);
        if (aInFront ? behind : front) window->DrawSegment(pc, pb, state);
        crossings[kept++] = pc;
        break;
      }
      default:
        break;
    }
  }
  // The crossings are joined in the order the edges were walked. With the usual two this is one
  // segment, the trace of the plane on the face.
  if ((bits & PlotItem::kOnPlane) && kept > 0) {
    window->MoveTo(crossings[0], state);
    for (int i = 1; i < kept; ++i) window->LineTo(crossings[i], state);
  }
}

// ---------------------------------------------------------------------------
// The record: the view's, then the light.

void ModelView::Save(SaveStream& s) const {
  // The order and the widths written here must match what Restore reads for current files.
  ViewPort::Save(s);
  s.WriteF64(lightView_.x);
  s.WriteF64(lightView_.y);
  s.WriteF64(lightView_.z);
}

void ModelView::Restore(SaveStream& s) {
  ViewPort::Restore(s);
  const int32_t program = CurrentRestoreVersions().program;
  // Records of these early programs hold one more byte before the light. It is read and dropped so
  // that the numbers after it are taken from the right place.
  if (program < 3) s.ReadU8();
  Vec3 light;
  // Records before 310 hold the light as three 4-byte floats, 12 bytes in place of 24.
  if (program < 310) {
    light.x = s.ReadF32();
    light.y = s.ReadF32();
    light.z = s.ReadF32();
  } else {
    light.x = s.ReadF64();
    light.y = s.ReadF64();
    light.z = s.ReadF64();
  }
  // Stored as read, without SetLight and its scaling to unit length, so the flag has to be cleared
  // separately.
  lightView_ = light;
  lightValid_ = false;
}
