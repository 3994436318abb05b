/*
 * Draws a body as lines, from the points and zone counts that the body keeps for its cells, faces
 * and edges. Draw refreshes the body first and then takes one of two paths: the full lattice of
 * the shown cells, or a pass over the outer faces that leaves each one to DrawFace. DrawFace draws
 * either the four edges or the zoning lines of a face, and leaves out what is turned away from the
 * eye unless the boundary flag is set. The three flags come from the command words and are copied,
 * saved and restored in one fixed order.
 */
#include "plot/body_item.h"

#include <vector>

#include "base/command.h"
#include "base/savestream.h"
#include "generate/body/body.h"
#include "view/model_view.h"

namespace {

// The zone count of an edge; 0 when its size entry is not defined.
int32_t EdgeSize(const Solid& solid, int32_t e) {
  const SolidEdge& edge = solid.Edge(e);
  if (edge.size < 1 || edge.size > kSolidSizes) return 0;
  const SolidCount& size = solid.Size(edge.size);
  return size.defined ? size.value : 0;
}

// Cell numbers start at 1, so 0 can stand for "no cell": Draw passes it for the missing second
// side of a face and gets false.
bool CellActive(const Solid& solid, int32_t cell) {
  if (cell < 1 || cell > solid.CellCount()) return false;
  const SolidCell& c = solid.Cell(cell);
  return c.defined && c.shown;
}

}  // namespace

BodyPlotItem::BodyPlotItem(ViewPort* owner) : PlotItemBase(owner, 52, 1) { SetKeywordFlags(0); }

String BodyPlotItem::DisplayName() const {
  // The order of these tests matches the drawing when several flags are set: the grid wins over
  // the faces, the faces over the boundary.
  if (grid_) return "Body grid";
  if (face_) return "Body faces";
  if (boundary_) return "Body boundary";
  return "Body Sketch";
}

void BodyPlotItem::Draw(int32_t changeMask) {
  DrawLegend(changeMask);
  Body& body = TheBody(TheModel());
  body.Refresh();
  if (!Window()) return;
  SetPen(GetColorIndex(0));
  if (grid_) {
    DrawCells();
    return;
  }
  const Solid& solid = body.Working();
  for (int32_t f = 1; f <= solid.FaceCount(); ++f) {
    if (owner_) owner_->PollKey();
    const SolidFace& face = solid.Face(f);
    if (!face.defined || face.CellCount() < 1) continue;
    const int32_t first = face.Cell(0), second = face.CellCount() > 1 ? face.Cell(1) : 0;
    const bool a = CellActive(solid, first), b = CellActive(solid, second);
    // A face is outer when just one of its sides has a shown cell. With two shown cells it lies
    // inside the body, with none it belongs to nothing visible; both cases are skipped here.
    if (a == b) continue;
    const int32_t slot = a ? 0 : 1;
    // The sense is taken from the shown cell, whichever slot holds it, so that the sign fits the
    // side from which the face is looked at.
    const int32_t sign = solid.Cell(face.Cell(slot)).FaceSense(face.Side(slot));
    // The boundary flag only switches culling off. Together with the face flag it therefore gives
    // the edges of the outer faces, those turned away included.
    DrawFace(f, sign, !boundary_);
  }
}

void BodyPlotItem::DrawCells() {
  Body& body = TheBody(TheModel());
  const Solid& solid = body.Working();
  std::vector<Vec3> line;
  auto draw = [&] {
    DrawPolyline(line.data(), int(line.size()), false);
    line.clear();
  };
  for (int32_t c = 1; c <= solid.CellCount(); ++c) {
    if (!CellActive(solid, c)) continue;
    int32_t n[3];
    body.CellSizes(c, n);
    // Three families of lines, one per direction of the cell. For sizes 2, 3 and 4 they are 3*4 =
    // 12, 3*5 = 15 and 4*5 = 20 polylines, 47 in all.
    for (int32_t i = 0; i <= n[0]; ++i)
      for (int32_t j = 0; j <= n[1]; ++j) {
        for (int32_t k = 0; k <= n[2]; ++k) line.push_back(body.CellGrid(c, i, j, k));
        draw();
      }
    for (int32_t i = 0; i <= n[0]; ++i)
      for (int32_t k = 0; k <= n[2]; ++k) {
        for (int32_t j = 0; j <= n[1]; ++j) line.push_back(body.CellGrid(c, i, j, k));
        draw();
      }
    for (int32_t j = 0; j <= n[1]; ++j)
      for (int32_t k = 0; k <= n[2]; ++k) {
        for (int32_t i = 0; i <= n[0]; ++i) line.push_back(body.CellGrid(c, i, j, k));
        draw();
      }
  }
}

