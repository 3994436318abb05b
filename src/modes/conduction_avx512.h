// The conduction walks' packed product of a zone of eight corners and the
// adding of its flows at the AVX-512 level, for the fluid and thermal steps:
// the same operations in the same order as PackedMatrixTimes, so the same
// bits.
#pragma once

#include <cstddef>
#include <cstdint>

#include <immintrin.h>

#include "modes/mode_model_table.h"

namespace conduction_avx512 {

// The packed product of a zone of eight corners at the AVX-512 level, each
// value by the same operations in the same order as PackedMatrixTimes: lane
// j of the column sums takes row i's term for every i < j in turn (from 0),
// the row sums' products are turned so that lane j adds its row's terms in
// order from the diagonal, and the two are added last. Masked lanes neither
// compute nor raise a flag. The matrix is read in whole vectors into
// registers: a masked operation on a memory operand waits far longer on a
// load that crosses a line.
// GCC 12's permutes and masked operations start from an "undefined" vector
// it then reports as maybe uninitialized.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#define TERRAX_CONDUCTION_AVX512 __attribute__((target("arch=x86-64-v4,no-fma"), always_inline)) inline
TERRAX_CONDUCTION_AVX512 __m512d LoadWhole(const double* p) {
  __m512d v = _mm512_loadu_pd(p);
  asm("" : "+v"(v));
  return v;
}

TERRAX_CONDUCTION_AVX512 __m512d PackedTimes8Avx512(const double* matrix, __m512d x) {
  const __m512i lanes = _mm512_set_epi64(7, 6, 5, 4, 3, 2, 1, 0);
  __m512d column = _mm512_setzero_pd();
#pragma GCC unroll 7
  for (int i = 0; i < 7; ++i) {
    // Lane j > i: row i's term j (the load stays inside the matrix).
    const __mmask8 after = static_cast<__mmask8>(0xFEu << i);
    const __m512d c = LoadWhole(matrix + PackedRowStart(i) - i);
    const __m512d xi = _mm512_permutexvar_pd(_mm512_set1_epi64(i), x);
    column = _mm512_mask_add_pd(column, after, column, _mm512_maskz_mul_pd(after, c, xi));
  }
  // Row j's products, term k in lane k; the last rows from the matrix's last
  // eight values.
  const __m512d last = LoadWhole(matrix + 28);
  __m512d r[8];
#pragma GCC unroll 8
  for (int j = 0; j < 8; ++j) {
    const __mmask8 valid = static_cast<__mmask8>(0xFFu >> j);
    const __m512i shift = _mm512_add_epi64(lanes, _mm512_set1_epi64(j));
    const __m512d row =
        j <= 4 ? LoadWhole(matrix + PackedRowStart(j))
               : _mm512_permutexvar_pd(_mm512_add_epi64(lanes, _mm512_set1_epi64(PackedRowStart(j) - 28)), last);
    r[j] = _mm512_maskz_mul_pd(valid, row, _mm512_permutexvar_pd(shift, x));
  }
  // Turned: term k of every row in one vector, row j in lane j.
  const __m512d t0 = _mm512_unpacklo_pd(r[0], r[1]), t1 = _mm512_unpackhi_pd(r[0], r[1]);
  const __m512d t2 = _mm512_unpacklo_pd(r[2], r[3]), t3 = _mm512_unpackhi_pd(r[2], r[3]);
  const __m512d t4 = _mm512_unpacklo_pd(r[4], r[5]), t5 = _mm512_unpackhi_pd(r[4], r[5]);
  const __m512d t6 = _mm512_unpacklo_pd(r[6], r[7]), t7 = _mm512_unpackhi_pd(r[6], r[7]);
  const __m512d u0 = _mm512_shuffle_f64x2(t0, t2, 0x88), u1 = _mm512_shuffle_f64x2(t1, t3, 0x88);
  const __m512d u2 = _mm512_shuffle_f64x2(t0, t2, 0xDD), u3 = _mm512_shuffle_f64x2(t1, t3, 0xDD);
  const __m512d u4 = _mm512_shuffle_f64x2(t4, t6, 0x88), u5 = _mm512_shuffle_f64x2(t5, t7, 0x88);
  const __m512d u6 = _mm512_shuffle_f64x2(t4, t6, 0xDD), u7 = _mm512_shuffle_f64x2(t5, t7, 0xDD);
  const __m512d d[8] = {_mm512_shuffle_f64x2(u0, u4, 0x88), _mm512_shuffle_f64x2(u1, u5, 0x88),
                        _mm512_shuffle_f64x2(u2, u6, 0x88), _mm512_shuffle_f64x2(u3, u7, 0x88),
                        _mm512_shuffle_f64x2(u0, u4, 0xDD), _mm512_shuffle_f64x2(u1, u5, 0xDD),
                        _mm512_shuffle_f64x2(u2, u6, 0xDD), _mm512_shuffle_f64x2(u3, u7, 0xDD)};
  __m512d sum = d[0];
#pragma GCC unroll 7
  for (int k = 1; k < 8; ++k) sum = _mm512_mask_add_pd(sum, static_cast<__mmask8>(0xFFu >> k), sum, d[k]);
  return _mm512_add_pd(column, sum);
}

// The flows and their magnitudes into the corners' nodes, corner by corner
// in order, each pair in one addition (flow and magnitude lie side by side),
// taken from the registers: read back from an array just stored, every value
// waited for the store.
template <class Node>
TERRAX_CONDUCTION_AVX512 void AddFlows8Avx512(Node* nodes, const int32_t* node, __m512d q) {
  static_assert(offsetof(Node, magnitude) == offsetof(Node, flow) + sizeof(double));
  const __m512d a = _mm512_abs_pd(q);
  const __m512d even = _mm512_unpacklo_pd(q, a), odd = _mm512_unpackhi_pd(q, a);
  const __m128d pair[8] = {_mm512_castpd512_pd128(even),    _mm512_castpd512_pd128(odd),
                           _mm512_extractf64x2_pd(even, 1), _mm512_extractf64x2_pd(odd, 1),
                           _mm512_extractf64x2_pd(even, 2), _mm512_extractf64x2_pd(odd, 2),
                           _mm512_extractf64x2_pd(even, 3), _mm512_extractf64x2_pd(odd, 3)};
#pragma GCC unroll 8
  for (int i = 0; i < 8; ++i) {
    double* sums = &nodes[node[i]].flow;
    _mm_storeu_pd(sums, _mm_add_pd(_mm_loadu_pd(sums), pair[i]));
  }
}
#undef TERRAX_CONDUCTION_AVX512
#pragma GCC diagnostic pop

}  // namespace conduction_avx512
