// Dredging on a 1000 x 1000 Cartesian grid of 10 m cells, bed at -2 m: one
// operation dredging a 316 x 316 source area (about 10^5 cells, dredge depth
// 5 m) cell by cell from a start cell in its middle, placing in three
// UNIFORM areas of 200 x 250 cells each (the first with a thickness limit).
// BM_DredgeInit: the set-up (three area datasets and the source dataset read
// from an XMDF file, the cell lists, the ordering from the start cell, the
// limit depths, the CSV log). BM_DredgeUpdate: one update of the operation
// (trigger, 600 m^3 dredged, placement in sequence, the CSV row); argument:
// thread count of the bed follow-up that a run calls after it
// (BM_DredgeBedFollowUp).
// Run: ./build/release/bench/bench_dredging > /dev/null --benchmark_out=dredge.json
//      (the set-up's report lines go to the screen).
#include <benchmark/benchmark.h>
#include <omp.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "bench_threads.h"
#include "base/cards.h"
#include "base/diag.h"
#include "bench_basin.h"
#include "discretisation/discretisation.h"
#include "dredging/dredging.h"
#include "flow/flow.h"
#include "grid/grid_data.h"
#include "interp/interp.h"
#include "xmdf/xmdf_interface.h"

namespace {

using namespace vrx;

constexpr int kN = 1000;
std::string work_dir;

bool in_source(int ix, int iy) { return ix >= 342 && ix < 658 && iy >= 342 && iy < 658; }
int area_of(int ix, int iy) {
  if (iy >= 50 && iy < 250 && ix >= 50 && ix < 300) return 1;
  if (iy >= 50 && iy < 250 && ix >= 700 && ix < 950) return 2;
  if (iy >= 750 && iy < 950 && ix >= 375 && ix < 625) return 3;
  return 0;
}

void write_dataset(hid_t file, const std::string& path, const std::vector<float>& v) {
  int ierr = 0;
  hid_t d = -1;
  XMDF_SCALAR_DSET_CREATE(file, path, "m", "Hours", -1, d, ierr);
  XMDF_SCALAR_STEP_WRITE(d, 0.0, static_cast<int>(v.size()), v, ierr);
  XMDF_GROUP_CLOSE(d, ierr);
}

// The area datasets in a work directory of their own, written once: they
// are inputs only.
void setup_files() {
  if (!work_dir.empty()) return;
  char tmpl[] = "/tmp/vrx_bench_dredge_XXXXXX";
  work_dir = mkdtemp(tmpl);
  if (chdir(work_dir.c_str()) != 0) std::abort();
  const int n = kN * kN;
  std::vector<float> src(n, -999.0f), a[3];
  for (auto& v : a) v.assign(n, -999.0f);
  for (int iy = 0; iy < kN; ++iy)
    for (int ix = 0; ix < kN; ++ix) {
      const int i = iy * kN + ix;
      if (in_source(ix, iy)) src[i] = 5.0f;
      if (const int k = area_of(ix, iy)) a[k - 1][i] = 1.0f;
    }
  int ierr = 0;
  hid_t f = -1;
  XMDF_FILE_CREATE("areas.h5", f, true, ierr);
  write_dataset(f, "Datasets/Source", src);
  for (int k = 0; k < 3; ++k) write_dataset(f, "Datasets/A" + std::to_string(k + 1), a[k]);
  XMDF_FILE_CLOSE(f, ierr);
}

// The basin with its dredged areas 8 m deep, set up at every call: an update
// dredges the bed that the next one would read.
void setup_grid() {
  setup_files();
  bench::state_set_up_per_call();
  bench::basin_setup(kN, "dredge", [](int, int) { return 2.0f; }, 60.0f, 10.0f);
  for (int iy = 0; iy < kN; ++iy)
    for (int ix = 0; ix < kN; ++ix) {
      const int c = grid.CELL_FULL2ACT(iy * kN + ix + 1);
      if (area_of(ix, iy) > 0) grid.zb(c) = -8.0f;
    }
  diag_file_data.diag_file = work_dir + "/VRX_DIAG.txt";
  const std::size_t nd = static_cast<std::size_t>(grid_sizes.NCELLS_D);
  DER_SETUP(flow.iwet, flow_settings.SKEWNESS_CORRECTION);
  grid.dzbx.assign(nd, 0.0f);
  grid.dzby.assign(nd, 0.0f);
  grid.zbk.assign(static_cast<std::size_t>(grid_sizes.NMAXFACES), nd, 0.0f);
}

const char* kCards =
    "DREDGE_UPDATE_INTERVAL 10\n"
    "DREDGE_OPERATION_BEGIN\n NAME bench\n DREDGE_BEGIN\n  DEPTH_DATASET areas.h5 \"Datasets/Source\"\n"
    "  START_METHOD CELL\n  START_CELL 500501\n  DREDGE_RATE 86400\n  TRIGGER_METHOD DEPTH\n"
    "  TRIGGER_DEPTH 4\n  DISTRIBUTION SEQUENTIAL\n DREDGE_END\n"
    " PLACEMENT_BEGIN\n  AREA areas.h5 \"Datasets/A1\"\n  THICKNESS_LIMIT 0.001\n PLACEMENT_END\n"
    " PLACEMENT_BEGIN\n  AREA areas.h5 \"Datasets/A2\"\n PLACEMENT_END\n"
    " PLACEMENT_BEGIN\n  AREA areas.h5 \"Datasets/A3\"\n PLACEMENT_END\n"
    "DREDGE_OPERATION_END\n";

void read_cards() {
  DREDGE_DEFAULTS();
  control_set_text(kCards, "bench.vxcards");
  for (std::size_t i = 0; i < control.lines.size(); ++i) {
    control.cur = i;
    bool found = false;
    DREDGE_CARDS(card_name_of(control.lines[i]), found);
    i = std::max(i, control.cur);
  }
}

void BM_DredgeInit(benchmark::State& state) {
  setup_grid();
  for (auto _ : state) {
    state.PauseTiming();
    read_cards();
    state.ResumeTiming();
    DREDGE_INIT();
  }
  state.counters["source_cells"] = dredge_op(1).NCELLS_SOURCE;
}

void BM_DredgeUpdate(benchmark::State& state) {
  setup_grid();
  read_cards();
  DREDGE_INIT();
  dredge_data.DREDGE_ELAPSED_TIME = 600.0f;
  for (auto _ : state) DREDGE_UPDATE();
  state.counters["dredged_m3"] = dredge_op(1).DREDGED_VOL;
}

void BM_DredgeBedFollowUp(benchmark::State& state) {
  setup_grid();
  vrx::bench::threads(state, static_cast<int>(state.range(0)));
  for (auto _ : state) DREDGE_IMPLICIT_UPDATE();
}

}  // namespace

BENCHMARK(BM_DredgeInit)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_DredgeUpdate)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);
BENCHMARK(BM_DredgeBedFollowUp)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

