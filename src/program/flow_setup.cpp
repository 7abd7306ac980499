// The flow set-up: from the control file to the flow state of the starting
// time.
#include "program/flow_setup.h"

#include <omp.h>

#include <algorithm>
#include <string>

#include "grid/grid_data.h"
#include "grid/level_datum.h"
#include "boundary/boundary_data.h"
#include "coupling/steering.h"
#include "dredging/dredging.h"
#include "base/cards.h"
#include "base/diag.h"
#include "program/area_hooks.h"
#include "program/output_hooks.h"
#include "program/run_guard.h"
#include "program/program_areas.h"
#include "program/card_chain.h"
#include "program/solver_dump.h"
#include "base/files.h"
#include "base/output_begin.h"
#include "base/run_files.h"
#include "base/text_format.h"
#include "base/threads.h"
#include "base/tokens.h"
#include "solvers/solve.h"

namespace vrx {

namespace {
void say(std::string_view s) { screen_line(free_line(s)); }
}  // namespace

void FLOW_READ_INPUT_VERSION() {
  run_files.input_version = 0.0f;
  for (std::size_t i = 0; i < control.lines.size(); ++i) {
    const std::string& line = control.lines[i];
    if (is_end_card(card_name_of(line))) return;  // cards after END_PARAMETERS are not read
    if (card_name_of(line).rfind("VRX_VERSION", 0) != 0) continue;
    TokenReader r(line);
    std::string name;
    float v = 0.0f;
    r.next(name);
    if (r.next(v) != 0) {
      control.cur = i;
      CARD_VALUE_FATAL(line, "  VRX_VERSION needs a number", card_where());
    }
    run_files.input_version = v;
    return;
  }
}

void FLOW_CARD_LOOP() { CHAIN_READ_CARDS(); }

void FLOW_FIRST_QUANTITIES() {
  FLOW_WETDRY(0);
  const int ncells = grid_sizes.NCELLS;
  if (ncells > 0 && flow.iwet.size() >= static_cast<std::size_t>(ncells)) {
    bool all_dry = true;
    for (int i = 1; i <= ncells && all_dry; ++i) all_dry = flow.iwet(i) != 1;
    if (all_dry) {
      // A basin that starts dry fills by ponding.
      flow_settings.WATER_PONDING = true;
      FLOW_WETDRY(0);
    }
  }
  flow.iwet1 = flow.iwet;
  // The flags may have changed since the gradient operators were built.
  DER_REFRESH(flow.iwet);

  const long n = static_cast<long>(
      std::min({flow.eta.size(), flow.iwet.size(), flow.p.size()}));
  const float gravinv = flow_settings.gravinv;
  int* iwet = flow.iwet.data();
  float* p = flow.p.data();
  float* eta = flow.eta.data();
  PARALLEL_REGION(true, [&] {
#pragma omp for schedule(static)
    for (long i = 0; i < n; ++i) eta[i] = iwet[i] == 1 ? p[i] * gravinv : -999.0f;
  });

  // Bed slopes and the bed elevation at every face.
  const std::size_t nd = static_cast<std::size_t>(std::max(grid_sizes.NCELLS_D, 0));
  const std::size_t nf = static_cast<std::size_t>(std::max(grid_sizes.NMAXFACES, 1));
  if (grid.dzbx.size() != nd) grid.dzbx.assign(nd, 0.0f);
  if (grid.dzby.size() != nd) grid.dzby.assign(nd, 0.0f);
  if (grid.zbk.n1() != nf || grid.zbk.n2() != nd) grid.zbk.assign(nf, nd, 0.0f);
  DER_GRAD_EVAL_SETTLED(DER_OP_BED, grid.zb, grid.dzbx, grid.dzby);
  INTERP_SCAL_CELL2FACE(grid.zb, 0, grid.zbk, flow.iwet, flow_settings.SKEWNESS_CORRECTION, &grid.dzbx,
                        &grid.dzby);

  FLOW_STEP_WORK_INIT();
  FLOW_GRAD_INTERP();
  if (hotstart.coldstart || !hotstart.flux_read) FLOW_CONVFLUX();
  FRIC_EVAL();
  FLOW_EDDYVIS();
}

namespace {

// The reference height a continued run keeps (grid/level_datum.h). A file
// of an earlier version held its run's elevations above the user's datum:
// the run continued from it holds them there.
void level_datum_decide() {
  LEVEL_DATUM& d = level_datum;
  d = LEVEL_DATUM{};
  double z = 0.0;
  const int kept = HOTSTART_DATUM_PEEK(z);
  if (kept == 1) d.z = z, d.kept = true;
  if (kept == -1) d.allowed = false;
  if (kept == 0) d.start_water = HOTSTART_WATER_PEEK;
}

}  // namespace

void FLOW_SETUP() {
  AREA_HOOKS_INSTALL();
  const std::string& cf = run_files.control_file;
  if (!control_load(cf)) DIAG_ERROR("Could not read the control file: ", cf);
  FLOW_READ_INPUT_VERSION();

  say("Setting Module Defaults");
  CHAIN_DEFAULTS();

  std::string dir, base, ext;
  FILE_SPLIT_PATH(cf, dir, base, ext);
  say("Reading VRX-Flow Card File: " + base + "." + ext);
  FLOW_CARD_LOOP();
  // Nothing the run reads may be among what it writes: checked before the
  // first file is deleted or written.
  RUN_FILES_CHECK();

  // A cold start begins its outputs anew only once the set-up has read every
  // input it needs (the grid, the cell strings, the curves, the boundary and
  // dataset files, the wave model's files): a bad one stops the run with the
  // files of the run before (its hot-start file, results and records) as
  // they were. A continued run goes on in its files, which it cuts only
  // after it has read the file it continues from.
  if (hotstart.coldstart) OUTPUT_BEGIN_HOLD();
  // A set-up a fatal report unwinds (a test's hook) leaves nothing waiting.
  struct DropUnreleased {
    ~DropUnreleased() { OUTPUT_BEGIN_DROP(); }
  } drop_unreleased;

  // A cold start that writes hot-start files must not leave an old one about.
  if (hotstart.coldstart && hotstart.hs_output)
    OUTPUT_BEGIN([f = hotstart.hs_file] {
      if (file_exists(f)) FILE_DELETE(f);
    });

  say("Reading Grid");
  level_datum_decide();
  GRID_READ();
  // The run's thread count and team, decided once the size of the grid is
  // known and before the first parallel loop (the geometry's): every loop
  // of the set-up runs on the team of the flow, one thread for a small grid.
  THREAD_RUN_CHOOSE(flow_settings.NUM_THREADS, grid_sizes.NCELLS);

  say("Initializing Modules");
  CHAIN_INIT();
  solver.solver_dump = DIAG_SOLVER_DUMP;

  CHAIN_SUMMARIES();

  if (!hotstart.coldstart) {
    INITCOND_READ();
    // The wave coupling starts at the clock of the run it continues; a file
    // that holds its counter and clock holds its fields too.
    HOTSTART_CLOCK();
    if (coupling_carries_state()) {
      steering.continued = HOTSTART_COUPLING_READ(coupling_raw(STEERING_CARRIED_CLOCK())) == 1;
      // A file of an exact continuation without the coupling's state (its
      // run had no waves, or an earlier writer's): the waves start anew.
      if (!steering.continued && hotstart.clock_read)
        DIAG_WARNING("The hot-start file holds no state of the wave coupling (Restart/Coupling): " +
                         hotstart.ic_file,
                     "  The wave model runs anew at the start of this run; the waves and the currents they",
                     "  drive differ from those of an uninterrupted run.");
    }
  }
  CHAIN_START_CHECK();
  STEERING_INIT();
  if (steering.continued && HOTSTART_COUPLING_READ(coupling_raw(STEERING_CARRIED_FIELDS())) != 1)
    DIAG_ERROR("The hot-start file holds the wave coupling's clock but not its wave fields",
               "  for this grid and these settings (roller, wave grid): " + hotstart.ic_file);
  if (!hotstart.coldstart) {
    HOTSTART_INIT();
    // The boundaries ramp from the restarted state.
    BOUND_HOTSTART_FILL();
    if (salinity.saltrans) SAL_HOTSTART_FILL();
  }

  FLOW_FIRST_QUANTITIES();
  // With the friction of the starting flow formed; a file holding the stored
  // sediment state replaces it after this.
  if (!hotstart.coldstart) output_hooks::sed_start_correction();
  // Every input read: the outputs of a cold start are begun.
  OUTPUT_BEGIN_RELEASE();
}

}  // namespace vrx
