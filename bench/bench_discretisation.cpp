// Hot loops of the spatial discretisation on a Cartesian grid of n x n cells
// (argument n) and on a generated mesh: gradient evaluation (methods 1 and 2,
// limiters 0 and 5), cell-to-face interpolation with gradients, the skewed
// face fluxes and the deferred corrections of the velocity pair. Items are
// cells; run with OMP_NUM_THREADS=1 and 8 to compare.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>

#include "discretisation/defcor.h"
#include "discretisation/discretisation.h"
#include "discretisation/face_flux.h"
#include "grid/grid.h"
#include "interp/interp.h"

namespace {

using namespace vrx;

void cartesian(int n) {
  static int built = 0;
  if (built == n) return;
  GRID_DEFAULTS();
  INTERP_DEFAULTS();
  DER_DEFAULTS();
  grid_settings.NCELLS_X = grid_settings.NCELLS_Y = n;
  grid_sizes.NCELLS_FULL = n * n;
  grid.CART_TYPES.assign(n * n, 1);
  grid.CART_DEPTHS.assign(n * n, 2.0f);
  grid.CART_COORDS_I.assign(n, 0.0f);
  grid.CART_COORDS_J.assign(n, 0.0f);
  for (int i = 1; i <= n; ++i) grid.CART_COORDS_I(i) = grid.CART_COORDS_J(i) = 10.0f * i;
  GRID_CART_SETUP();
  GEO_INIT();
  INTERP_INIT();
  built = n;
}

Array1<float> wave(float a) {
  Array1<float> f(grid_sizes.NCELLS_D, 0.0f);
  for (int i = 1; i <= grid_sizes.NCELLS_D; ++i)
    f(i) = std::sin(a * grid.x(i)) * std::cos(0.7f * a * grid.y(i));
  return f;
}

void BM_DER_SETUP(benchmark::State& st) {
  cartesian(static_cast<int>(st.range(0)));
  Array1<int> wet(grid_sizes.NCELLS_D, 1);
  for (auto _ : st) DER_SETUP(wet, false);
  st.SetItemsProcessed(st.iterations() * grid_sizes.NCELLS);
}

void BM_DER_GRAD_EVAL(benchmark::State& st) {
  cartesian(static_cast<int>(st.range(0)));
  der_settings = DER_SETTINGS{};
  der_settings.method = 1;
  der_settings.SLOPE_LIMITER = static_cast<int>(st.range(1));
  DER_SETUP(Array1<int>(grid_sizes.NCELLS_D, 1), false);
  const Array1<float> phi = wave(0.01f);
  Array1<float> gx(grid_sizes.NCELLS_D, 0.0f), gy(grid_sizes.NCELLS_D, 0.0f);
  for (auto _ : st) DER_GRAD_EVAL(DER_OP_FLOW, der_settings.SLOPE_LIMITER, phi, gx, gy);
  st.SetItemsProcessed(st.iterations() * grid_sizes.NCELLS);
}

void BM_DER_GRADVEC_EVAL(benchmark::State& st) {
  cartesian(static_cast<int>(st.range(0)));
  der_settings = DER_SETTINGS{};
  der_settings.method = 1;
  der_settings.SLOPE_LIMITER = static_cast<int>(st.range(1));
  DER_SETUP(Array1<int>(grid_sizes.NCELLS_D, 1), false);
  const Array1<float> u = wave(0.01f), v = wave(0.02f);
  const std::size_t nd = grid_sizes.NCELLS_D;
  Array1<float> a(nd, 0.0f), b(nd, 0.0f), c(nd, 0.0f), d(nd, 0.0f);
  for (auto _ : st) DER_GRADVEC_EVAL(DER_OP_FLOW, der_settings.SLOPE_LIMITER, u, v, a, b, c, d);
  st.SetItemsProcessed(st.iterations() * grid_sizes.NCELLS);
}

void BM_INTERP_SCAL_CELL2FACE(benchmark::State& st) {
  cartesian(static_cast<int>(st.range(0)));
  const Array1<float> phi = wave(0.01f);
  const std::size_t nd = grid_sizes.NCELLS_D;
  Array1<float> gx(nd, 0.1f), gy(nd, 0.1f);
  Array1<int> wet(nd, 1);
  Array2<float> phik(grid_sizes.NMAXFACES, nd, 0.0f);
  for (auto _ : st) INTERP_SCAL_CELL2FACE(phi, 1, phik, wet, true, &gx, &gy);
  st.SetItemsProcessed(st.iterations() * grid_sizes.NCELLS);
}

void BM_FLOW_IMP_FLUX_SKEW(benchmark::State& st) {
  cartesian(static_cast<int>(st.range(0)));
  DER_SETUP(Array1<int>(grid_sizes.NCELLS_D, 1), true);
  const std::size_t nd = grid_sizes.NCELLS_D, nf = grid_sizes.NMAXFACES;
  Array1<int> wet(nd, 1);
  Array1<float> p = wave(0.01f), h(nd, 2.0f), u = wave(0.02f), v = wave(0.03f), z(nd, 0.0f);
  Array1<float> dc(nd, 0.1f), g1(nd), g2(nd), g3(nd), g4(nd), g5(nd), g6(nd);
  Array2<float> hk(nf, nd, 2.0f), flux(nf, nd, 0.0f);
  FACE_FLUX_FIELDS f{wet, p, h, u, v, z, z, z, z, z, z, dc, u, v, hk, g1, g2, g3, g4, g5, g6, flux};
  for (auto _ : st) FLOW_IMP_FLUX_SKEW(f);
  st.SetItemsProcessed(st.iterations() * grid_sizes.NCELLS);
}

void BM_DEFCORGAMMAVEC(benchmark::State& st) {
  cartesian(static_cast<int>(st.range(0)));
  DER_SETUP(Array1<int>(grid_sizes.NCELLS_D, 1), false);
  const std::size_t nd = grid_sizes.NCELLS_D, nf = grid_sizes.NMAXFACES;
  Array1<int> wet(nd, 1);
  Array2<float> flux(nf, nd, 0.0f), acoef(nf, nd, 1.0f);
  for (int i = 1; i <= grid_sizes.NCELLS; ++i)
    for (int k = 1; k <= 4; ++k) flux(k, i) = grid.fnx(k, i) + 0.5f * grid.fny(k, i);
  const Array1<float> u = wave(0.01f), v = wave(0.02f);
  Array1<float> su(nd, 0.0f), sv(nd, 0.0f);
  const DEFCOR_FLOW fl{wet, flux, acoef};
  for (auto _ : st) DEFCORGAMMAVEC(fl, NVD_GAMMA, u, v, su, sv);
  st.SetItemsProcessed(st.iterations() * grid_sizes.NCELLS);
}

}  // namespace

BENCHMARK(BM_DER_SETUP)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_DER_GRAD_EVAL)->Args({1000, 0})->Args({1000, 5})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DER_GRADVEC_EVAL)->Args({1000, 0})->Args({1000, 5})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_INTERP_SCAL_CELL2FACE)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FLOW_IMP_FLUX_SKEW)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DEFCORGAMMAVEC)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
