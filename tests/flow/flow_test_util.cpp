/*
 * Builds a small flow run for a test: module defaults and a temporary directory, a grid written to
 * a file and read back by the grid reader, then card text and the module set-ups. A test makes its
 * grid before init(), which sizes an array from grid_sizes. The modules share global state, so
 * SetUp and TearDown both reset it; a test may also call the pair itself to start afresh.
 */
#include "flow/flow_test_util.h"

#include <omp.h>

#include <sstream>

#include "base/text_format.h"
#include "discretisation/discretisation.h"
#include "grid/grid_data.h"
#include "interp/interp.h"

namespace vrx::test {

void FlowTest::SetUp() {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  dir = make_temp_dir("flow");
  diag_file_data = DIAG_FILE{};
  diag_file_data.diag_file = dir + "/VRX_DIAG.txt";
  run_files = RUN_FILES{};
  run_files.flow_path = dir + "/";
  run_files.flow_base = "case";
  run_files.control_file = dir + "/case.vxcards";
  run_files.mp_file = dir + "/case_mp.h5";
  GRID_DEFAULTS();
  SOLVER_DEFAULTS();
  FLOW_DEFAULTS();
  FRIC_DEFAULTS();
  INTERP_DEFAULTS();
  DER_DEFAULTS();
  flow_hooks = FLOW_HOOKS{};
  flow = FLOW_STATE{};
}

void FlowTest::TearDown() {
  flow = FLOW_STATE{};
  fric = FRICTION_STATE{};
  flow_hooks = FLOW_HOOKS{};
  grid = GRID_ARRAYS{};
  grid_sizes = GRID_SIZES{};
  diag_file_data = DIAG_FILE{};
  omp_set_num_threads(omp_get_num_procs());
}

void FlowTest::make_basin(int nx, int ny, float dx, const std::function<float(int, int)>& depth,
                          const std::function<bool(int, int)>& active) {
  nx_ = nx;
  ny_ = ny;
  std::ostringstream s;
  s << "GRID_VERSION              1.0\n"
    << "GRID_MODIFICATION_NUMBER       0\n"
    << "GRID_ANGLE              0.0000E+00 'deg'\n"
    << "GRID_ORIGIN_X           0.0000E+00 'm'\n"
    << "GRID_ORIGIN_Y           0.0000E+00 'm'\n"
    << "GRID_NUMBER_CELLS_X " << nx << "\n"
    << "GRID_NUMBER_CELLS_Y " << ny << "\n"
    << "GRID_RESOLUTION_X " << dx << " m\n"
    << "GRID_RESOLUTION_Y " << dx << " m\n"
    << "GRID_DEPTHS_BEGIN\n";
  // ix runs fastest, the order that cell() counts in.
  for (int iy = 0; iy < ny; ++iy)
    for (int ix = 0; ix < nx; ++ix) s << depth(ix, iy) << "\n";
  s << "GRID_DEPTHS_END\nGRID_ACTIVITY_BEGIN\n";
  for (int iy = 0; iy < ny; ++iy)
    for (int ix = 0; ix < nx; ++ix) s << ((!active || active(ix, iy)) ? 1 : 0) << "\n";
  s << "GRID_ACTIVITY_END\n";
  const std::string path = dir + "/basin.cart";
  write_file(path, s.str());
  grid_settings.grid_file = path;
  grid_settings.MESH_TYPE = MESH_CARTESIAN;
  GRID_CART_READ();
  GEO_INIT();
}

void FlowTest::make_tel(const std::string& text) {
  nx_ = ny_ = 0;
  grid_settings.tel_file = dir + "/g.tel";
  write_file(grid_settings.tel_file, text);
  grid_settings.MESH_TYPE = MESH_TELESCOPING;
  GRID_TEL_READ();
  GEO_INIT();
}

void FlowTest::cards(const std::string& text) {
  control_set_text(text, run_files.control_file);
  // The readers get only the card's name, so the loop runs on control.cur itself to keep the
  // shared position on the line being read. The friction reader is asked only when the
  // hydrodynamic one leaves found false.
  for (control.cur = 0; control.cur < control.lines.size(); ++control.cur) {
    const std::string name = card_name_of(control.lines[control.cur]);
    if (name.empty() || is_comment_token(name)) continue;
    bool found = false;
    FLOW_HYDRO_CARDS(name, found);
    if (!found) FRIC_CARDS(name, found);
    EXPECT_TRUE(found) << name;
  }
}

void FlowTest::init(const std::string& text) {
  cards(text);
  SOLVER_INIT();
  INTERP_INIT();
  Array1<int> ghost_free(static_cast<std::size_t>(grid_sizes.NCELLS_D), 1);
  WALL_FACES_BUILD(ghost_free);
  FLOW_INIT();
  FRIC_INIT();
}

int FlowTest::cell(int ix, int iy) const {
  // Full-grid ids count from 1 along x, then row by row: with nx_ 8, cell(3, 3) looks up 3 + 1 + 8
  // * 3 = 28. make_tel sets nx_ to 0, so this holds only after make_basin.
  return grid.CELL_FULL2ACT(ix + 1 + nx_ * iy);
}

std::string FlowTest::diag_text() const { return read_file(diag_file_data.diag_file); }

}  // namespace vrx::test
