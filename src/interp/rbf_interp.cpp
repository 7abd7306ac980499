// Radial-basis-function interpolation of scattered points (the met stations)
// with a linear polynomial term.
//
// The interpolant is
//   f(y) = w0 + sum_k wk (y_k - xcen_k) + sum_i wi phi(|y - x_i|, c),
// whose weights solve [Phi - smooth I, P; P^T, 0] w = [values; 0], with
// P(i, :) = (1, x_i - xcen). The last ndim + 1 equations make the point
// weights sum to zero and carry no first moment, so a linear field is
// reproduced by the polynomial alone. The matrix depends only on the points
// and the kernel: it is factored once and each set of values costs one
// substitution.
#include <cmath>
#include <cstddef>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "base/diag.h"
#include "base/files.h"
#include "base/numerics.h"
#include "base/text_format.h"
#include "interp/interp_met.h"

namespace vrx {

namespace {

enum class Kernel {
  Linear,
  Cubic,
  ThinPlate,
  ThinPlateSpline,
  Multiquadric,
  InvQuadratic,
  InvMultiquadric,
  Gaussian
};

Kernel kernel_of(std::string_view name) {
  const std::string_view n = rtrim(name);
  if (n == "cubic") return Kernel::Cubic;
  if (n == "thinplate") return Kernel::ThinPlate;
  if (n == "thinplatespline") return Kernel::ThinPlateSpline;
  if (n == "multiquadric") return Kernel::Multiquadric;
  if (n == "invquadratic") return Kernel::InvQuadratic;
  if (n == "invmultiquadric") return Kernel::InvMultiquadric;
  if (n == "gaussian") return Kernel::Gaussian;
  return Kernel::Linear;
}

bool uses_shape(Kernel k) {
  return k == Kernel::Multiquadric || k == Kernel::InvQuadratic ||
         k == Kernel::InvMultiquadric || k == Kernel::Gaussian;
}

// Calls fn with the kernel as an inlinable function object.
template <class Fn>
void with_kernel(Kernel k, Fn&& fn) {
  switch (k) {
    case Kernel::Linear: fn([](float r, float) { return r; }); break;
    case Kernel::Cubic: fn([](float r, float) { return r * r * r; }); break;
    case Kernel::ThinPlate: fn([](float r, float) { return r * r * std::log1p(r); }); break;
    case Kernel::ThinPlateSpline:
      fn([](float r, float) { return r > 0.0f ? r * r * std::log(r) : 0.0f; });
      break;
    case Kernel::Multiquadric:
      fn([](float r, float c) { return std::sqrt((r / c) * (r / c) + 1.0f); });
      break;
    case Kernel::InvQuadratic:
      fn([](float r, float c) { return 1.0f / ((r / c) * (r / c) + 1.0f); });
      break;
    case Kernel::InvMultiquadric:
      fn([](float r, float c) { return 1.0f / std::sqrt((r / c) * (r / c) + 1.0f); });
      break;
    case Kernel::Gaussian:
      fn([](float r, float c) { return std::exp(-0.5f * (r / c) * (r / c)); });
      break;
  }
}

// A station set that cannot carry the interpolant stops the run.
[[noreturn]] void station_fatal(int ndata, const std::string& reason) {
  DIAG_ERROR("Singular station interpolation system", "  Stations: " + free_int(ndata), reason);
}

// Stops when the points cannot determine the interpolant: fewer than the
// linear term needs, two at one position, or all in a line (plane). The
// coordinates are centred already (double, from the caller's x).
void check_points(const RBF_TYPE& rbf, const Array2<double>& xc, double extent) {
  const int nd = rbf.ndim, n = rbf.ndata;
  if (n < nd + 1)
    station_fatal(n, "  At least " + free_int(nd + 1) + " stations are needed for the linear term");
  const double tol = 1.0e-6 * extent;
  for (int i = 2; i <= n; ++i)
    for (int j = 1; j < i; ++j) {
      double r2 = 0.0;
      for (int k = 1; k <= nd; ++k) r2 += (xc(k, i) - xc(k, j)) * (xc(k, i) - xc(k, j));
      if (std::sqrt(r2) <= tol)
        station_fatal(n, "  Stations " + free_int(j) + " and " + free_int(i) +
                             " are at the same position");
    }
  // Gram-Schmidt on the centred coordinate columns: a column with nothing
  // left beyond the earlier ones means the stations span fewer dimensions.
  std::vector<std::vector<double>> q;
  for (int k = 1; k <= nd; ++k) {
    std::vector<double> v(static_cast<std::size_t>(n));
    double norm0 = 0.0;
    for (int i = 1; i <= n; ++i) {
      v[i - 1] = xc(k, i);
      norm0 += v[i - 1] * v[i - 1];
    }
    for (const auto& e : q) {
      double d = 0.0;
      for (int i = 0; i < n; ++i) d += e[i] * v[i];
      for (int i = 0; i < n; ++i) v[i] -= d * e[i];
    }
    double norm = 0.0;
    for (double a : v) norm += a * a;
    if (!(norm > 1.0e-12 * norm0) || norm0 == 0.0)
      station_fatal(n, nd == 2 ? std::string("  The stations lie on one straight line")
                               : std::string("  The stations lie in fewer than ") +
                                     free_int(nd) + " dimensions");
    norm = std::sqrt(norm);
    for (double& a : v) a /= norm;
    q.push_back(std::move(v));
  }
}

template <class Phi>
void assemble(RBF_TYPE& rbf, Phi phi) {
  const int nd = rbf.ndim, n = rbf.ndata, no = rbf.norder;
  const float c = rbf.shape;
  // Row i writes the pairs (i, j), j <= i, on both sides of the diagonal:
  // no two rows touch the same entry.
#pragma omp parallel for schedule(static) if (n > 500)
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= i; ++j) {
      float r2 = 0.0f;
      for (int k = 1; k <= nd; ++k) {
        const float d = rbf.xpts(k, i) - rbf.xpts(k, j);
        r2 += d * d;
      }
      const float v = phi(std::sqrt(r2), c);
      rbf.amat(i, j) = v;
      rbf.amat(j, i) = v;
    }
    rbf.amat(i, i) -= rbf.smooth;
    rbf.amat(i, n + 1) = 1.0f;
    rbf.amat(n + 1, i) = 1.0f;
    for (int k = 1; k <= nd; ++k) {
      rbf.amat(i, n + 1 + k) = rbf.xpts(k, i);
      rbf.amat(n + 1 + k, i) = rbf.xpts(k, i);
    }
  }
  for (int j = n + 1; j <= no; ++j)
    for (int i = n + 1; i <= no; ++i) rbf.amat(i, j) = 0.0f;
}

