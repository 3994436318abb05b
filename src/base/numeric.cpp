/*
 * Numerical helpers for symmetric tensors, rotated stress and strain components, axes and
 * tetrahedra, and checks that turn floating-point trouble into QJExcept. The 3D transformations
 * work in zero-based arrays and copy to or from Mat, which counts from 1. Their shear terms run
 * xy, yz, zx inside, but xy, xz, yz in the stresses callers pass. The error checks share the
 * thread's status flags and an optional gather function for other threads; the flags behind an
 * error are cleared before it is raised.
 */
#include "base/numeric.h"

#include <cassert>
#include <cfenv>
#include <cmath>

#include "base/except.h"

// ---------------------------------------------------------------------------
// Jacobi eigen-solution

namespace {
// With tau = s / (1 + c), 1 - s * tau equals c, so the pair becomes c * g - s * h and s * g + c *
// h. Writing it as a correction to the old value loses less to rounding when the angle is small.
inline void Rotate(double a[3][3], int i, int j, int k, int l, double s, double tau) {
  double g = a[i][j];
  double h = a[k][l];
  a[i][j] = g - s * (h + g * tau);
  a[k][l] = h + s * (g - h * tau);
}
}  // namespace

void jacobs(const double tensor[6], double values[3], double vectors[9]) {
  // The rotations keep only the elements above the diagonal of a up to date. The current diagonal
  // lives in d, so that of a stays the input's and gives the convergence test a fixed scale.
  double a[3][3] = {
      {tensor[0], tensor[3], tensor[4]}, {tensor[3], tensor[1], tensor[5]}, {tensor[4], tensor[5], tensor[2]}};
  double v[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  double d[3] = {a[0][0], a[1][1], a[2][2]};
  // b is the diagonal at the start of a sweep and z sums the sweep's changes; d is rebuilt from
  // them after each sweep so that rounding from many small updates does not pile up.
  double b[3] = {d[0], d[1], d[2]};
  double z[3] = {0, 0, 0};
  bool converged = false;
  for (int sweep = 1; sweep <= 50; ++sweep) {
    double sm = std::fabs(a[0][1]) + std::fabs(a[0][2]) + std::fabs(a[1][2]);
    double scale = std::fabs(a[0][0]) + std::fabs(a[1][1]) + std::fabs(a[2][2]);
    if (scale < 1e-14) scale = 1.0;
    if (sm < 1e-14 * scale) {
      converged = true;
      break;
    }
    // The first three sweeps leave small elements for later: with off-diagonals adding up to 9 the
    // threshold is 0.2.
    double threshold = sweep < 4 ? 0.2 * sm / 9.0 : 0.0;
    for (int p = 0; p < 2; ++p) {
      for (int q = p + 1; q < 3; ++q) {
        double g = 100.0 * std::fabs(a[p][q]);
        if (sweep > 4 && std::fabs(d[p]) + g == std::fabs(d[p]) && std::fabs(d[q]) + g == std::fabs(d[q])) {
          a[p][q] = 0.0;
          continue;
        }
        // With a zero threshold this still skips an element that is exactly zero, which the
        // division for theta below needs.
        if (std::fabs(a[p][q]) <= threshold) continue;
        double h = d[q] - d[p];
        double t;
        if (std::fabs(h) + g == std::fabs(h)) {
          // For a tiny element theta would be huge and its square could overflow; t is then 1 / (2
          // * theta), which is this quotient.
          t = a[p][q] / h;
        } else {
          double theta = 0.5 * h / a[p][q];
          // The smaller root of t * t + 2 * theta * t - 1 = 0 keeps the rotation within 45
          // degrees. For diagonals 2 and 2 with element 1, theta is 0 and t is 1, and the
          // diagonals become 1 and 3.
          t = 1.0 / (std::fabs(theta) + std::sqrt(1.0 + theta * theta));
          if (theta < 0.0) t = -t;
        }
        double c = 1.0 / std::sqrt(1.0 + t * t);
        double s = t * c;
        double tau = s / (1.0 + c);
        h = t * a[p][q];
        z[p] -= h;
        z[q] += h;
        d[p] -= h;
        d[q] += h;
        a[p][q] = 0.0;
        for (int j = 0; j < p; ++j) Rotate(a, j, p, j, q, s, tau);
        for (int j = p + 1; j < q; ++j) Rotate(a, p, j, j, q, s, tau);
        for (int j = q + 1; j < 3; ++j) Rotate(a, p, j, q, j, s, tau);
        for (int j = 0; j < 3; ++j) Rotate(v, j, p, j, q, s, tau);
      }
    }
    for (int k = 0; k < 3; ++k) {
      b[k] += z[k];
      d[k] = b[k];
      z[k] = 0.0;
    }
  }
  if (!converged) throw QJExcept("Too many iterations in routine jacobs");
  // Ascending order, the directions swapped along with the values.
  for (int i = 0; i < 2; ++i) {
    int m = i;
    for (int j = i + 1; j < 3; ++j)
      if (d[j] < d[m]) m = j;
    if (m != i) {
      double t = d[i];
      d[i] = d[m];
      d[m] = t;
      for (int r = 0; r < 3; ++r) {
        t = v[r][i];
        v[r][i] = v[r][m];
        v[r][m] = t;
      }
    }
  }
  for (int k = 0; k < 3; ++k) {
    values[k] = d[k];
    for (int r = 0; r < 3; ++r) vectors[3 * k + r] = v[r][k];
  }
}

// ---------------------------------------------------------------------------
// Stress transformations

namespace {
// The 6 x 6 strain transformation for the rows of R, order xx, yy, zz, xy, yz, zx.
void StrainTransform(const double R[3][3], double T[6][6]) {
  static const int kPair[3][2] = {{0, 1}, {1, 2}, {2, 0}};
  for (int i = 0; i < 3; ++i) {
    // The shear columns carry no factor 2 because the engineering shear they multiply is already
    // twice the tensor component; the shear rows below carry it because they must yield
    // engineering shear.
    for (int j = 0; j < 3; ++j) T[i][j] = R[i][j] * R[i][j];
    for (int k = 0; k < 3; ++k) T[i][3 + k] = R[i][kPair[k][0]] * R[i][kPair[k][1]];
  }
  for (int k = 0; k < 3; ++k) {
    int a = kPair[k][0], b = kPair[k][1];
    for (int j = 0; j < 3; ++j) T[3 + k][j] = 2.0 * R[a][j] * R[b][j];
    for (int l = 0; l < 3; ++l) {
      int c = kPair[l][0], d = kPair[l][1];
      T[3 + k][3 + l] = R[a][c] * R[b][d] + R[a][d] * R[b][c];
    }
  }
}

void ReadRotation(const Mat& m, double R[3][3]) {
  assert(m.Rows() == 3 && m.Cols() == 3);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) R[i][j] = m(i + 1, j + 1);
}
}  // namespace

