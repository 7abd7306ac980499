// Operators that apply the stored coefficients between the flow grid and the
// wave lattice. Every target is written by one iteration only, so the results
// do not depend on the thread count.
#include <algorithm>

#include "base/threads.h"
#include "interp/grid_transfer.h"

namespace vrx {

namespace {

// Flow cells to one lattice point p for NC components.
template <int NC>
inline void tel2cart_point(const Array1<float>* const (&phi)[NC], const Array1<int>& iwet,
                           const int* id, const float* w, int nslots, float* const (&out)[NC],
                           float fill, int rule) {
  // A positive id[0] counts the cells listed in id[1] onwards, with w[m] belonging to id[m + 1].
  // Zero selects the single cell id[1] under rule, and a negative count leaves the target
  // untouched.
  const int k = id[0];
  if (k > 0) {
    float s[NC] = {};
    float ws = 0.0f;
    // The weight column holds nslots entries, so a larger stored count must not read past it.
    const int kk = std::min(k, nslots);
    for (int m = 0; m < kk; ++m) {
      const int c = id[m + 1];
      // Dry cells drop out of both sums, and dividing by ws rescales the rest. Weights 0.5, 0.3,
      // 0.2 with the third cell dry and values 2 and 4 give 2.2 / 0.8 = 2.75.
      if (iwet(c) != 1) continue;
      for (int q = 0; q < NC; ++q) s[q] += w[m] * (*phi[q])(c);
      ws += w[m];
    }
    // With every listed cell dry ws stays 0, so the threshold also prevents a division by zero.
    for (int q = 0; q < NC; ++q) *out[q] = ws > 1.0e-6f ? s[q] / ws : fill;
    return;
  }
  if (k < 0 || rule <= 0) return;
  const int c = id[1];
  // The range test comes first because cells count from 1 and iwet must not be indexed with 0.
  if (c < 1 || iwet(c) != 1) {
    for (int q = 0; q < NC; ++q) *out[q] = fill;
    return;
  }
  const float wt = w[0];
  for (int q = 0; q < NC; ++q) {
    const float v = (*phi[q])(c);
    // Rule 2 blends into the value already in the target, which must therefore be set beforehand:
    // weight 0.25, old 4 and new 8 give 5. A rule above 3 changes nothing here.
    if (rule == 1) *out[q] = wt * v;
    else if (rule == 2) *out[q] = (1.0f - wt) * *out[q] + wt * v;
    else if (rule == 3) *out[q] = v;
  }
}

template <int NC>
void tel2cart(const Array1<float>* const (&phi)[NC], const Array1<int>& iwet,
              const Array2<int>& idx, const Array2<float>& wgt, Array2<float>* const (&out)[NC],
              float fill, int rule) {
  // Only the first component's shape is read, so all outputs must share it.
  const int nx = static_cast<int>(out[0]->n1()), ny = static_cast<int>(out[0]->n2());
  const int nslots = static_cast<int>(wgt.n1());
#pragma omp parallel for schedule(static) if (static_cast<long>(nx) * ny >= kParallelMinCells)
  for (int j = 1; j <= ny; ++j)
    for (int i = 1; i <= nx; ++i) {
      // Points are numbered from 1 with i running fastest: nx = 10, i = 3, j = 2 gives p = 13. The
      // cast precedes the product so that it cannot overflow int.
      const std::size_t p = static_cast<std::size_t>(j - 1) * nx + i;
      float* o[NC];
      for (int q = 0; q < NC; ++q) o[q] = &(*out[q])(i, j);
      tel2cart_point<NC>(phi, iwet, &idx(1, p), &wgt(1, p), nslots, o, fill, rule);
    }
}

// Lattice nodes to flow cells, where the signs of the pair in ij choose the treatment: both
// positive averages four nodes, both negative names one node for rule, and anything else leaves
// the cell as it was.
template <int NC>
void cart2tel(const Array2<float>* const (&phi)[NC], const Array2<int>& mask,
              const Array2<int>& ij, const Array2<float>& wgt, int ntgt,
              Array1<float>* const (&out)[NC], float fill, int rule) {
  const int nx = static_cast<int>(mask.n1()), ny = static_cast<int>(mask.n2());
  // The smallest extent bounds the loop, so ntgt may exceed the stored targets.
  const int nt = std::min({ntgt, static_cast<int>(ij.n2()), static_cast<int>(out[0]->size())});
#pragma omp parallel for schedule(static) if (nt >= kParallelMinCells)
  for (int c = 1; c <= nt; ++c) {
    const int i = ij(1, c), j = ij(2, c);
    if (i >= 1 && j >= 1) {
      // At the upper edges the neighbour collapses onto the node itself, keeping the reads inside
      // the lattice.
      const int i1 = std::min(i + 1, nx), j1 = std::min(j + 1, ny);
      // The corners run around the square from (i, j), and rows 1 to 4 of wgt must follow this
      // order.
      const int pi[4] = {i, i1, i1, i}, pj[4] = {j, j, j1, j1};
      float s[NC] = {};
      float ws = 0.0f;
      for (int m = 0; m < 4; ++m) {
        if (mask(pi[m], pj[m]) != 1) continue;
        const float w = wgt(m + 1, c);
        for (int q = 0; q < NC; ++q) s[q] += w * (*phi[q])(pi[m], pj[m]);
        ws += w;
      }
      for (int q = 0; q < NC; ++q) (*out[q])(c) = ws > 1.0e-6f ? s[q] / ws : fill;
    } else if (i <= -1 && j <= -1 && rule > 0) {
      const int si = -i, sj = -j;
      // A masked source node gives fill under every positive rule, before the weight is looked at.
      if (mask(si, sj) != 1) {
        for (int q = 0; q < NC; ++q) (*out[q])(c) = fill;
        continue;
      }
      const float w = wgt(1, c);
      for (int q = 0; q < NC; ++q) {
        const float v = (*phi[q])(si, sj);
        float& o = (*out[q])(c);
        if (rule == 1) o = w * v;
        else if (rule == 2) o = (1.0f - w) * o + w * v;
        else if (rule == 3) o = v;
      }
    }
  }
}

}  // namespace

void INTERP_SCAL_TEL2CART(const Array1<float>& phi, const Array1<int>& iwet,
                          const Array2<int>& idx, const Array2<float>& wgt, Array2<float>& out,
                          float fill, int rule) {
  const Array1<float>* const in[1] = {&phi};
  Array2<float>* const o[1] = {&out};
  tel2cart<1>(in, iwet, idx, wgt, o, fill, rule);
}

void INTERP_VEC_TEL2CART(const Array1<float>& u, const Array1<float>& v, const Array1<int>& iwet,
                         const Array2<int>& idx, const Array2<float>& wgt, Array2<float>& uout,
                         Array2<float>& vout, float fill, int rule) {
  // Both components go through one pass, sharing the weights and wet tests.
  const Array1<float>* const in[2] = {&u, &v};
  Array2<float>* const o[2] = {&uout, &vout};
  tel2cart<2>(in, iwet, idx, wgt, o, fill, rule);
}

void INTERP_SCAL_CART2TEL(const Array2<float>& phi, const Array2<int>& mask,
                          const Array2<int>& ij, const Array2<float>& wgt, int ntgt,
                          Array1<float>& out, float fill, int rule) {
  const Array2<float>* const in[1] = {&phi};
  Array1<float>* const o[1] = {&out};
  cart2tel<1>(in, mask, ij, wgt, ntgt, o, fill, rule);
}

void INTERP_VEC_CART2TEL(const Array2<float>& u, const Array2<float>& v, const Array2<int>& mask,
                         const Array2<int>& ij, const Array2<float>& wgt, int ntgt,
                         Array1<float>& uout, Array1<float>& vout, float fill, int rule) {
  const Array2<float>* const in[2] = {&u, &v};
  Array1<float>* const o[2] = {&uout, &vout};
  cart2tel<2>(in, mask, ij, wgt, ntgt, o, fill, rule);
}

}  // namespace vrx