template <class Phi>
void evaluate(const RBF_TYPE& rbf, Phi phi, int m, const Array2<double>& y, Array1<float>& f) {
  const int nd = rbf.ndim, n = rbf.ndata;
  const float c = rbf.shape;
#pragma omp parallel for schedule(static) if (m > 500)
  for (int t = 1; t <= m; ++t) {
    float yt[8];  // centred target position (ndim is 2 for the stations)
    float s = rbf.wts(n + 1);
    for (int k = 1; k <= nd; ++k) {
      yt[k - 1] = static_cast<float>(y(k, t) - rbf.xcen(k));
      s += rbf.wts(n + 1 + k) * yt[k - 1];
    }
    for (int i = 1; i <= n; ++i) {
      float r2 = 0.0f;
      for (int k = 1; k <= nd; ++k) {
        const float d = yt[k - 1] - rbf.xpts(k, i);
        r2 += d * d;
      }
      s += rbf.wts(i) * phi(std::sqrt(r2), c);
    }
    f(t) = s;
  }
}

constexpr int kMaxDim = 8;

// Positions (ndim, >= m) and values (>= m) for m entries, or a fatal error
// naming the routine.
void check_extent(std::string_view routine, const RBF_TYPE& rbf, const Array2<double>& pos,
                  std::size_t values, int m) {
  const auto n = static_cast<std::size_t>(m < 0 ? 0 : m);
  if (pos.n1() != static_cast<std::size_t>(rbf.ndim) || pos.n2() < n || values < n)
    DIAG_ERROR(std::string(routine) + ": arrays do not match the interpolant",
               "  Dimensions: " + free_int(rbf.ndim) + ", points: " + free_int(m));
}

}  // namespace

RbfKernel rbf_kernel(std::string_view name) {
  RbfKernel out;
  with_kernel(kernel_of(name), [&](auto phi) { out = phi; });
  return out;
}

void RBF_ALLOC(RBF_TYPE& rbf, int ndim, int ndata) {
  if (ndim < 1 || ndim > kMaxDim)
    DIAG_ERROR("Radial-basis-function interpolation supports 1 to " + free_int(kMaxDim) +
                   " dimensions",
               "  Dimensions: " + free_int(ndim));
  rbf.ndim = ndim;
  rbf.ndata = ndata < 0 ? 0 : ndata;
  rbf.norder = rbf.ndata + ndim + 1;
  const auto nd = static_cast<std::size_t>(ndim), n = static_cast<std::size_t>(rbf.ndata);
  const auto no = static_cast<std::size_t>(rbf.norder);
  rbf.xpts.assign(nd, n);
  rbf.amat.assign(no, no);
  rbf.wts.assign(no);
  rbf.ipiv.assign(no);
  rbf.xcen.assign(nd, 0.0);
  rbf.kernel = "multiquadric";
  rbf.shape = -999.0f;
  rbf.smooth = 0.0f;
}