void StressTransformMatrix(const Mat& R, Mat& T) {
  assert(T.Rows() == 6 && T.Cols() == 6);
  double r[3][3], t[6][6];
  ReadRotation(R, r);
  StrainTransform(r, t);
  for (int i = 0; i < 6; ++i)
    for (int j = 0; j < 6; ++j) T(i + 1, j + 1) = t[i][j];
}

void TransformStress(double out[6], const double stress[6], const Mat& axes) {
  double r[3][3], m[6][6];
  ReadRotation(axes, r);
  StrainTransform(r, m);
  // Strain form to stress form: halve the shear rows under the normal columns,
  // double the normal rows under the shear columns.
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      // Stress shear is the tensor component itself, so the factor 2 moves from the rows to the
      // columns. For xx = 100 alone and axes turned 45 degrees counterclockwise about z, m[3][0]
      // goes from -1 to -0.5 and the new xy is -50.
      m[3 + i][j] *= 0.5;
      m[i][3 + j] *= 2.0;
    }
  }
  // Internal order swaps xz and yz.
  const double s[6] = {stress[0], stress[1], stress[2], stress[3], stress[5], stress[4]};
  double res[6];
  for (int i = 0; i < 6; ++i) {
    double sum = 0.0;
    for (int j = 0; j < 6; ++j) sum += m[i][j] * s[j];
    res[i] = sum;
  }
  // out is written only after the whole product is in res, so it may be the same array as stress.
  out[0] = res[0];
  out[1] = res[1];
  out[2] = res[2];
  out[3] = res[3];
  out[4] = res[5];
  out[5] = res[4];
}

