// A direct solver for small symmetric positive-definite systems stored in
// profile (skyline) form: an L D L^T factor formed in place, row by row, and
// one right-hand side solved with it. The shell triangles keep the stiffness
// of their deformation freedoms this way to turn nodal forces back into
// deformations.
//
// Profile form of a symmetric n x n matrix A (rows and columns from 1): row i
// holds A(i, first[i]) to A(i, i) contiguously, starting at the 1-based
// position addr[i] of the row array; rows follow each other without gaps
// (addr[1] = 1, addr[i + 1] = addr[i] + i - first[i] + 1). The arrays addr,
// first and Dinv hold row i at index i - 1.
#pragma once

// Where the rows are: one array of doubles in memory.
struct FpsStore {
  double* rows = nullptr;
};

// Factors A = L D L^T in place: row i then holds l(i, k) for k < i and 1.0 on
// the diagonal, Dinv[i] = 1 / d(i). Returns 1 on success; a zero or negative
// pivot prints "FpsFactor(): zero or negative pivot, <d>" and "    reducing
// equation <i - 1> of <n>" on standard error and returns 0, with the rows
// before it factored and Dinv of that row and the later ones untouched.
int FpsFactor(const FpsStore& store, int n, const int* addr, const int* first, double* Dinv);

// Solves A x = b with the factor of FpsFactor. b and x may be one array.
void FpsSolve(const FpsStore& store, int n, const int* addr, const int* first, const double* Dinv, const double* b,
              double* x);
