// Transfers between the cells and the nodes of a 2dm mesh, and the small
// geometric kernels the module offers beside them.
#include <algorithm>
#include <cmath>

#include "grid/grid_data.h"
#include "interp/interp.h"

namespace vrx {

namespace {
constexpr float kNoData = -999.0f;

// Divides the first nmax entries of node n's column by their sum; a node
// without a taking-part cell keeps weights 0.
void normalise_column(Array2<float>& w, int nmax, int n, float s) {
  if (s == 0.0f) return;
  for (int j = 1; j <= nmax; ++j) w(j, n) /= s;
}
}  // namespace

void INTERP_NODE_WEIGHTS(int nnodes, const Array1<int>& nncell, int nmax,
                         const Array2<int>& node2cell, int ncells, const Array1<float>& areap,
                         Array2<float>& w) {
  for (int n = 1; n <= nnodes; ++n) {
    float s = 0.0f;
    for (int j = 1; j <= nmax; ++j) w(j, n) = 0.0f;
    for (int j = 1; j <= nncell(n); ++j) {
      const int c = node2cell(j, n);
      if (c >= 1 && c <= ncells) {
        w(j, n) = 1.0f / areap(c);
        s += w(j, n);
      }
    }
    normalise_column(w, nmax, n, s);
  }
}

void INTERP_NODE_WEIGHTS_IDW(int nnodes, const Array1<int>& nncell, int nmax,
                             const Array2<int>& node2cell, const Array1<double>& xn,
                             const Array1<double>& yn, int ncells, const Array1<double>& xc,
                             const Array1<double>& yc, float p, Array2<float>& w) {
  for (int n = 1; n <= nnodes; ++n) {
    float s = 0.0f;
    for (int j = 1; j <= nmax; ++j) w(j, n) = 0.0f;
    for (int j = 1; j <= nncell(n); ++j) {
      const int c = node2cell(j, n);
      if (c < 1 || c > ncells) continue;
      // World positions: differences in 8 bytes, so projected coordinates keep
      // their metres.
      const float dx = static_cast<float>(xn(n) - xc(c)), dy = static_cast<float>(yn(n) - yc(c));
      w(j, n) = std::pow(std::sqrt(dx * dx + dy * dy), -p);
      s += w(j, n);
    }
    normalise_column(w, nmax, n, s);
  }
}

void INTERP_NODE_WEIGHTS_LSQ(int nnodes, const Array1<int>& nncell, int nmax,
                             const Array2<int>& node2cell, const Array1<double>& xn,
                             const Array1<double>& yn, int ncells, const Array1<double>& xc,
                             const Array1<double>& yc, Array2<float>& w) {
  for (int n = 1; n <= nnodes; ++n) {
    float rx = 0, ry = 0, ixx = 0, iyy = 0, ixy = 0;
    for (int j = 1; j <= nmax; ++j) w(j, n) = 0.0f;
    for (int j = 1; j <= nncell(n); ++j) {
      const int c = node2cell(j, n);
      if (c < 1 || c > ncells) continue;
      // World positions: differences in 8 bytes, so projected coordinates keep
      // their metres.
      const float dx = static_cast<float>(xn(n) - xc(c)), dy = static_cast<float>(yn(n) - yc(c));
      rx += dx; ry += dy; ixx += dx * dx; iyy += dy * dy; ixy += dx * dy;
    }
    const float d = ixx * iyy - ixy * ixy;
    const float lx = d != 0.0f ? ixy * (ry - rx) / d : 0.0f, ly = -lx;
    float s = 0.0f;
    for (int j = 1; j <= nncell(n); ++j) {
      const int c = node2cell(j, n);
      if (c < 1 || c > ncells) continue;
      w(j, n) = 1.0f + lx * static_cast<float>(xn(n) - xc(c)) + ly * static_cast<float>(yn(n) - yc(c));
      s += w(j, n);
    }
    normalise_column(w, nmax, n, s);
  }
}

void INTERP_CELL2NODE_SCAL(const Array1<float>& phi, Array1<float>& phin, int mode,
                           const Array1<int>& iwet) {
  const GRID_ARRAYS& g = grid;
  const Array2<float>& nw = interp_lib.NODE_WEIGHTS;
  const int ncells = grid_sizes.NCELLS;
  for (int n = 1; n <= grid_sizes.NNODES; ++n) {
    float s = 0.0f, t = 0.0f;
    bool fill = false;  // a no-data cell stays out of the mean
    for (int j = 1; j <= g.nncell(n); ++j) {
      const int c = g.node2cell(j, n);
      if (c > ncells) continue;
      if (phi(c) == kNoData) {
        fill = true;
        continue;
      }
      if (mode == 1) {
        s += nw(j, n) * phi(c);
        t += nw(j, n);
      } else if (iwet.empty() || iwet(c) == 1) {
        s += nw(j, n) * phi(c);
        t += nw(j, n);
      }
    }
    // The weights of a node sum to one: without a fill the plain sum is the
    // mean; with one the mean is taken over the cells that remain.
    if (mode == 1 && !fill) phin(n) = s;
    else phin(n) = t > 1.0e-5f ? s / t : kNoData;
  }
}

void INTERP_CELL2NODE_VEC(const Array1<float>& u, const Array1<float>& v, Array2<float>& uvn,
                          int mode, const Array1<int>& iwet) {
  const GRID_ARRAYS& g = grid;
  const Array2<float>& nw = interp_lib.NODE_WEIGHTS;
  const int ncells = grid_sizes.NCELLS;
  for (int n = 1; n <= grid_sizes.NNODES; ++n) {
    float su = 0.0f, sv = 0.0f, t = 0.0f;
    bool fill = false;  // a no-data cell stays out of the mean
    for (int j = 1; j <= g.nncell(n); ++j) {
      const int c = g.node2cell(j, n);
      if (c > ncells) continue;
      if (u(c) == kNoData && v(c) == kNoData) {
        fill = true;
        continue;
      }
      if (mode != 1 && !(iwet.empty() || iwet(c) == 1)) continue;
      su += nw(j, n) * u(c);
      sv += nw(j, n) * v(c);
      t += nw(j, n);
    }
    if (mode == 1 && !fill) {
      uvn(1, n) = su;
      uvn(2, n) = sv;
    } else {
      uvn(1, n) = t > 1.0e-5f ? su / t : kNoData;
      uvn(2, n) = t > 1.0e-5f ? sv / t : kNoData;
    }
  }
}

// A node written as no-data (-999) by the cell-to-node transfer stays out of
// the mean, so that a dataset the model wrote reads back without -999 mixed
// into wet cells' values.
void INTERP_NODE2CELL_SCAL(const Array1<float>& phin, Array1<float>& phi) {
  const GRID_ARRAYS& g = grid;
  for (int i = 1; i <= grid_sizes.NCELLS; ++i) {
    float s = 0.0f;
    int cnt = 0;
    for (int j = 1; j <= g.ncface(i); ++j) {
      const float v = phin(g.cell2node(j, i));
      if (v == kNoData) continue;
      s += v;
      ++cnt;
    }
    phi(i) = cnt > 0 ? s / static_cast<float>(cnt) : kNoData;
  }
}

void INTERP_NODE2CELL_VEC(const Array2<float>& uvn, Array1<float>& u, Array1<float>& v) {
  const GRID_ARRAYS& g = grid;
  for (int i = 1; i <= grid_sizes.NCELLS; ++i) {
    float su = 0.0f, sv = 0.0f;
    int cnt = 0;
    for (int j = 1; j <= g.ncface(i); ++j) {
      const int n = g.cell2node(j, i);
      if (uvn(1, n) == kNoData && uvn(2, n) == kNoData) continue;
      su += uvn(1, n);
      sv += uvn(2, n);
      ++cnt;
    }
    u(i) = cnt > 0 ? su / static_cast<float>(cnt) : kNoData;
    v(i) = cnt > 0 ? sv / static_cast<float>(cnt) : kNoData;
  }
}

void INTERP_NODE2FACE_SCAL(const Array1<float>& phin, Array2<float>& phik) {
  const GRID_ARRAYS& g = grid;
  for (int i = 1; i <= grid_sizes.NCELLS; ++i) {
    const int nf = g.ncface(i);
    for (int j = 1; j <= nf; ++j) {
      const int a = g.cell2node(j, i), b = g.cell2node(j == nf ? 1 : j + 1, i);
      phik(j, i) = 0.5f * (phin(a) + phin(b));
    }
  }
}

void INTERP_BILINEAR_COEF(const float x[4], const float y[4], float a[4], float b[4]) {
  a[0] = x[0]; a[1] = x[1] - x[0]; a[2] = x[3] - x[0]; a[3] = x[0] - x[1] + x[2] - x[3];
  b[0] = y[0]; b[1] = y[1] - y[0]; b[2] = y[3] - y[0]; b[3] = y[0] - y[1] + y[2] - y[3];
}

void INTERP_BILINEAR_WEIGHTS(const float a[4], const float b[4], float x, float y,
                             float wq[4]) {
  const float qa = a[3] * b[2] - a[2] * b[3];
  const float qb = a[3] * (b[0] - y) + b[3] * (x - a[0]) + a[1] * b[2] - a[2] * b[1];
  const float qc = a[1] * (b[0] - y) + b[1] * (x - a[0]);
  // A parallelogram has no quadratic term: the root is then -qc / qb.
  const float m = std::fabs(qa) > 1.0e-12f ? (std::sqrt(qb * qb - 4.0f * qa * qc) - qb) / (2.0f * qa)
                                           : (qb != 0.0f ? -qc / qb : -1.0f);
  const float l = (x - a[2] * m - a[0]) / (a[3] * m + a[1]);
  if (l >= 0.0f && l <= 1.0f && m >= 0.0f && m <= 1.0f) {
    wq[0] = (1 - l) * (1 - m); wq[1] = l * (1 - m); wq[2] = l * m; wq[3] = (1 - l) * m;
  } else {
    wq[0] = wq[1] = wq[2] = wq[3] = 0.0f;
  }
}

float INTERP_COSINE_TAPER(float t, float T) {
  return 0.5f * std::cos(3.14159265f * std::min(t, T) / T) + 0.5f;
}

}  // namespace vrx
