#include "sel/shell_recovery.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/except.h"
#include "base/numeric.h"
#include "sel/sel_settings.h"
#include "sel/shell_sel.h"

namespace {

constexpr double kTiny = 1e-14;

Vec3 Unit(const Vec3& v) {
  const double len = v.Length();
  if (len != 0.0 && std::isfinite(len)) return v * (1.0 / len);
  // The squares overflow or vanish: the components are taken relative to
  // the largest first (a zero vector stays as it is).
  const double s = std::max({std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)});
  if (s == 0.0 || !std::isfinite(s)) return v;
  const Vec3 w{v.x / s, v.y / s, v.z / s};
  return w * (1.0 / w.Length());
}

// The failure of a stage: the short text in `message`, or the long one raised.
bool Fail(bool throwOnFail, String* message, const char* longText, const char* shortText, int32_t id) {
  const String number = IntToString(id);
  if (throwOnFail) throw SELExcept(String(longText) + number);
  if (message) *message = String(shortText) + number;
  return false;
}

ShellSEL* MarkedShell(SEL* s) { return s->IsMarked() && IsShellType(s->Type()) ? static_cast<ShellSEL*>(s) : nullptr; }

// The element's surface x direction at its node k (1-3): the node's surface
// x axis with its part along the element normal taken off. At k = 0, the
// centroid, the mean of the three.
Vec3 SurfaceXDir(const ShellSEL& s, int k, const Vec3& normal) {
  if (k == 0) {
    Vec3 sum;
    for (int j = 1; j <= 3; ++j) sum += SurfaceXDir(s, j, normal);
    return Unit(sum);
  }
  const Vec3 axis = s.Node(k - 1)->GetSsysAxis(1);
  if (Vec3::Cross(axis, normal).Length() <= kTiny)
    throw SELExcept(String("Stress recovery: surface Xdir aligned with normal-direc of SEL ") + IntToString(s.Cid()));
  return Unit(axis - normal * Vec3::Dot(axis, normal));
}

// The element normal turned to the side of the surface normal at its node k
// (1-3; 0, the centroid: the side of the sum of the three): a shell whose
// nodes run the other way round than its neighbours' still describes the
// same surface. Its moments and its depth then count along that normal, so
// that a node averages like with like. `sign` receives -1 where the normal
// was turned, else 1.
Vec3 SurfaceNormal(const ShellSEL& s, int k, double& sign) {
  const Vec3 n = s.LocalAxis(3);
  Vec3 z;
  if (k == 0) {
    for (int j = 0; j < 3; ++j) z += s.Node(j)->GetSsysAxis(3);
  } else {
    z = s.Node(k - 1)->GetSsysAxis(3);
  }
  sign = Vec3::Dot(n, z) < 0.0 ? -1.0 : 1.0;
  return n * sign;
}

// The first marked node without a surface system, or null.
const SELNd* NodeWithoutSurface(const SELSettings& sels) {
  for (const SELNd* node : sels.nodes)
    if (node->IsMarked() && !node->SurfaceValid()) return node;
  return nullptr;
}

