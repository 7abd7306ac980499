// Hot loops of the spatial discretisation on a 1000 x 1000 Cartesian grid
// (first argument 0) and on a generated mesh of about 5e5 cells (argument 1,
// squares and pairs of triangles): gradient evaluation (method 1 on the grid,
// method 2 on the mesh; limiters 0 and 5), cell-to-face interpolation with
// gradients, the skewed face fluxes, the deferred corrections and the
// polygons' skewness corrections of the velocity pair, and a plain triad
// over arrays of the grid's size as the machine's reference bandwidth; the
// velocity pair's gradients from mesh stencils stored at either length.
// Items are cells; run with OMP_NUM_THREADS=1 and 8 to compare.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "discretisation/defcor.h"
#include "discretisation/discretisation.h"
#include "discretisation/face_flux.h"
#include "grid/grid.h"
#include "interp/interp.h"

namespace {

using namespace vrx;

void cartesian(int n) {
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
}

void mesh(int n) {
  GRID_DEFAULTS();
  INTERP_DEFAULTS();
  DER_DEFAULTS();
  const std::string path = "/tmp/vrx_bench_mesh.2dm";
  {
    std::ofstream s(path);
    s << "MESH2D\n";
    auto id = [&](int i, int j) { return 1 + i + (n + 1) * j; };
    for (int j = 0; j <= n; ++j)
      for (int i = 0; i <= n; ++i) {
        float x = 10.0f * i, y = 10.0f * j;
        if (i > 0 && i < n && j > 0 && j < n) {
          x += 1.5f * std::sin(1.7f * i + 2.3f * j);
          y += 1.5f * std::cos(2.9f * i + 0.7f * j);
        }
        s << "ND " << id(i, j) << " " << x << " " << y << " 1.0\n";
      }
    int e = 0;
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < n; ++i) {
        const int a = id(i, j), b = id(i + 1, j), c = id(i + 1, j + 1), d = id(i, j + 1);
        if ((i + j) % 2 == 0) {
          s << "E4Q " << ++e << " " << a << " " << b << " " << c << " " << d << " 1\n";
        } else {
          s << "E3T " << ++e << " " << a << " " << b << " " << c << " 1\n";
          s << "E3T " << ++e << " " << a << " " << c << " " << d << " 1\n";
        }
      }
  }
  grid_settings.grid_file = path;
  grid_settings.MESH_TYPE = MESH_2DM;
  GRID_2DM_READ();
  GEO_INIT();
  INTERP_INIT();
}

// Grid of the first argument: 0 Cartesian 1000 x 1000, 1 mesh of 504 600 cells.
// The grid in memory is rebuilt only when a benchmark asks for the other one.
bool grid_of(const benchmark::State& st) {
  static long current = -1;
  const long want = st.range(0);
  if (want != current) {
    if (want == 0) cartesian(1000);
    else mesh(580);
    current = want;
  }
  return want == 1;
}

Array1<float> wave(float a) {
  Array1<float> f(grid_sizes.NCELLS_D, 0.0f);
  for (int i = 1; i <= grid_sizes.NCELLS_D; ++i)
    f(i) = std::sin(a * grid.x(i)) * std::cos(0.7f * a * grid.y(i));
  return f;
}

void BM_DER_SETUP(benchmark::State& st) {
  const bool m = grid_of(st);
  Array1<int> wet(grid_sizes.NCELLS_D, 1);
  der_settings = DER_SETTINGS{};
  for (auto _ : st) DER_SETUP(wet, m);
  st.SetItemsProcessed(st.iterations() * grid_sizes.NCELLS);
}

void BM_DER_GRAD_EVAL(benchmark::State& st) {
  const bool m = grid_of(st);
  der_settings = DER_SETTINGS{};
  der_settings.SLOPE_LIMITER = static_cast<int>(st.range(1));
  DER_SETUP(Array1<int>(grid_sizes.NCELLS_D, 1), m);
  const Array1<float> phi = wave(0.01f);
  Array1<float> gx(grid_sizes.NCELLS_D, 0.0f), gy(grid_sizes.NCELLS_D, 0.0f);
  for (auto _ : st) DER_GRAD_EVAL(DER_OP_FLOW, der_settings.SLOPE_LIMITER, phi, gx, gy);
  st.SetItemsProcessed(st.iterations() * grid_sizes.NCELLS);
}

