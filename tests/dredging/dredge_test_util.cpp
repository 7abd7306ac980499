/*
 * Builds the grid text, the area datasets and the process-wide state that a dredging test runs on.
 * SetUp moves the process into a new directory and points the diagnostics and run paths there; a
 * test then reads card text with cards and, where cells matter, builds a grid with make_grid. The
 * records, grid and flow arrays are globals, so TearDown puts them back to their initial values
 * before it returns to the old directory.
 */
#include "dredging/dredge_test_util.h"

#include <unistd.h>

#include <sstream>

#include "base/cards.h"
#include "base/diag.h"
#include "base/run_files.h"
#include "boundary/boundary_data.h"
#include "discretisation/discretisation.h"
#include "dredging/dredging.h"
#include "flow/flow.h"
#include "grid/grid.h"
#include "grid/grid_data.h"
#include "interp/interp.h"
#include "program/card_chain.h"
#include "program/flow_setup.h"
#include "readers/h5_fixture.h"
#include "sediment/sed_data.h"
#include "solvers/solve.h"

namespace vrx::test {

std::string dredge_cart_text(int nx, int ny, double dx, const std::function<double(int, int)>& depth,
                             const std::function<bool(int, int)>& active) {
  std::ostringstream s;
  s.precision(10);
  s << "GRID_VERSION 1.0\nGRID_ANGLE 0 'deg'\nGRID_ORIGIN_X 0 'm'\nGRID_ORIGIN_Y 0 'm'\nGRID_NUMBER_CELLS_X " << nx
    << "\nGRID_NUMBER_CELLS_Y " << ny << "\nGRID_RESOLUTION_X " << dx << " m\nGRID_RESOLUTION_Y " << dx
    << " m\nGRID_DEPTHS_BEGIN\n";
  // With iy in the outer loop, cell (ix, iy) gets full id iy * nx + ix + 1; in a 4 x 3 grid cell
  // (3, 2) is 2 * 4 + 3 + 1 = 12.
  for (int iy = 0; iy < ny; ++iy)
    for (int ix = 0; ix < nx; ++ix) s << depth(ix, iy) << "\n";
  s << "GRID_DEPTHS_END\n";
  // An empty function tests false, and the text then has no activity block.
  if (active) {
    s << "GRID_ACTIVITY_BEGIN\n";
    for (int iy = 0; iy < ny; ++iy)
      for (int ix = 0; ix < nx; ++ix) s << (active(ix, iy) ? 1 : 0) << "\n";
    s << "GRID_ACTIVITY_END\n";
  }
  return s.str();
}

void write_area_datasets(const std::string& file, const std::map<std::string, std::vector<float>>& sets) {
  H5Fixture f(file);
  for (const auto& [path, values] : sets) f.dataset(path, 1, {0.0}, {values}, H5Fixture::DatasetOptions{});
}

std::vector<float> area_values(int nx, int ny, const std::function<bool(int, int)>& in, float inside,
                               float outside) {
  std::vector<float> v;
  // Same order as the depths in dredge_cart_text, so element n holds the value of full id n + 1.
  for (int iy = 0; iy < ny; ++iy)
    for (int ix = 0; ix < nx; ++ix) v.push_back(in(ix, iy) ? inside : outside);
  return v;
}

std::vector<std::string> csv_fields(const std::string& line) {
  std::vector<std::string> f;
  std::string cur;
  for (char c : line) {
    if (c == ',') {
      f.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  // The last field has no comma after it and is added here, so n commas give n + 1 fields: "a,,b"
  // gives three with an empty middle one, and an empty line gives one empty field.
  f.push_back(cur);
  return f;
}

void DredgeTest::SetUp() {
  // In this style a death test starts a new process that runs the test again from its beginning,
  // SetUp included, so the code before the expected stop must be repeatable.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  dir = make_temp_dir("dredge");
  char buf[4096];
  // If getcwd fails the name stays empty, and TearDown then leaves the directory unchanged.
  old_cwd = getcwd(buf, sizeof buf) ? buf : "";
  ASSERT_EQ(chdir(dir.c_str()), 0);
  diag_file_data = DIAG_FILE{};
  diag_file_data.diag_file = dir + "/VRX_DIAG.txt";
  run_files = RUN_FILES{};
  run_files.flow_path = dir + "/";
  run_files.flow_base = "case";
  run_files.control_file = dir + "/case.vxcards";
  run_files.mp_file = dir + "/case_mp.h5";
  CHAIN_DEFAULTS();
}

void DredgeTest::TearDown() {
  dredge_data = DREDGE_DATA{};
  flow = FLOW_STATE{};
  grid = GRID_ARRAYS{};
  grid_sizes = GRID_SIZES{};
  bathy_update = BATHY_UPDATE_DATA{};
  sed_cell = SED_CELL_DATA{};
  sed_params = SED_PARAMS{};
  bnd = BOUNDARY_DATA{};
  diag_file_data = DIAG_FILE{};
  if (!old_cwd.empty()) {
    EXPECT_EQ(chdir(old_cwd.c_str()), 0);
  }
}

void DredgeTest::cards(const std::string& text) {
  DREDGE_DEFAULTS();
  control_set_text(text, run_files.control_file);
  FLOW_CARD_LOOP();
}

void DredgeTest::make_grid(int nx, int ny, double dx, const std::function<double(int, int)>& depth,
                           const std::function<bool(int, int)>& active) {
  write_file(dir + "/g.cart", dredge_cart_text(nx, ny, dx, depth, active));
  grid_settings.grid_file = dir + "/g.cart";
  grid_settings.MESH_TYPE = MESH_CARTESIAN;
  // The read comes first because the later steps and the array sizes below depend on the cell
  // counts it leaves in grid_sizes.
  GRID_CART_READ();
  GEO_INIT();
  SOLVER_INIT();
  FLOW_ALLOC();
  const std::size_t nd = static_cast<std::size_t>(grid_sizes.NCELLS_D);
  for (std::size_t i = 1; i <= nd; ++i) {
    flow.iwet(i) = 1;
    flow.p(i) = 0.0f;
    // With the water level at 0 the depth is minus the bed elevation: zb = -2 gives h = 2.
    flow.h(i) = -grid.zb(i);
  }
  grid.dzbx.assign(nd, 0.0f);
  grid.dzby.assign(nd, 0.0f);
  grid.zbk.assign(static_cast<std::size_t>(grid_sizes.NMAXFACES), nd, 0.0f);
  INTERP_DEFAULTS();
  INTERP_INIT();
  DER_SETUP(flow.iwet, true);
}

std::string DredgeTest::diag() const { return read_file(diag_file_data.diag_file); }

}  // namespace vrx::test
