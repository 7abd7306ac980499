// Hot paths of the spectral wave solver:
//   BM_WaveDispersion/<current>        one dispersion call (ns), without and with a 1 m/s current
//   BM_WaveColumnSolve/<rows>/<nd>/<threads>
//                                      one column of rows x nd directions x 30 frequencies
//                                      (the frequencies side by side when the column's
//                                      work passes the threshold of wave_column_solve.cpp)
//   BM_GSR/<rows>/<threads>            time per sweep of the block Gauss-Seidel solver
//   BM_WaveWholeRun/<threads>          a whole solve of a 200 x 50 plane beach, 30 frequencies
//                                      by 35 directions (boundary, march, force)
//   bench_wave --benchmark_filter=BM_WaveWholeRun
#include <benchmark/benchmark.h>
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <vector>

#include "bench_threads.h"
#include "wave/wave_column.h"
#include "wave/wave_grid_data.h"
#include "wave/wave_solver.h"

namespace vrx::bench {
namespace {

// the routines run serially here, in the first work area
const WaveWork ww{};

// A plane beach (or a flat bed) with a broad spectrum of nf frequencies and
// nd direction bins over the half plane.
void make_beach(int ni, int nj, float dx, float dy, float h0, float slope, int nf, int nd) {
  WAVE_GRID_DEFAULTS();
  WAVE_GRID_DATA& w = wave;
  w.NI = ni;
  w.NJ = nj;
  WAVE_GRID_ALLOCATE(ni, nj);
  w.ni1 = ni + 1;
  w.nj1 = nj + 1;
  w.dx = dx;
  for (int i = 1; i <= static_cast<int>(w.dxl.size()); ++i) w.dxl(i) = dx;
  for (int j = 1; j <= static_cast<int>(w.dyl.size()); ++j) w.dyl(j) = dy;
  for (int i = 1; i <= ni; ++i)
    for (int j = 1; j <= nj; ++j) w.dtot(i, j) = h0 - (i - 1) * dx * slope;
  w.dmax = h0;
  w.dmax1 = h0;
  w.dmin1 = h0;
  for (int i = 1; i <= ni; ++i)
    for (int j = 1; j <= nj; ++j) {
      int t = (j == 1 || j == nj) ? 2 : 1;
      if (w.dtot(i, j) <= 0.0f) t = 0;
      else if (i > 1 && w.dtot(i - 1, j) <= 0.0f) t = (j == 1 || j == nj) ? 9 : 8;
      w.celltype(i, j) = t;
    }
  for (int i = 1; i <= ni + 1; ++i)
    for (int j = 1; j <= nj + 1; ++j) {
      const float d = h0 - (i - 1.5f) * dx * slope;
      w.dnode(i, j) = std::max(0.01f, d);
    }
  for (int i = 1; i <= ni; ++i) w.dcmin(i) = w.dtot(i, 1);
  for (int i = 1; i <= static_cast<int>(w.ivar2.size()); ++i) w.ivar2(i) = 1;
  w.nfw = nf;
  w.nd = nd;
  for (int f = 1; f <= nf; ++f) {
    w.freqw[f] = 0.05f + 0.01f * (f - 1);
    w.dfreq[f] = 0.01f;
  }
  w.ndw = nd;
  w.dth = w.pi / nd;
  for (int m = 1; m <= nd; ++m) {
    w.theta[m] = -w.pi2 + (m - 0.5f) * w.dth;
    w.costh[m] = std::cos(w.theta[m]);
    w.sinth[m] = std::sin(w.theta[m]);
  }
  const float fp = 0.1f, hs = 1.0f;
  float total = 0.0f;
  for (int f = 1; f <= nf; ++f)
    for (int m = 1; m <= nd; ++m) {
      const float fr = w.freqw[f];
      const float sf = std::pow(fr / fp, -5.0f) * std::exp(-1.25f * std::pow(fr / fp, -4.0f));
      const float c = std::cos(w.theta[m]);
      w.spectrum(f, m) = sf * c * c;
      total += w.spectrum(f, m);
    }
  const float e = (hs / 4) * (hs / 4);
  for (int f = 1; f <= nf; ++f)
    for (int m = 1; m <= nd; ++m) w.spectrum(f, m) *= e / total;
  w.ipkf = 6;
  w.hs_in = hs;
  w.TP = 1.0f / fp;
  w.TS = w.TP / 1.05f;
  w.wlen0s = 1.56f * w.TS * w.TS;
  w.akap = 1.0f;
  w.iwvbk = 2;
  w.irs = 1;
  for (int j = 1; j <= nj; ++j) {
    w.rowfac(j) = 1.0f;
    w.rowhs(j) = hs;
  }
}

void BM_WaveDispersion(benchmark::State& st) {
  const float u = st.range(0) ? 1.0f : 0.0f;
  float acc = 0.0f;
  int q = 0;
  for (auto _ : st) {
    const float h = 0.5f + (q & 63);
    const float th = -1.5f + 0.05f * (q & 31);
    float cp, cg, s, k;
    WAVE_DISPERSION(th, h, u, 0.2f * u, 0.7f, cp, cg, s, k);
    acc += k;
    ++q;
  }
  benchmark::DoNotOptimize(acc);
}
BENCHMARK(BM_WaveDispersion)->Arg(0)->Arg(1);

void BM_WaveColumnSolve(benchmark::State& st) {
  const int rows = static_cast<int>(st.range(0)), nd = static_cast<int>(st.range(1));
  vrx::bench::threads(st, static_cast<int>(st.range(2)));
  make_beach(10, rows, 20.0f, 20.0f, 10.0f, 0.0f, 30, nd);
  std::cout.setstate(std::ios::failbit);
  WAVE_BOUNDARY_SPECTRUM();
  int icap = 1;
  WAVE_COLUMN_SOLVE(1, icap);
  for (int j = 1; j <= rows; ++j) {
    wave.tp_fld(1, j) = wave.TP;
    wave.hs_fld(1, j) = 1.0f;
  }
  std::vector<float> start(wave.spec_col);
  for (auto _ : st) {
    st.PauseTiming();
    wave.spec_col = start;
    st.ResumeTiming();
    WAVE_COLUMN_SOLVE(2, icap);
  }
  std::cout.clear();
}
BENCHMARK(BM_WaveColumnSolve)
    ->ArgsProduct({{4, 8, 16, 50}, {7, 35}, {1, 2, 4, 8}})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

// A system whose sweeps contract slowly: every call runs the 1,000 sweeps
// of the coarse-grid limit, so the time per call over 1,000 is per sweep.
void BM_GSR(benchmark::State& st) {
  const int n = static_cast<int>(st.range(0));
  vrx::bench::threads(st, static_cast<int>(st.range(1)));
  const int nd = n == 1800 ? 36 : 50;
  const int cells = n / nd;
  make_beach(10, std::max(cells, 10), 20.0f, 20.0f, 10.0f, 0.0f, 5, nd);
  wave_solver_shape();
  wave.dx = 20.0f;
  for (int p = 1; p <= n; ++p) {
    const int c = (p - 1) / nd, m = (p - 1) % nd + 1;
    ww.wave_wcoef(1, p) = 1.0f;
    ww.wave_wcol(1, p) = p;
    ww.wave_wcoef(2, p) = c > 0 ? -0.4999f : 0.0f;
    ww.wave_wcol(2, p) = p - nd;
    ww.wave_wcoef(3, p) = c < cells - 1 ? -0.4999f : 0.0f;
    ww.wave_wcol(3, p) = p + nd;
    ww.wave_wcoef(4, p) = m > 1 ? -0.0001f : 0.0f;
    ww.wave_wcol(4, p) = m > 1 ? p - 1 : 0;
    ww.wave_wcoef(5, p) = m < nd ? -0.0001f : 0.0f;
    ww.wave_wcol(5, p) = m < nd ? p + 1 : 0;
    wave.wrhs[p] = 0.01f;
  }
  std::cout.setstate(std::ios::failbit);
  for (auto _ : st) {
    int ierr = 0;
    GSR(ww, 1, 1, cells, n, ierr);
  }
  std::cout.clear();
}
BENCHMARK(BM_GSR)
    ->Args({1800, 1})
    ->Args({1800, 8})
    ->Args({124950, 1})
    ->Args({124950, 8})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_WaveWholeRun(benchmark::State& st) {
  vrx::bench::threads(st, static_cast<int>(st.range(0)));
  std::cout.setstate(std::ios::failbit);
  for (auto _ : st) {
    st.PauseTiming();
    make_beach(200, 50, 2.5f, 20.0f, 10.0f, 1.0f / 50.0f, 30, 35);
    st.ResumeTiming();
    WAVE_BOUNDARY_SPECTRUM();
    int icap = 1;
    WAVE_SPECTRUM_SOLVE(icap);
    WAVE_RADSTRESS_FORCE();
  }
  std::cout.clear();
}
BENCHMARK(BM_WaveWholeRun)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace vrx::bench

