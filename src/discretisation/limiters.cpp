// Slope limiters of cell gradients: slope ratio (codes 1-4), Barth-Jespersen
// (5, 6) and face differences (7, 8). Each family runs one pass per cell
// class (simple, joint, polygon); a pass writes only its own cells'
// gradients, so the passes need no ordering between them. Ghost entries are
// never changed.
//
// Simple cells are limited per direction over both faces of that direction
// (east and west for x, north and south for y), so that no extrapolation to
// any face leaves the range the limiter promises.
#include <cmath>

#include "discretisation/discretisation.h"
#include "discretisation/limiters.h"
#include "grid/grid_data.h"

namespace vrx {

namespace {

constexpr int kLimiterPar = kParallelMinHeavyCells;  // shorter cell lists run on one thread

// The limiter functions as functor types, so that the family loops inline them.
struct Minmod { float operator()(float r) const { return SLOPELIM_MINMOD(r); } };
struct VanLeer { float operator()(float r) const { return SLOPELIM_VAN_LEER(r); } };
struct VanAlbada { float operator()(float r) const { return SLOPELIM_VAN_ALBADA(r); } };
struct Muscl { float operator()(float r) const { return SLOPELIM_MUSCL(r); } };
struct Min1 { float operator()(float y) const { return SLOPELIM_MIN1(y); } };
struct Smooth { float operator()(float y) const { return SLOPELIM_SMOOTH(y); } };

template <class F>
void LIMITSLOPE(F psi, const Array1<float>& phi, Array1<float>& gx, Array1<float>& gy) {
  const GRID_SIZES& gs = grid_sizes;
  const GRID_ARRAYS& g = grid;
  if (gs.NCELLS_POLY > 0) return;  // polygons are not limited by this family
  const float* ax = der_lib.alimx.empty() ? nullptr : der_lib.alimx.data();
  const float* ay = der_lib.alimy.empty() ? nullptr : der_lib.alimy.data();
  auto limit = [&](int P, float pN, float pE, float pS, float pW) {
    const float dx = phi(P) - pW;
    if (std::fabs(dx) > 1.0e-10f) gx(P) = psi((pE - phi(P)) / dx * (ax ? ax[P - 1] : 1.0f)) * gx(P);
    const float dy = phi(P) - pS;
    if (std::fabs(dy) > 1.0e-10f) gy(P) = psi((pN - phi(P)) / dy * (ay ? ay[P - 1] : 1.0f)) * gy(P);
  };
  const int ns = gs.NCELLS_SIMPLE, nj = gs.NCELLS_JOINT;
  PARALLEL_REGION(ns > kLimiterPar, [&] {
#pragma omp for schedule(static)
    for (int m = 1; m <= ns; ++m) {
      const int P = g.CELL_SIMPLE_IDS(m);
      limit(P, phi(g.cell2cell(1, P)), phi(g.cell2cell(2, P)), phi(g.cell2cell(3, P)),
            phi(g.cell2cell(4, P)));
    }
  });
  PARALLEL_REGION(nj > kLimiterPar, [&] {
#pragma omp for schedule(static)
    for (int m = 1; m <= nj; ++m) {
      const int P = g.CELL_JOINT_IDS(m);
      // Each direction keeps the neighbour value farthest from the cell's.
      float b[5] = {phi(P), phi(P), phi(P), phi(P), phi(P)};
      for (int k = 1; k <= g.ncface(P); ++k) {
        const int dir = g.FACE_DIR(k, P);
        const float v = phi(g.cell2cell(k, P));
        if (std::fabs(v - phi(P)) > std::fabs(b[dir] - phi(P))) b[dir] = v;
      }
      limit(P, b[1], b[2], b[3], b[4]);
    }
  });
}

// Factor of the bound family for one face: `up` and `dn` are the allowed
// rise and fall (>= 0 and <= 0), delta the extrapolated change.
template <class F>
inline void bound_face(F psi, float delta, float up, float dn, float& lim) {
  if (delta > up) lim = std::min(lim, psi(up / delta));
  else if (delta < dn) lim = std::min(lim, psi(dn / delta));
}

// Barth-Jespersen: every extrapolation to a face stays within the minimum
// and maximum of the cell and its face neighbours.
template <class F>
void BJLIM(F psi, const Array1<float>& phi, Array1<float>& gx, Array1<float>& gy) {
  const GRID_SIZES& gs = grid_sizes;
  const GRID_ARRAYS& g = grid;
  auto face = [&](float delta, float mx, float mn, float p, float& lim) {
    if (delta > 1.0e-6f) lim = std::min(lim, psi((mx - p) / delta));
    else if (delta < -1.0e-6f) lim = std::min(lim, psi((mn - p) / delta));
  };
  if (gs.NCELLS_POLY == 0) {
    const int ns = gs.NCELLS_SIMPLE;
    PARALLEL_REGION(ns > kLimiterPar, [&] {
#pragma omp for schedule(static)
      for (int m = 1; m <= ns; ++m) {
        const int P = g.CELL_SIMPLE_IDS(m);
        const float p = phi(P);
        for (int axis = 0; axis < 2; ++axis) {
          const int k1 = axis == 0 ? 2 : 1, k2 = axis == 0 ? 4 : 3;
          const float a = phi(g.cell2cell(k1, P)), b = phi(g.cell2cell(k2, P));
          const float mx = std::max({p, a, b}), mn = std::min({p, a, b});
          Array1<float>& gr = axis == 0 ? gx : gy;
          const Array2<float>& r = axis == 0 ? g.rx : g.ry;
          float lim = 1.0f;
          face(gr(P) * r(k1, P), mx, mn, p, lim);
          face(gr(P) * r(k2, P), mx, mn, p, lim);
          gr(P) = lim * gr(P);
        }
      }
    });
  }
  auto full = [&](int P) {
    const float p = phi(P);
    float mx = p, mn = p;
    for (int k = 1; k <= g.ncface(P); ++k) {
      const float v = phi(g.cell2cell(k, P));
      mx = std::max(mx, v);
      mn = std::min(mn, v);
    }
    float lim = 1.0f;
    for (int k = 1; k <= g.ncface(P); ++k)
      face(gx(P) * g.rx(k, P) + gy(P) * g.ry(k, P), mx, mn, p, lim);
    gx(P) = lim * gx(P);
    gy(P) = lim * gy(P);
  };
  const int nj = gs.NCELLS_POLY == 0 ? gs.NCELLS_JOINT : 0;
  PARALLEL_REGION(nj > kLimiterPar, [&] {
#pragma omp for schedule(static)
    for (int m = 1; m <= nj; ++m) full(g.CELL_JOINT_IDS(m));
  });
  const int np = gs.NCELLS_POLY;
  PARALLEL_REGION(np >= kParallelMinHeavyCells, [&] {
#pragma omp for schedule(static)
    for (int P = 1; P <= np; ++P) full(P);
  });
}

// Face differences: the extrapolation to each face is bounded by the
// difference to the neighbour across it. `joint_threshold` selects the
// joint-cell tests of the scalar form (extrapolations beyond 1e-6 always
// tested, smaller ones skipped).
template <class F>
void LCDLIM(F psi, const Array1<float>& phi, Array1<float>& gx, Array1<float>& gy,
            bool joint_threshold) {
  const GRID_SIZES& gs = grid_sizes;
  const GRID_ARRAYS& g = grid;
  auto strict = [&](float delta, float dphi, float& lim) {
    bound_face(psi, delta, std::max(dphi, 0.0f), std::min(dphi, 0.0f), lim);
  };
  if (gs.NCELLS_POLY == 0) {
    const int ns = gs.NCELLS_SIMPLE;
    PARALLEL_REGION(ns > kLimiterPar, [&] {
#pragma omp for schedule(static)
      for (int m = 1; m <= ns; ++m) {
        const int P = g.CELL_SIMPLE_IDS(m);
        for (int axis = 0; axis < 2; ++axis) {
          const int k1 = axis == 0 ? 2 : 1, k2 = axis == 0 ? 4 : 3;
          Array1<float>& gr = axis == 0 ? gx : gy;
          const Array2<float>& r = axis == 0 ? g.rx : g.ry;
          float lim = 1.0f;
          strict(gr(P) * r(k1, P), phi(g.cell2cell(k1, P)) - phi(P), lim);
          strict(gr(P) * r(k2, P), phi(g.cell2cell(k2, P)) - phi(P), lim);
          gr(P) = lim * gr(P);
        }
      }
    });
  }
  auto full = [&](int P, bool threshold) {
    float lim = 1.0f;
    for (int k = 1; k <= g.ncface(P); ++k) {
      const float delta = gx(P) * g.rx(k, P) + gy(P) * g.ry(k, P);
      const float dphi = phi(g.cell2cell(k, P)) - phi(P);
      if (!threshold) strict(delta, dphi, lim);
      else if (delta > 1.0e-6f) lim = std::min(lim, psi(std::max(dphi, 0.0f) / delta));
      else if (delta < -1.0e-6f) lim = std::min(lim, psi(std::min(dphi, 0.0f) / delta));
    }
    gx(P) = lim * gx(P);
    gy(P) = lim * gy(P);
  };
  const int nj = gs.NCELLS_POLY == 0 ? gs.NCELLS_JOINT : 0;
  PARALLEL_REGION(nj > kLimiterPar, [&] {
#pragma omp for schedule(static)
    for (int m = 1; m <= nj; ++m) full(g.CELL_JOINT_IDS(m), joint_threshold);
  });
  const int np = gs.NCELLS_POLY;
  PARALLEL_REGION(np >= kParallelMinHeavyCells, [&] {
#pragma omp for schedule(static)
    for (int P = 1; P <= np; ++P) full(P, false);
  });
}

}  // namespace

void DER_GRAD_LIMIT(const Array1<float>& phi, int ilim, Array1<float>& gx, Array1<float>& gy) {
  switch (ilim) {
    case 1: LIMITSLOPE(Minmod{}, phi, gx, gy); break;
    case 2: LIMITSLOPE(VanLeer{}, phi, gx, gy); break;
    case 3: LIMITSLOPE(VanAlbada{}, phi, gx, gy); break;
    case 4: LIMITSLOPE(Muscl{}, phi, gx, gy); break;
    case 5: BJLIM(Min1{}, phi, gx, gy); break;
    case 6: BJLIM(Smooth{}, phi, gx, gy); break;
    case 7: LCDLIM(Min1{}, phi, gx, gy, true); break;
    case 8: LCDLIM(Smooth{}, phi, gx, gy, true); break;
    default: break;
  }
}

// The pair forms limit each field of the pair with its own quantities; the
// face-difference codes apply the pair form of that limiter (strict tests on
// every cell class), as the limiter setting promises.
void DER_GRADVEC_LIMIT(const Array1<float>& u, const Array1<float>& v, int ilim,
                       Array1<float>& dux, Array1<float>& duy, Array1<float>& dvx,
                       Array1<float>& dvy) {
  if (ilim >= 1 && ilim <= 6) {
    DER_GRAD_LIMIT(u, ilim, dux, duy);
    DER_GRAD_LIMIT(v, ilim, dvx, dvy);
  } else if (ilim == 7) {
    LCDLIM(Min1{}, u, dux, duy, false);
    LCDLIM(Min1{}, v, dvx, dvy, false);
  } else if (ilim == 8) {
    LCDLIM(Smooth{}, u, dux, duy, false);
    LCDLIM(Smooth{}, v, dvx, dvy, false);
  }
}

}  // namespace vrx
