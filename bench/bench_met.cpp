// The met forcing of one flow step on a 1000 x 1000 basin (10^6 cells of
// 10 m): WINDPRESFIELD_EVAL of a single file of wind and pressure on a
// 300 x 300 met grid without a new record (blend, stress, pressure and its
// gradient, default smoothing) and with one (interpolation of the record to
// the cells, rotation, then the same), METSTA_EVAL of 20 stations, and
// WIND_LAGRANGIAN_UPDATE; then the single-file reader in MB/s. Second
// argument: the thread count. Items are cells (ns per cell = 1e9 / rate).
#include <benchmark/benchmark.h>
#include <omp.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "bench_threads.h"
#include "base/cards.h"
#include "base/diag.h"
#include "bench_basin.h"
#include "discretisation/discretisation.h"
#include "flow/flow.h"
#include "met/met.h"

namespace {

using namespace vrx;

constexpr int kN = 1000, kMet = 300;
const std::string kFile = "/tmp/bench_met_single.txt";

int records_written = 0;

// A single file of `records` records on the kMet x kMet grid.
void write_single(int records) {
  if (records_written >= records) return;
  std::FILE* f = std::fopen(kFile.c_str(), "w");
  for (int k = 0; k < records; ++k)
    for (int i = 0; i < kMet; ++i)
      for (int j = 0; j < kMet; ++j)
        std::fprintf(f, "%.3f %.3f %.1f\n", 8.0 + 0.01 * j + k, 3.0 - 0.01 * i, 100000.0 + 2.0 * j + k);
  std::fclose(f);
  records_written = records;
}

bool set_up = false;

void basin() {
  if (set_up) return;
  set_up = true;
  bench::basin_setup(kN, "met", [](int, int) { return 5.0f; }, 300.0f, 1000.0f);
  DER_SETUP(flow.iwet, flow_settings.SKEWNESS_CORRECTION);
  FLOW_WETDRY(0);
  DER_REFRESH(flow.iwet);
  flow.us.assign(static_cast<std::size_t>(grid_sizes.NCELLS_D), 0.0f);
  flow.vs.assign(static_cast<std::size_t>(grid_sizes.NCELLS_D), 0.0f);
}

// The field forcing with records every hour, the cache in /tmp.
void fields(int records) {
  basin();
  write_single(records);
  WIND_DEFAULTS();
  control_set_text("", "/tmp/bench_met.vxcards");
  WIND_FORCING& w = wind_forcing;
  w.WIND_FIELD_ON = w.PRES_FIELD_ON = true;
  w.MET_FILE_TYPE = 6;
  w.WIND_FILE_NAME = kFile;
  w.WIND_GRID_NX = w.WIND_GRID_NY = kMet;
  // 40 m spacing over the basin's 10 km, from y = 10.02 km down.
  w.WIND_GRID_PARAM = {10020.0f, -20.0f, 34.0f, 34.0f};
  w.WIND_TIME_INCREMENT = 1.0f;
  const std::size_t nd = static_cast<std::size_t>(grid_sizes.NCELLS_D);
  w.uwind.assign(nd, 0.0f);
  w.vwind.assign(nd, 0.0f);
  w.tauwindx.assign(nd, 0.0f);
  w.tauwindy.assign(nd, 0.0f);
  flow_clock.TIME_SEC8 = 0.0;
  flow_clock.RAMP_FACTOR = 1.0f;
  WINDPRESFIELD_INIT();
}

void BM_WINDPRESFIELD_EVAL(benchmark::State& st) {
  const bool new_record = st.range(0) != 0;
  vrx::bench::threads(st, static_cast<int>(st.range(1)));
  fields(new_record ? 24 : 2);
  double t = 0.5 * 3600.0;
  for (auto _ : st) {
    if (new_record) t += 3600.0;  // every call passes one record
    flow_clock.TIME_SEC8 = t;
    WINDPRESFIELD_EVAL();
  }
  st.SetItemsProcessed(static_cast<int64_t>(st.iterations()) * grid_sizes.NCELLS);
}

void stations() {
  basin();
  WIND_DEFAULTS();
  control_set_text("", "/tmp/bench_met.vxcards");
  {
    std::ofstream s("/tmp/bench_met_s.xys"), d("/tmp/bench_met_d.xys");
    s << "XYS 1 3 s\n0 10\n10 12\n20 8\n";
    d << "XYS 1 3 d\n0 270\n10 250\n20 290\n";
  }
  met_stations.resize(20);
  for (int k = 0; k < 20; ++k) {
    MET_STATION_TYPE& s = met_stations[static_cast<std::size_t>(k)];
    s.stafile = "/tmp/bench_met_s.xys";
    s.stapath = "/tmp/bench_met_d.xys";
    s.xsta = 500.0 * (k % 5) + 100.0;
    s.ysta = 2000.0 * (k / 5) + 300.0;
  }
  WIND_FORCING& w = wind_forcing;
  w.METSTA_WIND_ON = true;
  const std::size_t nd = static_cast<std::size_t>(grid_sizes.NCELLS_D);
  for (Array1<float>* a : {&w.uwind, &w.vwind, &w.tauwindx, &w.tauwindy}) a->assign(nd, 0.0f);
  METSTA_INIT();
}

void BM_METSTA_EVAL(benchmark::State& st) {
  vrx::bench::threads(st, static_cast<int>(st.range(0)));
  stations();
  flow_clock.TIME_HOURS = 5.0f;
  flow_clock.RAMP_FACTOR = 1.0f;
  for (auto _ : st) METSTA_EVAL();
  st.SetItemsProcessed(static_cast<int64_t>(st.iterations()) * grid_sizes.NCELLS);
}

void BM_WIND_LAGRANGIAN_UPDATE(benchmark::State& st) {
  vrx::bench::threads(st, static_cast<int>(st.range(0)));
  stations();
  WIND_FORCING& w = wind_forcing;
  w.WIND_LAGRANGIAN = 1;
  w.winddragrel.assign(static_cast<std::size_t>(grid_sizes.NCELLS_D), 0.0f);
  flow_clock.RAMP_FACTOR = 1.0f;
  METSTA_EVAL();
  for (auto _ : st) WIND_LAGRANGIAN_UPDATE();
  st.SetItemsProcessed(static_cast<int64_t>(st.iterations()) * grid_sizes.NCELLS);
}

// The single-file reader: MB/s of met text.
void BM_MET_SINGLE_READ(benchmark::State& st) {
  write_single(2);
  Array2<float> u(kMet, kMet), v(kMet, kMet), p(kMet, kMet);
  std::ifstream in(kFile, std::ios::ate);
  const double bytes_per_record = static_cast<double>(in.tellg()) / records_written;
  for (auto _ : st) {
    FreeFormatFile f;
    f.open(kFile);
    double t = 0.0;
    int status = 0;
    MET_SINGLE_READ(f, kMet, kMet, t, u, v, p, 1.0f, status);
    benchmark::DoNotOptimize(u.data());
  }
  st.SetBytesProcessed(static_cast<int64_t>(st.iterations() * bytes_per_record));
}

}  // namespace

BENCHMARK(BM_WINDPRESFIELD_EVAL)->Args({0, 1})->Args({0, 8})->Unit(benchmark::kMillisecond)->UseRealTime();
// Each call reads the next record of the file: a fixed number of calls.
BENCHMARK(BM_WINDPRESFIELD_EVAL)->Args({1, 1})->Args({1, 8})->Iterations(20)
    ->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_METSTA_EVAL)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WIND_LAGRANGIAN_UPDATE)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MET_SINGLE_READ)->Unit(benchmark::kMillisecond);

