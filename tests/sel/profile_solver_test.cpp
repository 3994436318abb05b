#include "sel/profile_solver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace {

TEST(ProfileSolverTest, OneByOne) {
  double row[1] = {4.0};
  const int addr[1] = {1}, first[1] = {1};
  double dinv[1] = {0.0};
  ASSERT_EQ(FpsFactor(FpsStore{row}, 1, addr, first, dinv), 1);
  EXPECT_EQ(dinv[0], 0.25);
  EXPECT_EQ(row[0], 1.0);
  double x[1];
  const double b[1] = {3.0};
  FpsSolve(FpsStore{row}, 1, addr, first, dinv, b, x);
  EXPECT_EQ(x[0], 0.75);
}

// A = [4 2 0; 2 5 1; 0 1 3] = L D L^T with L = [1; 0.5 1; 0 0.25 1], D = (4, 4, 2.75).
// Kept in full or with the zero A(3,1) left out of the profile, it factors and
// solves alike; the right-hand side and the solution may share one array.
TEST(ProfileSolverTest, FullAndTrimmedProfilesAgree) {
  double full[6] = {4, 2, 5, 0, 1, 3};
  const int fullAddr[3] = {1, 2, 4}, fullFirst[3] = {1, 1, 1};
  double trimmed[5] = {4, 2, 5, 1, 3};
  const int trimAddr[3] = {1, 2, 4}, trimFirst[3] = {1, 1, 2};
  double dFull[3], dTrim[3];
  ASSERT_EQ(FpsFactor(FpsStore{full}, 3, fullAddr, fullFirst, dFull), 1);
  ASSERT_EQ(FpsFactor(FpsStore{trimmed}, 3, trimAddr, trimFirst, dTrim), 1);
  const double l[6] = {1, 0.5, 1, 0, 0.25, 1};
  for (int i = 0; i < 6; ++i) EXPECT_DOUBLE_EQ(full[i], l[i]) << i;
  const double lt[5] = {1, 0.5, 1, 0.25, 1};
  for (int i = 0; i < 5; ++i) EXPECT_DOUBLE_EQ(trimmed[i], lt[i]) << i;
  const double d[3] = {4, 4, 2.75};
  for (int i = 0; i < 3; ++i) {
    EXPECT_DOUBLE_EQ(dFull[i], 1 / d[i]);
    EXPECT_DOUBLE_EQ(dTrim[i], 1 / d[i]);
  }
  // x = (1, -2, 3): b = A x.
  double b[3] = {0, -5, 7};
  double x[3];
  FpsSolve(FpsStore{full}, 3, fullAddr, fullFirst, dFull, b, x);
  FpsSolve(FpsStore{trimmed}, 3, trimAddr, trimFirst, dTrim, b, b);
  const double want[3] = {1, -2, 3};
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(x[i], want[i], 1e-15);
    EXPECT_NEAR(b[i], want[i], 1e-15);
  }
}

// Profiles of every shape: rows whose first column lies left of, at or
// right of the first column of the rows they couple to, up to an order far
// above the triangles' six. The solution of a diagonally dominant system
// with a known answer comes back to round-off, as from a dense solver.
TEST(ProfileSolverTest, VariableProfilesSolveLikeTheFullMatrix) {
  std::mt19937 rng(20261217);
  std::uniform_real_distribution<double> uniform(-1.0, 1.0);
  for (int n : {2, 5, 17, 64, 200}) {
    std::vector<int> first(static_cast<size_t>(n)), addr(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
      first[static_cast<size_t>(i)] = 1 + static_cast<int>(rng() % static_cast<unsigned>(i + 1));
    std::vector<double> a(static_cast<size_t>(n * n), 0.0);
    for (int i = 0; i < n; ++i)
      for (int j = first[static_cast<size_t>(i)] - 1; j < i; ++j)
        a[static_cast<size_t>(i * n + j)] = a[static_cast<size_t>(j * n + i)] = uniform(rng);
    for (int i = 0; i < n; ++i) {
      double sum = 1.0;
      for (int j = 0; j < n; ++j) sum += std::fabs(a[static_cast<size_t>(i * n + j)]);
      a[static_cast<size_t>(i * n + i)] = sum;
    }
    std::vector<double> rows;
    for (int i = 0; i < n; ++i) {
      addr[static_cast<size_t>(i)] = static_cast<int>(rows.size()) + 1;
      for (int j = first[static_cast<size_t>(i)] - 1; j <= i; ++j) rows.push_back(a[static_cast<size_t>(i * n + j)]);
    }
    std::vector<double> want(static_cast<size_t>(n)), b(static_cast<size_t>(n), 0.0), x(static_cast<size_t>(n));
    for (double& v : want) v = uniform(rng);
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j)
        b[static_cast<size_t>(i)] += a[static_cast<size_t>(i * n + j)] * want[static_cast<size_t>(j)];
    std::vector<double> dinv(static_cast<size_t>(n));
    ASSERT_EQ(FpsFactor(FpsStore{rows.data()}, n, addr.data(), first.data(), dinv.data()), 1) << n;
    FpsSolve(FpsStore{rows.data()}, n, addr.data(), first.data(), dinv.data(), b.data(), x.data());
    for (int i = 0; i < n; ++i)
      EXPECT_NEAR(x[static_cast<size_t>(i)], want[static_cast<size_t>(i)], 1e-13) << n << " " << i;
  }
}

TEST(ProfileSolverTest, NonPositivePivotFails) {
  struct Case {
    double rows[3];
    const char* printed;
  };
  const Case cases[] = {
      {{0, 1, 2}, "FpsFactor(): zero or negative pivot, 0\n    reducing equation 0 of 2\n"},
      {{1, 2, 3}, "FpsFactor(): zero or negative pivot, -1\n    reducing equation 1 of 2\n"},
  };
  const int addr[2] = {1, 2}, first[2] = {1, 1};
  for (const Case& c : cases) {
    double rows[3] = {c.rows[0], c.rows[1], c.rows[2]};
    double dinv[2] = {-7, -7};
    testing::internal::CaptureStderr();
    EXPECT_EQ(FpsFactor(FpsStore{rows}, 2, addr, first, dinv), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.printed);
    EXPECT_EQ(dinv[1], -7.0);
  }
}

}  // namespace
