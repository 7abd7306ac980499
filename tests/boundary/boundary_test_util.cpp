/*
 * Gives the boundary tests a run directory of their own, default settings, and helpers that feed
 * in cards, grids and cellstring files. The helpers work on global state (control, grid_settings,
 * grid), so SetUp has to put the defaults in place before a test reads cards or a grid. The flow
 * hooks are separate: SetUp does not connect them.
 */
#include "boundary/boundary_test_util.h"

#include <cstring>

#include "boundary/bound_eval.h"
#include "boundary/bound_terms.h"
#include "flow/flow.h"
#include "flow/flow_imp.h"
#include "grid/grid_data.h"
#include "support/run_dir.h"

namespace vrx::test {

void connect_boundary_hooks() {
  FLOW_STEP_HOOKS& s = flow_step_hooks;
  s.BOUND_EVAL = BOUND_EVAL;
  s.BOUND_FLUX_DISTRIB = BOUND_FLUX_DISTRIB;
  s.BOUND_FLUX_FACES = BOUND_FLUX_FACES;
  s.BOUND_UV_RECORDS = BOUND_UV_RECORDS;
  s.BOUND_UV_AFTER = BOUND_UV_AFTER;
  s.BOUND_PP_RECORDS = BOUND_PP_RECORDS;
  s.BOUND_PVFC_GHOSTS = BOUND_PVFC_GHOSTS;
  s.BOUND_PVFC_LEVELS = BOUND_PVFC_LEVELS;
  s.BOUND_SUMP_FACES = BOUND_SUMP_FACES;
  s.BOUND_FLUX_REPORT = BOUND_FLUX_REPORT;
  s.BOUND_OUTFLOW = BOUND_OUTFLOW;
  FLOW_HOOKS& f = flow_hooks;
  f.BOUND_GHOST_COPY = BOUND_GHOST_COPY;
  f.BOUND_POND_SEEDS = BOUND_POND_SEEDS;
  f.BOUND_WET_INFLOW = BOUND_WET_INFLOW;
}

void BoundaryTest::SetUp() {
  // The threadsafe style starts the test program anew for each death test and runs the test up to
  // the fatal statement, instead of going on from a bare fork, which is unreliable once other
  // threads exist.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  dir = make_temp_dir("boundary");
  run_in_dir(dir);
  GRID_DEFAULTS();
  BOUND_DEFAULTS();
  bound_output = BOUND_OUTPUT_SETTINGS{};
}

std::string BoundaryTest::put(const std::string& name, const std::string& text) {
  const std::string p = dir + "/" + name;
  write_file(p, text);
  return p;
}

std::string BoundaryTest::data(const std::string& name) const {
  return std::string(VRX_TEST_DATA) + "/" + name;
}

// Offers each card to the grid reader, then to the boundary reader, up to the end card, and
// returns the names neither claimed, in the order met.
std::vector<std::string> BoundaryTest::cards(const std::string& text) {
  std::vector<std::string> unclaimed;
  control_set_text(text, run_files.control_file);
  for (std::size_t i = 0; i < control.lines.size(); ++i) {
    control.cur = i;
    const std::string name = card_name_of(control.lines[i]);
    if (name.empty() || is_comment_token(name)) continue;
    if (is_end_card(name)) break;
    bool found = false;
    GRID_CARDS(name, found);
    if (!found) {
      // The grid reader may have moved the cursor while looking at the card; the boundary reader
      // must start from the card's own line.
      control.cur = i;
      BOUND_CARDS(name, found);
    }
    if (!found) unclaimed.push_back(name);
    // A reader that takes further lines leaves the cursor on the last one: a card at index 4 with
    // two data lines leaves 6, and the loop goes on at 7. The max keeps it from stepping back and
    // reading a card twice.
    i = std::max(i, control.cur);
  }
  return unclaimed;
}

void BoundaryTest::read_grid_6x5() {
  grid_settings.grid_file = data("bnd_grid_6x5.cart");
  GRID_CART_READ();
}

void BoundaryTest::read_mesh() {
  grid_settings.grid_file = data("bnd_mesh.2dm");
  grid_settings.MESH_TYPE = MESH_2DM;
  GRID_2DM_READ();
}

std::vector<int> BoundaryTest::full_ids(const Array1<int>& cells, int n) const {
  std::vector<int> v;
  // Both the list and its positions count from 1; the ids are turned from active-cell into
  // full-grid numbers.
  for (int i = 1; i <= n; ++i) v.push_back(grid.CELL_ACT2FULL(cells(i)));
  return v;
}

std::string BoundaryTest::diag_text() const { return read_file(diag_file_data.diag_file); }

void write_cellstring_h5(const std::string& path,
                         const std::vector<std::pair<std::string, std::vector<int>>>& groups) {
  hid_t f = h5_create_xmdf(path);
  for (const auto& [p, ids] : groups) {
    hid_t g = h5_group(f, p);
    h5_ints(g, "Cells", ids);
    H5Gclose(g);
  }
  H5Fclose(f);
}

}  // namespace vrx::test
