// The structure hooks of one outer iteration of the flow step (discharges
// twice, the momentum and pressure-correction terms) on a 1000 x 1000 basin
// with 10 tide gates and 10 weirs of 100 cells each, 50 culverts and a
// rubble-mound belt of 10^5 cells (open where a gate and a weir cross it); the per-step hooks (wet/dry, face
// viscosity) separately; and the step record with 50 culverts. Compare the
// hooks with one outer iteration of bench_flow_step at n = 1000.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "base/cards.h"
#include "bench_basin.h"
#include "boundary/bound_terms.h"
#include "flow/flow_imp.h"
#include "structures/structures.h"

namespace {

using namespace vrx;

constexpr int kN = 1000;

int full_id(int ix, int iy) { return ix + 1 + kN * iy; }

// The basin with its structures, set up afresh for every case: a structure
// pass writes the water it measures next.
void setup(benchmark::State& st, const std::string& name) {
  if (!bench::case_starts(st, name, 0)) return;
  bench::basin_setup(kN, "structures", [](int, int) { return 5.0f; }, 10.0f, 1000.0f);
  for (int i = 1; i <= grid_sizes.NCELLS_D; ++i) {
    flow.p(i) = flow_settings.GRAVITY * 0.01f * static_cast<float>(i % 7);
    flow.h(i) = 5.0f;
    flow.uv(i) = 0.3f;
    flow.iwet(i) = 1;
  }
  std::ostringstream c;
  // A cell belongs to one structure at most: the cells taken so far.
  std::vector<char> taken(static_cast<std::size_t>(kN) * kN + 1, 0);
  // Gates and weirs across columns, 100 rows each.
  for (const char* kind : {"TIDE_GATE", "WEIR"}) {
    const bool gate = std::string(kind) == "TIDE_GATE";
    c << kind << " 10";
    for (int s = 1; s <= 10; ++s) c << " " << 100 * s;
    for (int s = 0; s < 10; ++s)
      for (int r = 0; r < 100; ++r) {
        const int id = full_id(50 + 90 * s + (gate ? 0 : 5), 100 * s + r);
        taken[static_cast<std::size_t>(id)] = 1;
        c << " " << id;
      }
    for (int j = 0; j < 1000; ++j) c << " 1";
    for (int s = 0; s < 10; ++s) c << (gate ? " 2 0.6 0.6 1 -6 1" : " 2 1 0.5 0.5 -1 1");
    c << "\n";
  }
  c << "TIDE_GATE_OPERATION_SCHEDULE";
  for (int s = 0; s < 10; ++s) c << " 4";
  for (int s = 0; s < 10; ++s) c << " 0";
  c << "\nCULVERT 50";
  for (int k = 0; k < 50; ++k)
    c << " " << full_id(10 + 19 * k, 300) << " " << full_id(10 + 19 * k, 310)
      << " 2 0 2 1 -6 -6 20 0.5 0.5 0.5 0.5 0.04 0.02 0 180";
  // The mound: 10^5 cells row by row from row 500 across the basin, open
  // where the gate and the weir of those rows cross it (rows 500-599 and the
  // first 200 cells of row 600).
  constexpr int kMoundCells = 100000;
  c << "\nRUBBLE_MOUND 1 " << kMoundCells;
  for (int iy = 500, cells = 0; cells < kMoundCells; ++iy)
    for (int ix = 0; ix < kN && cells < kMoundCells; ++ix)
      if (const int id = full_id(ix, iy); !taken[static_cast<std::size_t>(id)]) {
        c << " " << id;
        ++cells;
      }
  c << " 1.0 0.4 3\n";
  STRUCT_DEFAULTS();
  flow_hooks.STRUCT_WETDRY = STRUCT_WETDRY;
  flow_hooks.STRUCT_COPY_VALUES = STRUCT_COPY_VALUES;
  flow_hooks.STRUCT_EDDYVIS = STRUCT_EDDYVIS;
  bound_terms_hooks.STRUCT_FLUX = STRUCT_FLUX;
  bound_terms_hooks.STRUCT_BOUND_UV = STRUCT_BOUND_UV;
  bound_terms_hooks.STRUCT_BOUND_PP = STRUCT_BOUND_PP;
  flow_step_hooks.STRUCT_SOLID_STORAGE = STRUCT_SOLID_STORAGE;
  flow_step_hooks.STRUCT_STEP_OUTPUT = STRUCT_STEP_OUTPUT;
  control_set_text(c.str(), "bench.vxcards");
  for (std::size_t i = 0; i < control.lines.size(); ++i) {
    control.cur = i;
    bool found = false;
    STRUCT_CARDS(card_name_of(control.lines[i]), found);
    i = std::max(i, control.cur);
  }
  STRUCT_INIT();
  STRUCT_WETDRY();
}

void BM_StructOuterIteration(benchmark::State& st) {
  setup(st, "StructOuterIteration");
  for (auto _ : st) {
    STRUCT_FLUX();
    STRUCT_BOUND_UV();
    STRUCT_FLUX();
    STRUCT_BOUND_PP();
  }
}

void BM_StructPerStep(benchmark::State& st) {
  setup(st, "StructPerStep");
  for (auto _ : st) {
    STRUCT_WETDRY();
    STRUCT_EDDYVIS();
    benchmark::DoNotOptimize(STRUCT_SOLID_STORAGE());
  }
}

// The culvert lines go to the screen and the diagnostic file: the screen is
// /dev/null while timing.
void BM_StructStepOutput(benchmark::State& st) {
  setup(st, "StructStepOutput");
  const std::string dir = "/tmp/bench_structures_out";
  std::filesystem::create_directories(dir);
  std::filesystem::current_path(dir);
  diag_file_data.diag_file = dir + "/VRX_DIAG.txt";
  std::fflush(stdout);
  std::cout.flush();
  const int saved = dup(1);
  const int null = open("/dev/null", O_WRONLY);
  dup2(null, 1);
  for (auto _ : st) STRUCT_STEP_OUTPUT();
  std::cout.flush();
  dup2(saved, 1);
  close(null);
  close(saved);
  STRUCT_CLOSE_FILES();
  diag_file_data.diag_file = "";
}

}  // namespace

BENCHMARK(BM_StructOuterIteration)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StructPerStep)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StructStepOutput)->Unit(benchmark::kMicrosecond);

