/*
 * Factors and solves small symmetric systems whose rows start at their first stored column.
 * FpsSolve needs the rows and Dinv of an FpsFactor call that returned 1. It runs forward
 * substitution, scaling by Dinv and back substitution, all within x.
 */
#include "sel/profile_solver.h"

#include <cstdio>

#include "platform/os_services.h"

int FpsFactor(const FpsStore& store, int n, const int* addr, const int* first, double* Dinv) {
  double* a = store.rows;
  for (int i = 1; i <= n; ++i) {
    // A(i, k) of row i lies at a[oi + k].
    const int fi = first[i - 1];
    // With addr = {1, 2, 4} and first = {1, 1, 2}, row 3 has oi = 1, so A(3, 2) is a[3] and A(3,
    // 3) is a[4].
    const int oi = addr[i - 1] - 1 - fi;
    for (int j = fi; j < i; ++j) {
      const int fj = first[j - 1];
      const int oj = addr[j - 1] - 1 - fj;
      double s = 0.0;
      for (int k = fi > fj ? fi : fj; k < j; ++k) s += a[oi + k] * a[oj + k];
      a[oi + j] -= s;
    }
    double t = 0.0;
    for (int k = fi; k < i; ++k) {
      const double u = a[oi + k];
      // Until here the row held l(i, k) d(k), which the sums above rely on.
      a[oi + k] = u * Dinv[k - 1];
      t += a[oi + k] * u;
    }
    const double d = a[oi + i] - t;
    // Written as a negation so that a NaN pivot fails too.
    if (!(d > 0.0)) {
      char text[96];
      std::snprintf(text, sizeof text, "FpsFactor(): zero or negative pivot, %g\n", d);
      WriteStandardError(text);
      std::snprintf(text, sizeof text, "    reducing equation %d of %d\n", i - 1, n);
      WriteStandardError(text);
      return 0;
    }
    Dinv[i - 1] = 1.0 / d;
    a[oi + i] = 1.0;
  }
  return 1;
}

void FpsSolve(const FpsStore& store, int n, const int* addr, const int* first, const double* Dinv, const double* b,
              double* x) {
  const double* a = store.rows;
  for (int i = 1; i <= n; ++i) {
    const int fi = first[i - 1];
    const int oi = addr[i - 1] - 1 - fi;
    double s = b[i - 1];
    for (int k = fi; k < i; ++k) s -= a[oi + k] * x[k - 1];
    x[i - 1] = s;
  }
  for (int i = 0; i < n; ++i) x[i] *= Dinv[i];
  // Row i of L is column i of L^T, so x(i) is final here and is taken off the earlier unknowns.
  for (int i = n; i >= 1; --i) {
    const int fi = first[i - 1];
    const int oi = addr[i - 1] - 1 - fi;
    const double xi = x[i - 1];
    for (int k = fi; k < i; ++k) x[k - 1] -= a[oi + k] * xi;
  }
}