// The side each marked shell faces on its surface: +1 or -1 for each, in
// list order. Two shells that share an edge face the same side when they
// run along it in opposite directions; a shell whose nodes run the other way
// round than its neighbours' gets -1. Each piece joined by such edges faces
// the side of most of its shells, so a piece whose shells all agree keeps
// their own side. Shells that meet at a node alone keep their own side.
std::vector<signed char> ShellSides(const std::vector<ShellSEL*>& shells) {
  struct Edge {
    const SELNd* low;
    const SELNd* high;
    size_t shell;
    bool forward;
  };
  std::vector<Edge> edges;
  edges.reserve(3 * shells.size());
  for (size_t i = 0; i < shells.size(); ++i)
    for (int k = 0; k < 3; ++k) {
      const SELNd* a = shells[i]->Node(k);
      const SELNd* b = shells[i]->Node((k + 1) % 3);
      if (!a || !b) continue;
      const bool forward = a->Id() < b->Id();
      edges.push_back({forward ? a : b, forward ? b : a, i, forward});
    }
  const auto before = [](const Edge& x, const Edge& y) {
    return x.low->Id() != y.low->Id() ? x.low->Id() < y.low->Id() : x.high->Id() < y.high->Id();
  };
  std::sort(edges.begin(), edges.end(), before);
  // The edges of each shell, by position in the sorted list.
  std::vector<size_t> at(3 * shells.size(), edges.size());
  std::vector<int> used(shells.size(), 0);
  for (size_t e = 0; e < edges.size(); ++e) at[3 * edges[e].shell + used[edges[e].shell]++] = e;

  std::vector<signed char> side(shells.size(), 0);
  std::vector<size_t> piece;
  piece.reserve(shells.size());
  for (size_t first = 0; first < shells.size(); ++first) {
    if (side[first] != 0) continue;
    piece.clear();
    side[first] = 1;
    piece.push_back(first);
    for (size_t next = 0; next < piece.size(); ++next) {
      const size_t i = piece[next];
      for (int k = 0; k < 3; ++k) {
        const size_t e = at[3 * i + k];
        if (e >= edges.size()) continue;
        const auto range = std::equal_range(edges.begin(), edges.end(), edges[e], before);
        // An edge of three or more shells (a wall meeting a floor) tells no
        // side: the pieces it joins keep their own.
        if (range.second - range.first != 2) continue;
        for (auto other = range.first; other != range.second; ++other) {
          const size_t j = other->shell;
          if (j == i || side[j] != 0) continue;
          side[j] = static_cast<signed char>(other->forward != edges[e].forward ? side[i] : -side[i]);
          piece.push_back(j);
        }
      }
    }
    int sum = 0;
    for (size_t i : piece) sum += side[i];
    if (sum < 0)
      for (size_t i : piece) side[i] = static_cast<signed char>(-side[i]);
  }
  return side;
}

}  // namespace

void MarkShellTypeInRange(SELSettings& sels, const Range& range) {
  sels.nodes.ClearMarks();
  sels.elements.ClearMarks();
  for (SEL* s : sels.elements) {
    if (!IsShellType(s->Type()) || !range.IsIn(s)) continue;
    s->SetMark(true);
    for (int k = 0; k < s->NodeCount(); ++k)
      if (SELNd* node = s->Node(k)) node->SetMark(true);
  }
}

bool RecoverSurfaceSystem(SELSettings& sels, const Vec3& surfx, bool throwOnFail, String* message) {
  for (SELNd* node : sels.nodes) {
    if (!node->IsMarked()) continue;
    node->scratchCount = 0;
    node->scratchSum = Vec3{};
  }
  // Normals of shells that face the other way are turned before they are
  // summed: on their own they cancel those of their neighbours, and a node
  // between them has no normal, or one in the plane of the surface.
  size_t count = 0;
  for (SEL* e : sels.elements)
    if (MarkedShell(e)) ++count;
  std::vector<ShellSEL*> shells;
  shells.reserve(count);
  for (SEL* e : sels.elements)
    if (MarkedShell(e)) shells.push_back(static_cast<ShellSEL*>(e));
  const std::vector<signed char> sides = ShellSides(shells);
  for (size_t i = 0; i < shells.size(); ++i) {
    ShellSEL* s = shells[i];
    s->InvalidateRecovery();
    const Vec3 normal = s->LocalAxis(3) * static_cast<double>(sides[i]);
    for (int k = 0; k < 3; ++k) {
      SELNd* node = s->Node(k);
      if (!node || !node->IsMarked()) continue;
      node->scratchSum += normal;
      ++node->scratchCount;
    }
  }
  const Vec3 x0 = Unit(surfx);
  for (SELNd* node : sels.nodes) {
    if (!node->IsMarked() || node->scratchCount <= 0) continue;
    const Vec3 n = Unit(node->scratchSum * (1.0 / node->scratchCount));
    if (Vec3::Cross(x0, n).Length() <= kTiny)
      return Fail(throwOnFail, message, "Recover Surface: SURFX aligned with shell normal at node ",
                  "SURFX aligned w/ shell normal at nd ", node->Id());
    const Vec3 x = Unit(x0 - n * Vec3::Dot(x0, n));
    const Vec3 y = Unit(Vec3::Cross(n, x));
    node->SetSurfaceSys(x, y, n);
  }
  for (SELNd* node : sels.nodes)
    if (node->IsMarked() && node->scratchCount > 0) node->SetSurfaceValid(true);
  return true;
}