void BodyPlotItem::DrawFace(int32_t f, int32_t sign, bool cull) {
  Body& body = TheBody(TheModel());
  const Solid& solid = body.Working();
  const SolidFace& face = solid.Face(f);
  const int32_t a = EdgeSize(solid, face.Edge(0)), b = EdgeSize(solid, face.Edge(1));
  const Camera& camera = *Window()->GetCamera();
  const Vec3 normal = body.FaceVector(f);
  auto seen = [&](const Vec3& at, const Vec3& n) {
    // In perspective the direction to the eye changes from point to point; otherwise Eye() itself
    // serves as the direction.
    const Vec3 d = camera.Perspective() ? camera.Eye() - at : camera.Eye();
    return Vec3::Dot(d, n) * sign > 0.0;
  };
  if (face_) {
    // One test at the middle grid point stands for the whole face; sizes 5 and 4 test point (2,
    // 2).
    if (cull && !seen(body.FacePoints(f, a / 2, b / 2), normal)) return;
    for (int s = 0; s < 4; ++s) {
      const int32_t e = face.Edge(s);
      const SolidEdge& edge = solid.Edge(e);
      const int32_t n = EdgeSize(solid, e);
      MoveTo(body.EdgePoint(e, 0));
      // A curved edge needs its n segments; any other is one line from its first point to its
      // last.
      if (edge.arc && !edge.straight)
        for (int32_t k = 1; k <= n; ++k) LineTo(body.EdgePoint(e, k));
      else
        LineTo(body.EdgePoint(e, n));
    }
    return;
  }
  std::vector<Vec3> p(size_t(a + 1) * size_t(b + 1));
  auto P = [&](int32_t i, int32_t j) -> Vec3& { return p[size_t(i) * size_t(b + 1) + size_t(j)]; };
  for (int32_t i = 0; i <= a; ++i)
    for (int32_t j = 0; j <= b; ++j) P(i, j) = body.FacePoints(f, i, j);
  // Each quad's side towards the eye; the quad normal follows the face's.
  std::vector<char> visible(size_t(a) * size_t(b), 1);
  // With an edge size of 0 there are no quads, so this is 0 and nothing is drawn below.
  size_t shown = visible.size();
  if (cull) {
    shown = 0;
    for (int32_t i = 0; i < a; ++i)
      for (int32_t j = 0; j < b; ++j) {
        // The cross product of the diagonals still gives a normal when two corners of the quad
        // coincide. Its direction depends on the numbering, so it is turned to agree with the face
        // normal before the sign is applied.
        Vec3 n = Vec3::Cross(P(i, j + 1) - P(i + 1, j), P(i + 1, j + 1) - P(i, j));
        if (Vec3::Dot(n, normal) < 0.0) n = n * -1.0;
        const bool on = seen(P(i, j), n);
        visible[size_t(i) * size_t(b) + size_t(j)] = on;
        shown += on;
      }
  }
  if (shown == 0) return;
  if (shown == visible.size()) {
    // Every quad faces the eye: the zoning lines as polylines.
    std::vector<Vec3> line;
    for (int32_t i = 0; i <= a; ++i) {
      if (owner_) owner_->PollKey();
      for (int32_t j = 0; j <= b; ++j) line.push_back(P(i, j));
      DrawPolyline(line.data(), int(line.size()), false);
      line.clear();
    }
    for (int32_t j = 0; j <= b; ++j) {
      if (owner_) owner_->PollKey();
      for (int32_t i = 0; i <= a; ++i) line.push_back(P(i, j));
      DrawPolyline(line.data(), int(line.size()), false);
      line.clear();
    }
    return;
  }
  // Part of the face is turned away, so its visible quads are drawn one by one as closed outlines;
  // a side shared by two of them is drawn twice.
  for (int32_t i = 0; i < a; ++i) {
    if (owner_) owner_->PollKey();
    for (int32_t j = 0; j < b; ++j) {
      if (!visible[size_t(i) * size_t(b) + size_t(j)]) continue;
      const Vec3 quad[4] = {P(i, j), P(i + 1, j), P(i + 1, j + 1), P(i, j + 1)};
      DrawPolyline(quad, 4, true);
    }
  }
}

int BodyPlotItem::Parse(CommandType& interp) {
  const int code = PlotItemBase::Parse(interp);
  if (code == 0) return 0;
  int word = 0;
  if (interp.MatchKeyword("face boundary grid ", word) != 0) return code;
  (word == 1 ? face_ : word == 2 ? boundary_ : grid_) = true;
  return 0;
}

void BodyPlotItem::Copy(const PlotItemBase& other) {
  PlotItemBase::Copy(other);
  if (auto* o = dynamic_cast<const BodyPlotItem*>(&other)) {
    face_ = o->face_;
    boundary_ = o->boundary_;
    grid_ = o->grid_;
  }
}

void BodyPlotItem::Save(SaveStream& s) const {
  PlotItemBase::Save(s);
  s.WriteU8(face_);
  s.WriteU8(boundary_);
  s.WriteU8(grid_);
}

void BodyPlotItem::Restore(SaveStream& s) {
  PlotItemBase::Restore(s);
  face_ = s.ReadU8() != 0;
  boundary_ = s.ReadU8() != 0;
  grid_ = s.ReadU8() != 0;
}

void InstallBodyItem() { static PlotItemTypeOf<BodyPlotItem> body(52, "body ", 0); }
