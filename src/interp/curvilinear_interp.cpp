// Operators that carry a met-grid field to the flow cells with the
// curvilinear coefficients of the wind-grid search.
#include <cmath>
#include <cstddef>
#include <string_view>

#include "base/diag.h"
#include "base/text_format.h"
#include "base/threads.h"
#include "interp/interp_met.h"

namespace vrx {

namespace {

// A met value takes part when it is not the undefined marker and lies inside
// the open interval of acceptable values.
inline bool acceptable(float f, float vmiss, float vmin, float vmax) {
  return std::fabs(f - vmiss) > 0.001f && vmin < f && f < vmax;
}

// The four corner nodes in the order they are summed, with their slots.
struct Corner {
  int di, dj, slot;
};
constexpr Corner kCorners[4] = {{0, 0, curv_slot(1, 1)},
                                 {0, 1, curv_slot(1, 2)},
                                 {1, 0, curv_slot(2, 1)},
                                 {1, 1, curv_slot(2, 2)}};

constexpr float kMinWeight = 1.0e-6f;

// A target has a met cell when (i, j) names one; (0, 0) or (i, 0) mark none.
// Indices beyond the grid (coefficients built for another grid) are treated
// the same way rather than read past the field.
inline bool has_cell(int i, int j, int nxs, int nys) {
  return i >= 1 && j >= 1 && i < nxs && j < nys;
}

// The arrays must hold what the counts promise: a caller passing a target
// count beyond its coefficient or output arrays, or a field smaller than the
// met grid, stops here rather than reading past them.
void check_extents(std::string_view routine, int nxs, int nys, int ntgtd, int ntgt,
                   const Array2<int>& ij, const Array2<float>& wgt, const Array2<float>& phi,
                   const Array1<float>& out) {
  const auto n = static_cast<std::size_t>(ntgt < 0 ? 0 : ntgt);
  const bool ok = ntgt <= ntgtd && ij.n1() >= 2 && ij.n2() >= n && wgt.n1() >= 4 &&
                  wgt.n2() >= n && out.size() >= n &&
                  phi.n1() == static_cast<std::size_t>(nxs < 0 ? 0 : nxs) &&
                  phi.n2() == static_cast<std::size_t>(nys < 0 ? 0 : nys);
  if (!ok)
    DIAG_ERROR(std::string(routine) + ": arrays smaller than the met grid or the target count",
               "  Met grid: " + free_int(nxs) + " x " + free_int(nys) +
                   ", targets: " + free_int(ntgt) + " of " + free_int(ntgtd));
}

}  // namespace

void INTERP_SCAL_CURV2TEL(int nxs, int nys, int ntgtd, int ntgt, const Array2<int>& ij,
                          const Array2<float>& wgt, float vmiss, float vmin, float vmax,
                          float fill, const Array2<float>& phi, Array1<float>& out) {
  check_extents("INTERP_SCAL_CURV2TEL", nxs, nys, ntgtd, ntgt, ij, wgt, phi, out);
#pragma omp parallel for schedule(static) if (ntgt >= kParallelMinHeavyCells)
  for (int c = 1; c <= ntgt; ++c) {
    const int i = ij(1, c), j = ij(2, c);
    if (!has_cell(i, j, nxs, nys)) {
      out(c) = fill;
      continue;
    }
    float s = 0.0f, ws = 0.0f;
    for (const Corner& k : kCorners) {
      const float f = phi(i + k.di, j + k.dj);
      if (!acceptable(f, vmiss, vmin, vmax)) continue;
      s += wgt(k.slot, c) * f;
      ws += wgt(k.slot, c);
    }
    out(c) = ws > kMinWeight ? s / ws : fill;
  }
}

void INTERP_VEC_CURV2TEL(int nxs, int nys, int ntgtd, int ntgt, const Array2<int>& ij,
                         const Array2<float>& wgt, float vmiss, float vmin, float vmax, float fill,
                         const Array2<float>& u, Array1<float>& uout, const Array2<float>& v,
                         Array1<float>& vout) {
  check_extents("INTERP_VEC_CURV2TEL", nxs, nys, ntgtd, ntgt, ij, wgt, u, uout);
  check_extents("INTERP_VEC_CURV2TEL", nxs, nys, ntgtd, ntgt, ij, wgt, v, vout);
#pragma omp parallel for schedule(static) if (ntgt >= kParallelMinHeavyCells)
  for (int c = 1; c <= ntgt; ++c) {
    const int i = ij(1, c), j = ij(2, c);
    if (!has_cell(i, j, nxs, nys)) {
      uout(c) = fill;
      vout(c) = fill;
      continue;
    }
    float su = 0.0f, sv = 0.0f, ws = 0.0f;
    for (const Corner& k : kCorners) {
      const float fu = u(i + k.di, j + k.dj), fv = v(i + k.di, j + k.dj);
      if (!acceptable(fu, vmiss, vmin, vmax) || !acceptable(fv, vmiss, vmin, vmax)) continue;
      su += wgt(k.slot, c) * fu;
      sv += wgt(k.slot, c) * fv;
      ws += wgt(k.slot, c);
    }
    if (ws > kMinWeight) {
      uout(c) = su / ws;
      vout(c) = sv / ws;
    } else {
      uout(c) = fill;
      vout(c) = fill;
    }
  }
}

void INTERP_CURV2PTS(int nxs, int nys, int npts, const Array2<int>& ij, const Array2<float>& wgt,
                     float vmiss, float vmin, float vmax, float fill, const Array2<float>& phi,
                     Array1<float>& out, const Array2<float>* phi2, Array1<float>* out2) {
  if (phi2 != nullptr && out2 != nullptr)
    INTERP_VEC_CURV2TEL(nxs, nys, npts, npts, ij, wgt, vmiss, vmin, vmax, fill, phi, out, *phi2,
                        *out2);
  else
    INTERP_SCAL_CURV2TEL(nxs, nys, npts, npts, ij, wgt, vmiss, vmin, vmax, fill, phi, out);
}

}  // namespace vrx