bool RecoverSRes(SELSettings& sels, bool throwOnFail, String* message) {
  if (const SELNd* node = NodeWithoutSurface(sels))
    return Fail(throwOnFail, message, "Recover SRes: surface system not set at node ",
                "surface system not set at node ", node->Id());
  for (SELNd* node : sels.nodes) {
    if (!node->IsMarked()) continue;
    node->stressResultants = DofVector{};
    node->scratchCount = 0;
  }

  // Moments and membrane forces at each vertex, turned from the element's
  // axes into the node's surface system. The turn is linear, so turning the
  // mid-surface and the outer-fibre stresses and forming the resultants
  // again is the same as turning N and M themselves.
  static const double kVertex[3][2] = {{0.0, 0.0}, {1.0, 0.0}, {0.0, 1.0}};
  Mat rot(2, 2), turn(3, 3);
  for (SEL* e : sels.elements) {
    ShellSEL* s = MarkedShell(e);
    if (!s) continue;
    const Vec3 ex = s->LocalAxis(1), ey = s->LocalAxis(2);
    for (int i = 0; i < 3; ++i) {
      SELNd* node = s->Node(i);
      if (!node || !node->IsMarked()) continue;
      double r[8];
      s->Shell().Resultants(r, s->Forces(), kVertex[i][0], kVertex[i][1]);
      double sign;
      const Vec3 n = SurfaceNormal(*s, i + 1, sign);
      for (int c = 0; c < 3; ++c) r[c] *= sign;
      const Vec3 xs = SurfaceXDir(*s, i + 1, n);
      const Vec3 ys = Unit(Vec3::Cross(n, xs));
      rot(1, 1) = Vec3::Dot(xs, ex);
      rot(1, 2) = Vec3::Dot(xs, ey);
      rot(2, 1) = Vec3::Dot(ys, ex);
      rot(2, 2) = Vec3::Dot(ys, ey);
      PlaneStressTransform(rot, turn);
      // r: Mx My Mxy Qx Qy Nx Ny Nxy; the node keeps Mx My Mxy Nx Ny Nxy.
      const double* parts[2] = {r, r + 5};
      for (int p = 0; p < 2; ++p)
        for (int row = 1; row <= 3; ++row)
          node->stressResultants(3 * p + row) +=
              turn(row, 1) * parts[p][0] + turn(row, 2) * parts[p][1] + turn(row, 3) * parts[p][2];
      ++node->scratchCount;
    }
  }
  for (SELNd* node : sels.nodes) {
    if (!node->IsMarked() || node->scratchCount <= 0) continue;
    const double f = 1.0 / node->scratchCount;
    for (int c = 1; c <= 6; ++c) node->stressResultants(c) *= f;
  }

  // The transverse shears from the gradients of the averaged moments,
  // linear over the triangle in its centroid's surface axes.
  for (SEL* e : sels.elements) {
    ShellSEL* s = MarkedShell(e);
    if (!s) continue;
    double sign;
    const Vec3 n = SurfaceNormal(*s, 0, sign);
    const Vec3 xs = SurfaceXDir(*s, 0, n);
    const Vec3 ys = Unit(Vec3::Cross(n, xs));
    const Vec3 p1 = s->Node(0)->RefPos();
    const Vec3 d21 = s->Node(1)->RefPos() - p1, d31 = s->Node(2)->RefPos() - p1;
    const double x21 = Vec3::Dot(d21, xs), y21 = Vec3::Dot(d21, ys);
    const double x31 = Vec3::Dot(d31, xs), y31 = Vec3::Dot(d31, ys);
    const double twoA = x21 * y31 - x31 * y21;
    const double b[3] = {y21 - y31, y31, -y21};
    const double c[3] = {x31 - x21, -x31, x21};
    double qx = 0.0, qy = 0.0;
    if (std::fabs(twoA) > 0.0) {
      for (int k = 0; k < 3; ++k) {
        const DofVector& m = s->Node(k)->stressResultants;
        qx += b[k] * m(1) + c[k] * m(3);
        qy += c[k] * m(2) + b[k] * m(3);
      }
      qx /= twoA;
      qy /= twoA;
    }
    s->qx_ = qx;
    s->qy_ = qy;
    s->resultantsValid_ = 1;
    s->stressesValid_ = 0;
  }
  return true;
}

