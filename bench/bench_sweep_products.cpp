// The GMRES solve with the product by the matrix formed in the backward
// sweep of its triangular solve (sweep = 1) or in a pass of its own
// (sweep = 0), the two run side by side in one process so that a loaded
// machine slows both alike. One SOLVE of a convection-diffusion system from
// phi = 0 per iteration, the factors kept from the first solve (as the flow
// model's solves use them again), on an n x n grid of five-point cells
// (grid 0) or of the same squares split into two triangles each (grid 1).
// Arguments: grid, n, sweep, thread count. Reported: phi_hash, the hash of
// the solution's bits (the same for sweep 0 and 1).
//
//   bench_sweep_products --benchmark_filter='/1/'
#include <benchmark/benchmark.h>

#include <bit>
#include <cmath>
#include <cstdint>

#include "bench_grid.h"
#include "bench_threads.h"
#include "grid/grid_data.h"
#include "solvers/solve.h"

namespace {

using namespace vrx;

// The n x n squares of make_grid split into a lower-right and an
// upper-left triangle; a ghost cell beyond each outer face.
void make_triangles(int nx, int ny) {
  const int n = 2 * nx * ny, nd = n + 2 * nx + 2 * ny;
  grid_sizes = GRID_SIZES{};
  grid = GRID_ARRAYS{};
  grid_sizes.NCELLS = grid_sizes.NCELLS_FULL = grid_sizes.NCELLS_POLY = n;
  grid_sizes.NCELLS_D = nd;
  grid_sizes.NMAXFACES = 3;
  grid.cell2cell.assign(3, nd, 0);
  grid.ncface.assign(nd, 0);
  auto lower = [&](int ix, int iy) { return 2 * (iy * nx + ix) + 1; };
  auto upper = [&](int ix, int iy) { return 2 * (iy * nx + ix) + 2; };
  int g = n;
  auto ghost = [&](int cell) {
    ++g;
    grid.ncface(g) = 1;
    grid.cell2cell(1, g) = cell;
    return g;
  };
  for (int iy = 0; iy < ny; ++iy)
    for (int ix = 0; ix < nx; ++ix) {
      const int l = lower(ix, iy), u = upper(ix, iy);
      grid.ncface(l) = grid.ncface(u) = 3;
      grid.cell2cell(1, l) = iy > 0 ? upper(ix, iy - 1) : ghost(l);
      grid.cell2cell(2, l) = ix < nx - 1 ? upper(ix + 1, iy) : ghost(l);
      grid.cell2cell(3, l) = u;
      grid.cell2cell(1, u) = iy < ny - 1 ? lower(ix, iy + 1) : ghost(u);
      grid.cell2cell(2, u) = ix > 0 ? lower(ix - 1, iy) : ghost(u);
      grid.cell2cell(3, u) = l;
    }
}

void BM_GmresSweepProduct(benchmark::State& st) {
  const int kind = static_cast<int>(st.range(0)), nx = static_cast<int>(st.range(1));
  const bool sweep = st.range(2) != 0;
  bench::threads(st, static_cast<int>(st.range(3)));
  if (kind == 0)
    bench::make_grid(nx, nx);
  else
    make_triangles(nx, nx);
  SOLVER_DEFAULTS();
  solver.SOLVER_TYPE = 4;
  SOLVER_FILL_ITERATIONS();
  SOLVER_INIT();
  if (!sweep) solver.product_lag = -1;
  const int n = grid_sizes.NCELLS, nd = grid_sizes.NCELLS_D, nmf = grid_sizes.NMAXFACES;
  Array2<float> acoef(nmf, nd, 0.0f);
  Array1<float> su0(nd, 0.0f), su(nd, 0.0f), sp(nd, 0.0f), res(nd, 0.0f), phi(nd, 0.0f);
  Array1<int> iwet(nd, 1);
  for (int i = 1; i <= n; ++i) {
    for (int k = 1; k <= nmf; ++k) acoef(k, i) = 0.5f + 0.75f * static_cast<float>((i + 3 * k) % 4 == 0);
    sp(i) = -0.01f;
    su0(i) = std::sin(0.01f * static_cast<float>(i % 997)) * std::cos(0.013f * static_cast<float>(i / 997));
  }
  auto solve = [&] {
    su = su0;
    for (int i = 1; i <= n; ++i) phi(i) = 0.0f;
    SOLVE(acoef, su, sp, res, phi, 2, iwet);
  };
  solve();  // the factors, kept for the timed solves
  for (auto _ : st) {
    solve();
    benchmark::DoNotOptimize(phi.data());
  }
  std::uint32_t h = 2166136261u;
  for (int i = 1; i <= n; ++i) {
    const std::uint32_t b = std::bit_cast<std::uint32_t>(phi(i));
    for (int k = 0; k < 4; ++k) h = (h ^ ((b >> (8 * k)) & 0xffu)) * 16777619u;
  }
  st.counters["phi_hash"] = static_cast<double>(h);
  st.counters["iterations"] = solver.iterations_done;
  st.SetItemsProcessed(static_cast<int64_t>(st.iterations()) * n);
}

}  // namespace

BENCHMARK(BM_GmresSweepProduct)
    ->ArgNames({"grid", "n", "sweep", "threads"})
    ->Args({0, 1000, 0, 1})
    ->Args({0, 1000, 1, 1})
    ->Args({1, 160, 0, 1})
    ->Args({1, 160, 1, 1})
    ->Args({0, 1000, 0, 1})
    ->Args({0, 1000, 1, 1})
    ->Args({1, 160, 0, 1})
    ->Args({1, 160, 1, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
