// Gradient evaluation with an operator, the reconstruction correction of
// method 2, and the single-cell derivatives and curvature.
#include <algorithm>

#include "discretisation/discretisation.h"
#include "grid/grid_data.h"

namespace vrx {

namespace {

inline float stencil_sum(int n, const int* ic, const float* w, const float* phi) {
  float s = 0.0f;
  for (int j = 0; j < n; ++j) s += w[j] * phi[ic[j] - 1];
  return s;
}

// Plain gradients of nf fields (1 or 2) at cells 1..NCELLS.
void plain(const DER_OP_TYPE& op, const float* f1, const float* f2, float* gx1, float* gy1,
           float* gx2, float* gy2) {
  const int nc = grid_sizes.NCELLS, ns = op.nsten;
  if (op.ncx.size() < static_cast<std::size_t>(nc)) {
    // An operator that was never built has no stencils: zero gradients.
    for (int i = 0; i < nc; ++i) {
      gx1[i] = gy1[i] = 0.0f;
      if (f2) gx2[i] = gy2[i] = 0.0f;
    }
    return;
  }
  const int* ncx = op.ncx.data();
  const int* ncy = op.ncy.data();
  const int* icx = op.icx.data();
  const int* icy = op.icy.data();
  const float* wcx = op.wcx.data();
  const float* wcy = op.wcy.data();
#pragma omp parallel for schedule(static) if (nc >= kParallelMinHeavyCells)
  for (int i = 0; i < nc; ++i) {
    const std::size_t o = static_cast<std::size_t>(i) * ns;
    float sx1 = 0, sy1 = 0, sx2 = 0, sy2 = 0;
    for (int j = 0; j < ncy[i]; ++j) {
      const int c = icy[o + j] - 1;
      sy1 += wcy[o + j] * f1[c];
      if (f2) sy2 += wcy[o + j] * f2[c];
    }
    for (int j = 0; j < ncx[i]; ++j) {
      const int c = icx[o + j] - 1;
      sx1 += wcx[o + j] * f1[c];
      if (f2) sx2 += wcx[o + j] * f2[c];
    }
    gx1[i] = sx1;
    gy1[i] = sy1;
    if (f2) {
      gx2[i] = sx2;
      gy2[i] = sy2;
    }
  }
}

// Saves the previous gradient of every cell: a reconstruction stencil may
// name any cell, so every value it reads must be a saved one.
void save(const Array1<float>& a, Array1<float>& copy) {
  const std::size_t n = std::min(a.size(), copy.size());
  const float* s = a.data();
  float* d = copy.data();
#pragma omp parallel for schedule(static) if (n >= kParallelMinVector)
  for (std::size_t i = 0; i < n; ++i) d[i] = s[i];
}

// Reconstruction correction of the pair (gx, gy) from the saved copies (cx, cy)
// at the cells `first..last` (or the joint cells when `joint` is set).
void recon(const DER_OP_TYPE& op, Array1<float>& gx, Array1<float>& gy, const Array1<float>& cx,
           const Array1<float>& cy, bool joint_only) {
  const GRID_SIZES& gs = grid_sizes;
  const bool direct = gs.NCELLS_POLY > 0;
  auto cell = [&](int c) {
    float sx = 0.0f, sy = 0.0f;
    for (int j = 1; j <= op.nry(c); ++j) {
      const int n = op.iry(j, c);
      sy += op.wryx(j, c) * cx(n);
      if (direct) sy += op.wryy(j, c) * cy(n);
    }
    for (int j = 1; j <= op.nrx(c); ++j) {
      const int n = op.irx(j, c);
      if (direct) sx += op.wrxx(j, c) * cx(n);
      sx += op.wrxy(j, c) * cy(n);
    }
    gx(c) += sx;
    gy(c) += sy;
  };
  if (joint_only) {
    const int nj = gs.NCELLS_JOINT;
#pragma omp parallel for schedule(static) if (nj > kParallelMinHeavyCells)
    for (int m = 1; m <= nj; ++m) cell(grid.CELL_JOINT_IDS(m));
  } else {
    // Cells without an offset across any face have empty stencils.
    const int nc = gs.NCELLS;
#pragma omp parallel for schedule(static) if (nc >= kParallelMinHeavyCells)
    for (int c = 1; c <= nc; ++c) cell(c);
  }
}

}  // namespace

void DER_GRAD_EVAL(const DER_OP_TYPE& op, int ilim, const Array1<float>& phi,
                   Array1<float>& dphidx, Array1<float>& dphidy) {
  DER_LIB& d = der_lib;
  const bool rc = op.imethod == DER_CBGGCR && !op.nrx.empty();
  if (rc) {
    DER_WORK_INIT();
    save(dphidx, d.copy1);
    save(dphidy, d.copy2);
  }
  plain(op, phi.data(), nullptr, dphidx.data(), dphidy.data(), nullptr, nullptr);
  if (rc) recon(op, dphidx, dphidy, d.copy1, d.copy2, false);
  DER_GRAD_LIMIT(phi, ilim, dphidx, dphidy);
}

void DER_GRADVEC_EVAL(const DER_OP_TYPE& op, int ilim, const Array1<float>& u,
                      const Array1<float>& v, Array1<float>& dux, Array1<float>& duy,
                      Array1<float>& dvx, Array1<float>& dvy) {
  DER_LIB& d = der_lib;
  const bool rc = op.imethod == DER_CBGGCR && !op.nrx.empty();
  if (rc) {
    DER_WORK_INIT();
    save(dux, d.copy1);
    save(duy, d.copy2);
    save(dvx, d.copy3);
    save(dvy, d.copy4);
  }
  plain(op, u.data(), v.data(), dux.data(), duy.data(), dvx.data(), dvy.data());
  if (rc) {
    recon(op, dux, duy, d.copy1, d.copy2, false);
    recon(op, dvx, dvy, d.copy3, d.copy4, false);
  }
  DER_GRADVEC_LIMIT(u, v, ilim, dux, duy, dvx, dvy);
}

// Each pass corrects with the previous pass's gradient; on telescoping grids
// and meshes ten passes bring a linear field's gradient to single precision.
void DER_GRAD_EVAL_SETTLED(const DER_OP_TYPE& op, const Array1<float>& phi,
                           Array1<float>& dphidx, Array1<float>& dphidy) {
  const int passes = op.imethod == DER_CBGGCR ? 10 : 1;
  for (int n = 0; n < passes; ++n) DER_GRAD_EVAL(op, 0, phi, dphidx, dphidy);
}

// On a mesh the same as DER_GRAD_EVAL; on other grids the joint cells only,
// without limiting (the only cells whose gradient the skew correction reads).
void DER_GRAD_EVAL_RECON(const DER_OP_TYPE& op, int ilim, const Array1<float>& phi,
                         Array1<float>& dphidx, Array1<float>& dphidy) {
  const GRID_SIZES& gs = grid_sizes;
  if (gs.NCELLS_POLY >= 1) {
    DER_GRAD_EVAL(op, ilim, phi, dphidx, dphidy);
    return;
  }
  DER_LIB& d = der_lib;
  const bool rc = op.imethod == DER_CBGGCR && !op.nrx.empty();
  if (rc) {
    DER_WORK_INIT();
    save(dphidx, d.copy1);
    save(dphidy, d.copy2);
  }
  for (int m = 1; m <= gs.NCELLS_JOINT; ++m) {
    const int c = grid.CELL_JOINT_IDS(m);
    float sx = 0.0f, sy = 0.0f;
    for (int j = 1; j <= op.ncx(c); ++j) sx += op.wcx(j, c) * phi(op.icx(j, c));
    for (int j = 1; j <= op.ncy(c); ++j) sy += op.wcy(j, c) * phi(op.icy(j, c));
    dphidx(c) = sx;
    dphidy(c) = sy;
  }
  if (rc) recon(op, dphidx, dphidy, d.copy1, d.copy2, true);
}

void DER_GRADVEC_EVAL_RECON(const DER_OP_TYPE& op, int ilim, const Array1<float>& u,
                            const Array1<float>& v, Array1<float>& dux, Array1<float>& duy,
                            Array1<float>& dvx, Array1<float>& dvy) {
  DER_GRADVEC_EVAL(op, ilim, u, v, dux, duy, dvx, dvy);
}

float DER_DX_CELL(const DER_OP_TYPE& op, int i, const Array1<float>& phi) {
  float s = 0.0f;
  for (int j = 1; j <= op.ncx(i); ++j) s += op.wcx(j, i) * phi(op.icx(j, i));
  return s;
}

float DER_DY_CELL(const DER_OP_TYPE& op, int i, const Array1<float>& phi) {
  float s = 0.0f;
  for (int j = 1; j <= op.ncy(i); ++j) s += op.wcy(j, i) * phi(op.icy(j, i));
  return s;
}

void DER_GRAD_CELL(const DER_OP_TYPE& op, int i, const Array1<float>& phi, float& gx,
                   float& gy) {
  gx = DER_DX_CELL(op, i, phi);
  gy = DER_DY_CELL(op, i, phi);
}

void DER_GRADPAIR_EVAL(const DER_OP_TYPE& op, int i, const Array1<float>& fx,
                       const Array1<float>& fy, float& fxx, float& fyy) {
  fxx = DER_DX_CELL(op, i, fx);
  fyy = DER_DY_CELL(op, i, fy);
}

void CURVXY(const DER_OP_TYPE& op, const Array1<float>& fx, const Array1<float>& fy,
            Array1<float>& fxx, Array1<float>& fyy) {
  const int nc = grid_sizes.NCELLS;
#pragma omp parallel for schedule(static) if (nc >= kParallelMinHeavyCells)
  for (int i = 1; i <= nc; ++i) {
    fxx(i) = DER_DX_CELL(op, i, fx);
    fyy(i) = DER_DY_CELL(op, i, fy);
  }
}

float DER_DN_FACE(int i, int k, const Array1<float>& phi, const Array1<float>& dphidx,
                  const Array1<float>& dphidy) {
  const GRID_ARRAYS& g = grid;
  const int n = g.cell2cell(k, i);
  float d = phi(n) - phi(i);
  if (n <= grid_sizes.NCELLS) {
    const int b = g.FACE_BACK(k, i);
    d = d - g.rpx(k, i) * dphidx(i) - g.rpy(k, i) * dphidy(i) + g.rpx(b, n) * dphidx(n) +
        g.rpy(b, n) * dphidy(n);
  }
  return d / g.dn(k, i);
}

}  // namespace vrx