void BM_DER_GRADVEC_EVAL(benchmark::State& st) {
  const bool m = grid_of(st);
  der_settings = DER_SETTINGS{};
  der_settings.SLOPE_LIMITER = static_cast<int>(st.range(1));
  DER_SETUP(Array1<int>(grid_sizes.NCELLS_D, 1), m);
  const Array1<float> u = wave(0.01f), v = wave(0.02f);
  const std::size_t nd = grid_sizes.NCELLS_D;
  Array1<float> a(nd, 0.0f), b(nd, 0.0f), c(nd, 0.0f), d(nd, 0.0f);
  for (auto _ : st) DER_GRADVEC_EVAL(DER_OP_FLOW, der_settings.SLOPE_LIMITER, u, v, a, b, c, d);
  st.SetItemsProcessed(st.iterations() * grid_sizes.NCELLS);
}

// The velocity pair's gradients on the mesh (method 2) from the flow
// operator as set up (argument 0: Green-Gauss stencils stored at the
// length of a cell and its faces) and from the same stencils stored at the
// length of the extended neighbours (1), as the mesh operators were: the
// same sums, the difference in the lines read.
void BM_DER_GRADVEC_EVAL_STORAGE(benchmark::State& st) {
  grid_of(st);
  der_settings = DER_SETTINGS{};
  DER_SETUP(Array1<int>(grid_sizes.NCELLS_D, 1), true);
  DER_OP_TYPE wide;
  if (st.range(1) == 1) {
    wide.iwetdry = DER_OP_FLOW.iwetdry;
    wide.imethod = DER_OP_FLOW.imethod;
    wide.ncells = DER_OP_FLOW.ncells;
    wide.nsten = grid_sizes.NMAXFACES + grid_sizes.NMAXEXT + 1;
    DER_OP_INIT(wide);
    Array1<int> all(grid_sizes.NCELLS_D, 0);
    for (int i = 1; i <= grid_sizes.NCELLS_D; ++i) all(i) = i;
    DER_COEF_CBGG(wide, grid_sizes.NCELLS_D, grid_sizes.NCELLS, all);
    DER_COEF_RECON(wide, grid_sizes.NCELLS_D, grid_sizes.NCELLS, all);
  }
  const DER_OP_TYPE& op = st.range(1) == 1 ? wide : DER_OP_FLOW;
  const Array1<float> u = wave(0.01f), v = wave(0.02f);
  const std::size_t nd = grid_sizes.NCELLS_D;
  Array1<float> a(nd, 0.0f), b(nd, 0.0f), c(nd, 0.0f), d(nd, 0.0f);
  for (auto _ : st) DER_GRADVEC_EVAL(op, 0, u, v, a, b, c, d);
  st.counters["stencil_length"] = op.nsten;
  st.SetItemsProcessed(st.iterations() * grid_sizes.NCELLS);
}

void BM_INTERP_SCAL_CELL2FACE(benchmark::State& st) {
  grid_of(st);
  const Array1<float> phi = wave(0.01f);
  const std::size_t nd = grid_sizes.NCELLS_D;
  Array1<float> gx(nd, 0.1f), gy(nd, 0.1f);
  Array1<int> wet(nd, 1);
  Array2<float> phik(grid_sizes.NMAXFACES, nd, 0.0f);
  for (auto _ : st) INTERP_SCAL_CELL2FACE(phi, 1, phik, wet, true, &gx, &gy);
  st.SetItemsProcessed(st.iterations() * grid_sizes.NCELLS);
}

