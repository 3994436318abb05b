// What the finite-element tests share: errors as text, elements placed on
// given vertices, random well-shaped geometry, and a small assembled system
// solved densely for the checks against closed-form solutions.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "base/except.h"
#include "sel/fem.h"
#include "support/checks.h"

// An element of the type on the vertices.
template <class T = FEM>
std::unique_ptr<T> Placed(int type, std::initializer_list<Vec3> vertices) {
  std::unique_ptr<FEM> e = FEM::Create(type);
  std::vector<double> xyz;
  for (const Vec3& v : vertices) xyz.insert(xyz.end(), {v.x, v.y, v.z});
  e->SetVtx(xyz.data());
  return std::unique_ptr<T>(static_cast<T*>(e.release()));
}

// K as a full matrix, row by row.
inline std::vector<double> FullK(const FEM& e) {
  const int n = e.K().Rows();
  std::vector<double> k(static_cast<size_t>(n * n));
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j) k[static_cast<size_t>((i - 1) * n + j - 1)] = e.K()(i, j);
  return k;
}

// f = K u with the element's product.
inline std::vector<double> KTimes(const FEM& e, const std::vector<double>& u) {
  std::vector<double> f(u.size(), 0.0);
  e.AddKTimes(u.data(), 1.0, f.data());
  return f;
}

// Global freedoms of a rigid motion: translation t plus small rotation w
// about the origin, at each vertex.
inline std::vector<double> RigidMotion(const FEM& e, const Vec3& t, const Vec3& w) {
  std::vector<double> u;
  for (int v = 1; v <= e.NodeCount(); ++v) {
    const Vec3 d = t + Vec3::Cross(w, e.Vertex(v));
    u.insert(u.end(), {d.x, d.y, d.z, w.x, w.y, w.z});
  }
  return u;
}

inline double MaxAbs(const std::vector<double>& v) {
  double m = 0.0;
  for (double x : v) m = std::fmax(m, std::fabs(x));
  return m;
}

// Random geometry from a fixed seed.
struct RandomGeometry {
  std::mt19937 rng{20240611};
  double Uniform(double a, double b) { return std::uniform_real_distribution<double>(a, b)(rng); }
  Vec3 Point(double size) { return {Uniform(-size, size), Uniform(-size, size), Uniform(-size, size)}; }
  Vec3 Direction() {
    for (;;) {
      const Vec3 v = Point(1.0);
      const double len = v.Length();
      if (len > 0.2 && len <= 1.0) return v * (1.0 / len);
    }
  }
  // A triangle with no angle below 15 degrees, anywhere and turned any way.
  std::vector<Vec3> Triangle() {
    for (;;) {
      const Vec3 c = Point(50.0);
      const double scale = std::exp(Uniform(std::log(0.01), std::log(100.0)));
      std::vector<Vec3> p = {c + Point(scale), c + Point(scale), c + Point(scale)};
      if (MinAngleDegrees(p) > 15.0) return p;
    }
  }
  static double MinAngleDegrees(const std::vector<Vec3>& p) {
    double m = 180.0;
    for (int i = 0; i < 3; ++i) {
      const Vec3 a = p[static_cast<size_t>((i + 1) % 3)] - p[static_cast<size_t>(i)];
      const Vec3 b = p[static_cast<size_t>((i + 2) % 3)] - p[static_cast<size_t>(i)];
      const double c = Vec3::Dot(a, b) / (a.Length() * b.Length());
      m = std::fmin(m, std::acos(std::fmax(-1.0, std::fmin(1.0, c))) * 180.0 / M_PI);
    }
    return m;
  }
};

// Six freedoms per node; element matrices added by their nodes (0-based).
struct Assembly {
  int n;
  std::vector<double> k;
  std::vector<double> f;
  explicit Assembly(int nodes) : n(6 * nodes), k(static_cast<size_t>(n * n)), f(static_cast<size_t>(n)) {}
  void Add(const FEM& e, const std::vector<int>& nodes) {
    const std::vector<double> ke = FullK(e);
    const int m = 6 * e.NodeCount();
    for (int i = 0; i < m; ++i)
      for (int j = 0; j < m; ++j) {
        const int gi = 6 * nodes[static_cast<size_t>(i / 6)] + i % 6;
        const int gj = 6 * nodes[static_cast<size_t>(j / 6)] + j % 6;
        k[static_cast<size_t>(gi * n + gj)] += ke[static_cast<size_t>(i * m + j)];
      }
  }
  // Solves for the freedoms not listed in `prescribed`, which keep the
  // values given in `u` (the others are overwritten).
  void Solve(std::vector<double>& u, const std::vector<bool>& prescribed) const {
    std::vector<int> free;
    for (int i = 0; i < n; ++i)
      if (!prescribed[static_cast<size_t>(i)]) free.push_back(i);
    const size_t m = free.size();
    std::vector<double> a(m * m), b(m);
    for (size_t r = 0; r < m; ++r) {
      const int gi = free[r];
      double s = f[static_cast<size_t>(gi)];
      for (int j = 0; j < n; ++j)
        if (prescribed[static_cast<size_t>(j)]) s -= k[static_cast<size_t>(gi * n + j)] * u[static_cast<size_t>(j)];
      b[r] = s;
      for (size_t c = 0; c < m; ++c) a[r * m + c] = k[static_cast<size_t>(gi * n + free[c])];
    }
    // Gaussian elimination with partial pivoting.
    for (size_t c = 0; c < m; ++c) {
      size_t p = c;
      for (size_t r = c + 1; r < m; ++r)
        if (std::fabs(a[r * m + c]) > std::fabs(a[p * m + c])) p = r;
      for (size_t j = 0; j < m; ++j) std::swap(a[c * m + j], a[p * m + j]);
      std::swap(b[c], b[p]);
      for (size_t r = c + 1; r < m; ++r) {
        const double g = a[r * m + c] / a[c * m + c];
        if (g == 0.0) continue;
        for (size_t j = c; j < m; ++j) a[r * m + j] -= g * a[c * m + j];
        b[r] -= g * b[c];
      }
    }
    for (size_t c = m; c-- > 0;) {
      double s = b[c];
      for (size_t j = c + 1; j < m; ++j) s -= a[c * m + j] * b[j];
      b[c] = s / a[c * m + c];
    }
    for (size_t r = 0; r < m; ++r) u[static_cast<size_t>(free[r])] = b[r];
  }
};