void PlaneStressTransform(const Mat& R, Mat& T) {
  assert(R.Rows() == 2 && R.Cols() == 2 && T.Rows() == 3 && T.Cols() == 3);
  double r11 = R(1, 1), r12 = R(1, 2), r21 = R(2, 1), r22 = R(2, 2);
  T(1, 1) = r11 * r11;
  T(1, 2) = r12 * r12;
  T(1, 3) = 2.0 * r11 * r12;
  T(2, 1) = r21 * r21;
  T(2, 2) = r22 * r22;
  T(2, 3) = 2.0 * r21 * r22;
  T(3, 1) = r11 * r21;
  T(3, 2) = r12 * r22;
  T(3, 3) = r11 * r22 + r12 * r21;
}

// ---------------------------------------------------------------------------
// Geometry

namespace {
Vec3 Unit(const Vec3& v) {
  double len = v.Length();
  return len == 0.0 ? v : v * (1.0 / len);
}
}  // namespace

void AxesFromNormal(const Vec3& n, Vec3 axes[3]) {
  const double tol = 1e-6;
  Vec3 a, b;
  bool bigX = std::fabs(n.x) >= tol, bigY = std::fabs(n.y) >= tol;
  if (!bigX && !bigY) {
    a = n.z <= 0.0 ? Vec3{0, -1, 0} : Vec3{0, 1, 0};
    b = {1, 0, 0};
  } else {
    if (bigX && bigY) {
      double t = n.y / n.x;
      // a is the horizontal unit vector with a.x * n.x + a.y * n.y = 0. For n = (0.6, 0.8, 0), t
      // is 1.333 and a is (0.8, -0.6, 0).
      a.x = std::sqrt(1.0 / (1.0 / (t * t) + 1.0));
      a.y = -a.x / t;
    } else if (bigX) {
      a = {0, 1, 0};
    } else {
      a = {1, 0, 0};
    }
    b = {a.y * n.z, -a.x * n.z, a.x * n.y - a.y * n.x};
    // b is a x n, so b x a points along n. Turning both vectors round leaves that product
    // unchanged and the set right-handed.
    if (b.z < 0.0) {
      a = a * -1.0;
      b = b * -1.0;
    }
  }
  double n2 = Vec3::Dot(n, n);
  if (std::fabs(n2 - 1.0) <= tol) {
    axes[0] = b;
    axes[1] = a;
    axes[2] = n;
  } else {
    axes[0] = Unit(b);
    axes[1] = Unit(a);
    axes[2] = Unit(n);
  }
}

// The corners (0,0,0), (1,0,0), (0,1,0), (0,0,1) give 1; exchanging two corners changes the sign,
// and four points in one plane give 0 up to rounding.
double TetVolume6(const double p[12]) {
  Vec3 p0{p[0], p[1], p[2]};
  Vec3 a = Vec3{p[3], p[4], p[5]} - p0;
  Vec3 b = Vec3{p[6], p[7], p[8]} - p0;
  Vec3 c = Vec3{p[9], p[10], p[11]} - p0;
  return Vec3::Dot(a, Vec3::Cross(b, c));
}

bool PointsCoincide(const Vec3& p, const Vec3& q, double length) { return (p - q).Length() <= 1e-14 * length; }