void RBF_SETUP(RBF_TYPE& rbf, const Array2<double>& x, std::string_view kernel, const float* shape,
               const float* smooth) {
  if (!kernel.empty()) {
    rbf.kernel = std::string(rtrim(kernel));
    STR_LOWER(rbf.kernel);
  }
  if (shape != nullptr) rbf.shape = *shape;
  if (smooth != nullptr) rbf.smooth = *smooth;
  const int nd = rbf.ndim, n = rbf.ndata;
  check_extent("RBF_SETUP", rbf, x, rbf.xpts.n2(), n);

  // Centre the points on their mean (in 8 bytes) and measure their extent.
  Array2<double> xc(static_cast<std::size_t>(nd), static_cast<std::size_t>(n));
  double extent = 0.0;
  for (int k = 1; k <= nd; ++k) {
    double mean = 0.0, lo = 0.0, hi = 0.0;
    for (int i = 1; i <= n; ++i) {
      mean += x(k, i);
      lo = i == 1 ? x(k, i) : std::fmin(lo, x(k, i));
      hi = i == 1 ? x(k, i) : std::fmax(hi, x(k, i));
    }
    mean = n > 0 ? mean / n : 0.0;
    rbf.xcen(k) = mean;
    extent = std::fmax(extent, hi - lo);
    for (int i = 1; i <= n; ++i) xc(k, i) = x(k, i) - mean;
  }
  check_points(rbf, xc, extent);

  const Kernel kind = kernel_of(rbf.kernel);
  if (uses_shape(kind)) {
    // Default shape: the mean spacing of the points, L n^(-1/ndim).
    if (!(rbf.shape >= 1.0e-5f))
      rbf.shape = static_cast<float>(extent * std::pow(static_cast<double>(n), -1.0 / nd));
  } else {
    rbf.shape = 0.0f;
  }
  for (int i = 1; i <= n; ++i)
    for (int k = 1; k <= nd; ++k) rbf.xpts(k, i) = static_cast<float>(xc(k, i));

  with_kernel(kind, [&](auto phi) { assemble(rbf, phi); });

  int status = 0;
  LU_DECOMPOSE(rbf.norder, std::span<float>(rbf.amat.data(), rbf.amat.n1() * rbf.amat.n2()),
               std::span<int>(rbf.ipiv.vec()), status);
  if (status != 0) station_fatal(n, "  The interpolation matrix has a zero row");
  // The factorisation replaces a vanishing pivot by 1e-8 and goes on; the
  // weights it would give mean nothing.
  for (int j = 1; j <= rbf.norder; ++j)
    if (std::fabs(rbf.amat(j, j)) <= 1.0e-8f)
      station_fatal(n, "  The interpolation matrix is singular (kernel \"" + rbf.kernel + "\")");
}

void RBF_SOLVE(RBF_TYPE& rbf, const Array1<float>& values) {
  if (values.size() < static_cast<std::size_t>(rbf.ndata))
    DIAG_ERROR("RBF_SOLVE: fewer values than points",
               "  Points: " + free_int(rbf.ndata) +
                   ", values: " + free_int(static_cast<long long>(values.size())));
  for (int i = 1; i <= rbf.ndata; ++i) rbf.wts(i) = values(i);
  for (int i = rbf.ndata + 1; i <= rbf.norder; ++i) rbf.wts(i) = 0.0f;
  LU_SUBSTITUTE(rbf.norder,
                std::span<const float>(rbf.amat.data(), rbf.amat.n1() * rbf.amat.n2()),
                std::span<const int>(rbf.ipiv.vec()), std::span<float>(rbf.wts.vec()));
}

void RBF_INTERP(const RBF_TYPE& rbf, int m, const Array2<double>& y, Array1<float>& f) {
  check_extent("RBF_INTERP", rbf, y, f.size(), m);
  with_kernel(kernel_of(rbf.kernel), [&](auto phi) { evaluate(rbf, phi, m, y, f); });
}

void RBF_INTERP_FUN(const RBF_TYPE& rbf, const RbfKernel& phi, int m, const Array2<double>& y,
                    Array1<float>& f) {
  check_extent("RBF_INTERP_FUN", rbf, y, f.size(), m);
  evaluate(rbf, [&phi](float r, float c) { return phi(r, c); }, m, y, f);
}

void RBF_FREE(RBF_TYPE& rbf) {
  rbf.xpts.clear();
  rbf.wts.clear();
  rbf.amat.clear();
  rbf.ipiv.clear();
  rbf.xcen.clear();
  rbf.shape = 0.0f;
  rbf.smooth = 0.0f;
  rbf.ndim = 0;
  rbf.ndata = 0;
  rbf.norder = 0;
}

}  // namespace vrx
