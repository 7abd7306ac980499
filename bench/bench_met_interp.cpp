// Met forcing interpolation: the wind-grid search of 10^6 flow-cell centres
// in grid order on a curved 200 x 150 met grid (argument: the number of
// centres that lie outside the met grid and cost a widening scan, a
// nearest-node scan and a warning on the screen), the vector operator applying its
// coefficients to 10^6 cells, and the station interpolation (set-up of 50 and
// 500 stations; solve plus evaluation at 10^6 cells). Items are targets; run
// with OMP_NUM_THREADS=1 and 8 to compare the parallel operators.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

#include "base/diag.h"
#include "interp/interp_met.h"

namespace {

using namespace vrx;

constexpr int kNx = 200, kNy = 150, kCells = 1000;  // 1000 x 1000 flow cells

void curved(double a, double b, double& x, double& y) {
  x = 500000.0 + 2000.0 * a + 300.0 * std::sin(0.07 * b) + 5.0 * a * b;
  y = 4600000.0 + 2000.0 * b + 20.0 * a * std::cos(0.05 * a);
}

struct Met {
  int n = kCells * kCells;
  Array2<double> xg{kNx, kNy}, yg{kNx, kNy};
  Array1<double> xc, yc;
  Array2<int> ij;
  Array2<float> wgt;
  explicit Met(int outside) : xc(n), yc(n), ij(2, n, 0), wgt(4, n, 0.0f) {
    for (int j = 1; j <= kNy; ++j)
      for (int i = 1; i <= kNx; ++i) curved(i - 1.0, j - 1.0, xg(i, j), yg(i, j));
    for (int j = 1; j <= kCells; ++j)
      for (int i = 1; i <= kCells; ++i) {
        const int c = i + (j - 1) * kCells;
        curved(1.0 + 0.19 * (i - 0.5), 1.0 + 0.14 * (j - 0.5), xc(c), yc(c));
        if (outside > 0 && c % (n / outside) == 0) yc(c) -= 1.0e6;
      }
  }
};

void BM_INTERP_WINDGRID_SEARCH(benchmark::State& state) {
  diag_file_data.diag_file.clear();  // warnings to the screen only
  Met m(static_cast<int>(state.range(0)));
  for (auto _ : state)
    INTERP_WINDGRID_SEARCH(kNx, kNy, m.xg, m.yg, m.n, m.n, m.xc, m.yc, m.ij, m.wgt);
  state.SetItemsProcessed(state.iterations() * m.n);
}

void BM_INTERP_VEC_CURV2TEL(benchmark::State& state) {
  diag_file_data.diag_file.clear();
  Met m(0);
  INTERP_WINDGRID_SEARCH(kNx, kNy, m.xg, m.yg, m.n, m.n, m.xc, m.yc, m.ij, m.wgt);
  Array2<float> u(kNx, kNy), v(kNx, kNy);
  for (int j = 1; j <= kNy; ++j)
    for (int i = 1; i <= kNx; ++i) {
      u(i, j) = std::sin(0.1f * i);
      v(i, j) = std::cos(0.1f * j);
    }
  Array1<float> uo(m.n), vo(m.n);
  for (auto _ : state) {
    INTERP_VEC_CURV2TEL(kNx, kNy, m.n, m.n, m.ij, m.wgt, -999.0f, -100.0f, 100.0f, -999.0f, u, uo,
                        v, vo);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * m.n);
}

Array2<double> stations(int n) {
  std::mt19937 gen(1);
  std::uniform_real_distribution<double> ux(500000.0, 900000.0), uy(4600000.0, 4900000.0);
  Array2<double> x(2, n);
  for (int i = 1; i <= n; ++i) {
    x(1, i) = ux(gen);
    x(2, i) = uy(gen);
  }
  return x;
}

void BM_RBF_SETUP(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const Array2<double> x = stations(n);
  const float shape = 2.0f;
  for (auto _ : state) {
    RBF_TYPE rbf;
    RBF_ALLOC(rbf, 2, n);
    RBF_SETUP(rbf, x, "multiquadric", &shape);
    benchmark::DoNotOptimize(rbf.amat.data());
  }
}

void BM_RBF_SOLVE_INTERP(benchmark::State& state) {
  const int n = 50, m = kCells * kCells;
  const Array2<double> x = stations(n);
  const float shape = 2.0f;
  RBF_TYPE rbf;
  RBF_ALLOC(rbf, 2, n);
  RBF_SETUP(rbf, x, "multiquadric", &shape);
  Array1<float> v(n);
  for (int i = 1; i <= n; ++i) v(i) = 5.0f + std::sin(1.0f * i);
  Array2<double> y(2, m);
  for (int t = 1; t <= m; ++t) {
    y(1, t) = 500000.0 + 0.4 * ((t - 1) % kCells) * 1000.0;
    y(2, t) = 4600000.0 + 0.3 * ((t - 1) / kCells) * 1000.0;
  }
  Array1<float> f(m);
  for (auto _ : state) {
    RBF_SOLVE(rbf, v);
    RBF_INTERP(rbf, m, y, f);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * m);
}

}  // namespace

BENCHMARK(BM_INTERP_WINDGRID_SEARCH)
    ->Arg(0)
    ->Arg(20)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_INTERP_VEC_CURV2TEL)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RBF_SETUP)->Arg(50)->Arg(500)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RBF_SOLVE_INTERP)->Unit(benchmark::kMillisecond)->UseRealTime();