// Unlike with std::copysign, a b of -0.0 counts as positive.
double CopySign(double a, double b) { return b < 0.0 ? -std::fabs(a) : std::fabs(a); }

// ---------------------------------------------------------------------------
// Math errors

namespace {
int (*g_otherThreadsFlags)() = nullptr;

int OtherThreadsFlags() { return g_otherThreadsFlags ? g_otherThreadsFlags() : 0; }
}  // namespace

void ReadOtherThreadsMathFlags(int (*gather)()) { g_otherThreadsFlags = gather; }

void CheckMathError(const char* message, const char* file, int line) {
  if (message) throw QJExcept(message);
  int flags = std::fetestexcept(FE_OVERFLOW | FE_DIVBYZERO | FE_INVALID);
  flags |= OtherThreadsFlags() & (FE_OVERFLOW | FE_DIVBYZERO | FE_INVALID);
  // Cleared before the throw, or the next check would raise the same error again.
  std::feclearexcept(FE_ALL_EXCEPT);
  if (!flags) return;
  String text("Math error:");
  if (flags & FE_OVERFLOW) text += "\noverflow";
  if (flags & FE_DIVBYZERO) text += "\nzero divide";
  if (flags & FE_INVALID) text += "\ninvalid";
  text += FormatText("\nFile:  %1\nLine:  %2", file ? file : "", IntToString(line).c_str());
  throw QJExcept(text);
}

void ClearMathErrors() {
  std::feclearexcept(FE_ALL_EXCEPT);
  // Called for its clearing alone; the flags it answers are dropped.
  OtherThreadsFlags();
}

void MathLibraryError(int kind, const char* function, double a1, double a2) {
  static const char* const kKinds[] = {"Domain",    "Singularity",     "Overflow",
                                       "Underflow", "Total Sig. Loss", "Partial Sig. Loss"};
  String text("Math error: ");
  text += kind >= 1 && kind <= 6 ? kKinds[kind - 1] : "Unknown";
  text += " in ";
  text += function ? function : "";
  text += "(" + DoubleToString(a1, 0, 0, 1) + "," + DoubleToString(a2, 0, 0, 1) + ")";
  CheckMathError(text.c_str(), nullptr, 0);
  throw QJExcept(text);  // not reached: a message is always raised
}

namespace {
// Each error the library reports gives a result that is no finite number,
// so a finite result needs no look at the flags. Otherwise the call is made
// again between clearing the flags and reading them; the volatile argument
// and result keep the compiler from moving it past either.
template <class Call>
double WithLibraryFlags(const char* function, double a1, double a2, Call call) {
  const double quick = call(a1, a2);
  if (std::isfinite(quick)) return quick;
  std::fexcept_t before;
  std::fegetexceptflag(&before, FE_ALL_EXCEPT);
  std::feclearexcept(FE_ALL_EXCEPT);
  volatile double x = a1, y = a2;
  volatile double result = call(x, y);
  const int raised = std::fetestexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW);
  std::fesetexceptflag(&before, FE_ALL_EXCEPT);
  // The first call raised them too: an error is reported here, once.
  std::feclearexcept(raised);
  // For example, log(-1) ends as a Domain error, log(0) as a Singularity and exp(1000) as an
  // Overflow.
  if (raised & FE_INVALID) MathLibraryError(1, function, a1, a2);
  if (raised & FE_DIVBYZERO) MathLibraryError(2, function, a1, a2);
  if (raised & FE_OVERFLOW) MathLibraryError(3, function, a1, a2);
  return result;
}
}  // namespace

double CheckedMathCall(const char* function, double (*call)(double), double a) {
  return WithLibraryFlags(function, a, 0.0, [call](double x, double) { return call(x); });
}

double CheckedMathCall(const char* function, double (*call)(double, double), double a, double b) {
  return WithLibraryFlags(function, a, b, call);
}