bool RecoverStress(SELSettings& sels, double depthFactor, bool throwOnFail, String* message) {
  if (const SELNd* node = NodeWithoutSurface(sels))
    return Fail(throwOnFail, message, "Recover Stress: surface system not set at node ",
                "surface system not set at node ", node->Id());
  for (SEL* e : sels.elements) {
    const ShellSEL* s = MarkedShell(e);
    if (s && !s->ResultantsValid()) {
      if (!RecoverSRes(sels, throwOnFail, message)) return false;
      break;
    }
  }

  for (SEL* e : sels.elements) {
    ShellSEL* s = MarkedShell(e);
    if (!s) continue;
    const double t = s->Shell().Thickness();
    const double z = depthFactor * t / 2.0;
    const double bend = 12.0 * z / (t * t * t);
    const double shear = 1.5 / t * (1.0 - 4.0 * z * z / (t * t));
    for (int p = 0; p <= 3; ++p) {
      double sign;
      const Vec3 n = SurfaceNormal(*s, p, sign);
      const Vec3 x = SurfaceXDir(*s, p, n);
      const Vec3 y = Unit(Vec3::Cross(n, x));
      const Vec3 axes[3] = {x, y, n};
      double r[9];
      for (int c = 1; c <= 8; ++c) r[c] = s->GetSRes(p, c);
      // The stress in the surface axes at p, as a full 3 x 3 tensor.
      const double sxx = bend * r[1] + r[4] / t, syy = bend * r[2] + r[5] / t, sxy = bend * r[3] + r[6] / t;
      const double syz = shear * r[8], szx = shear * r[7];
      const double local[3][3] = {{sxx, sxy, szx}, {sxy, syy, syz}, {szx, syz, 0.0}};
      // Global: A^T local A, with the surface axes as the rows of A.
      double g[3][3];
      for (int i = 0; i < 3; ++i)
        for (int j = i; j < 3; ++j) {
          double sum = 0.0;
          for (int a = 0; a < 3; ++a) {
            const double ai = axes[a].Component(i);
            if (ai == 0.0) continue;
            for (int b = 0; b < 3; ++b) sum += ai * local[a][b] * axes[b].Component(j);
          }
          g[i][j] = sum;
        }
      // Stored xx, yy, zz, xy, yz, zx.
      const int o = 6 * p;
      s->stresses_(o + 1) = g[0][0];
      s->stresses_(o + 2) = g[1][1];
      s->stresses_(o + 3) = g[2][2];
      s->stresses_(o + 4) = g[0][1];
      s->stresses_(o + 5) = g[1][2];
      s->stresses_(o + 6) = g[0][2];
    }
    s->depthFactor_ = depthFactor;
  }
  for (SEL* e : sels.elements)
    if (ShellSEL* s = MarkedShell(e)) s->stressesValid_ = 1;
  return true;
}

RecoveryKeeper::RecoveryKeeper(SELSettings& sels, ShellSEL& shell)
    : sels_(sels),
      shell_(shell),
      resultantsValid_(shell.resultantsValid_),
      stressesValid_(shell.stressesValid_),
      qx_(shell.qx_),
      qy_(shell.qy_),
      stresses_(shell.stresses_),
      depthFactor_(shell.depthFactor_) {
  for (const SEL* e : sels.elements) elementMarks_.push_back(e->IsMarked());
  for (const SELNd* node : sels.nodes) nodeMarks_.push_back(node->IsMarked());
  for (int k = 0; k < shell.NodeCount(); ++k) {
    SELNd* node = shell.Node(k);
    if (!node) continue;
    NodeState state;
    state.node = node;
    state.surfaceValid = node->SurfaceValid();
    for (int i = 0; i < 3; ++i) state.axes[i] = node->GetSsysAxis(i + 1);
    state.resultants = node->stressResultants;
    nodes_.push_back(state);
  }
}

RecoveryKeeper::~RecoveryKeeper() {
  shell_.resultantsValid_ = resultantsValid_;
  shell_.stressesValid_ = stressesValid_;
  shell_.qx_ = qx_;
  shell_.qy_ = qy_;
  shell_.stresses_.Assign(stresses_);
  shell_.depthFactor_ = depthFactor_;
  for (const NodeState& state : nodes_) {
    state.node->SetSurfaceSys(state.axes[0], state.axes[1], state.axes[2]);
    state.node->SetSurfaceValid(state.surfaceValid);
    state.node->stressResultants = state.resultants;
  }
  size_t at = 0;
  for (SEL* e : sels_.elements)
    if (at < elementMarks_.size()) e->SetMark(elementMarks_[at++]);
  at = 0;
  for (SELNd* node : sels_.nodes)
    if (at < nodeMarks_.size()) node->SetMark(nodeMarks_[at++]);
}