void BM_FLOW_IMP_FLUX_SKEW(benchmark::State& st) {
  const bool m = grid_of(st);
  der_settings = DER_SETTINGS{};
  DER_SETUP(Array1<int>(grid_sizes.NCELLS_D, 1), m);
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
  const bool m = grid_of(st);
  der_settings = DER_SETTINGS{};
  DER_SETUP(Array1<int>(grid_sizes.NCELLS_D, 1), m);
  const std::size_t nd = grid_sizes.NCELLS_D, nf = grid_sizes.NMAXFACES;
  Array1<int> wet(nd, 1);
  Array2<float> flux(nf, nd, 0.0f), acoef(nf, nd, 1.0f);
  for (int i = 1; i <= grid_sizes.NCELLS; ++i)
    for (int k = 1; k <= grid.ncface(i); ++k) flux(k, i) = grid.fnx(k, i) + 0.5f * grid.fny(k, i);
  const Array1<float> u = wave(0.01f), v = wave(0.02f);
  Array1<float> ux(nd, 0.1f), uy(nd, 0.1f), vx(nd, 0.1f), vy(nd, 0.1f);
  Array1<float> su(nd, 0.0f), sv(nd, 0.0f);
  const DEFCOR_FLOW fl{wet, flux, acoef};
  if (m) {
    for (auto _ : st) DEFCORGAMMAGRADVEC(fl, NVD_GAMMA, u, v, ux, uy, vx, vy, su, sv);
  } else {
    for (auto _ : st) DEFCORGAMMAVEC(fl, NVD_GAMMA, u, v, su, sv);
  }
  st.SetItemsProcessed(st.iterations() * grid_sizes.NCELLS);
}

// The polygons' skewness corrections of the velocity pair on the mesh; the
// second argument 1 dries the cells of the grid's left half (a floodplain
// out of the water).
void BM_DEFCORPARAGRADVEC(benchmark::State& st) {
  grid_of(st);
  const std::size_t nd = grid_sizes.NCELLS_D, nf = grid_sizes.NMAXFACES;
  Array1<int> wet(nd, 1);
  if (st.range(1) == 1) {
    float xmax = 0.0f;
    for (int i = 1; i <= grid_sizes.NCELLS; ++i) xmax = std::max(xmax, grid.x(i));
    for (int i = 1; i <= grid_sizes.NCELLS; ++i)
      if (grid.x(i) < 0.5f * xmax) wet(i) = 0;
  }
  Array2<float> flux(nf, nd, 0.0f), acoef(nf, nd, 1.0f);
  for (int i = 1; i <= grid_sizes.NCELLS; ++i)
    for (int k = 1; k <= grid.ncface(i); ++k) flux(k, i) = grid.fnx(k, i) + 0.5f * grid.fny(k, i);
  const Array1<float> ux = wave(0.01f), uy = wave(0.02f), vx = wave(0.03f), vy = wave(0.04f);
  Array1<float> su(nd, 0.0f), sv(nd, 0.0f);
  const DEFCOR_FLOW fl{wet, flux, acoef};
  DEFCORPARAGRADVEC(fl, ux, uy, vx, vy, su, sv);  // sizes and first touches the work arrays
  for (auto _ : st) DEFCORPARAGRADVEC(fl, ux, uy, vx, vy, su, sv);
  st.SetItemsProcessed(st.iterations() * grid_sizes.NCELLS);
}

// a = b + s c over arrays far larger than the caches: 12 bytes per item.
void BM_STREAM_TRIAD(benchmark::State& st) {
  const std::size_t n = 16000000;
  std::vector<float> a(n, 0.0f), b(n, 1.0f), c(n, 2.0f);
  for (auto _ : st) {
#pragma omp parallel for schedule(static)
    for (std::size_t i = 0; i < n; ++i) a[i] = b[i] + 0.5f * c[i];
    benchmark::DoNotOptimize(a.data());
  }
  st.SetItemsProcessed(st.iterations() * n);
  st.SetBytesProcessed(st.iterations() * n * 12);
}

}  // namespace

BENCHMARK(BM_STREAM_TRIAD)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DER_SETUP)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_DER_GRAD_EVAL)->ArgsProduct({{0, 1}, {0, 5}})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DER_GRADVEC_EVAL)->ArgsProduct({{0, 1}, {0, 5}})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DER_GRADVEC_EVAL_STORAGE)->ArgsProduct({{1}, {0, 1}})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_INTERP_SCAL_CELL2FACE)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FLOW_IMP_FLUX_SKEW)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DEFCORGAMMAVEC)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DEFCORPARAGRADVEC)->ArgsProduct({{1}, {0, 1}})->Unit(benchmark::kMillisecond)->UseRealTime();
