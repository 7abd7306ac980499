/*
 * Builds a complete small flow state in the program's global structures, so that boundary terms
 * can be called without a full run. SetUp puts the globals back to their defaults, then a test
 * calls basin, which must come before anything that looks up cells or sides. Records are then
 * filled through head and, for passes that walk the cell strings, entered with register_string.
 * TearDown clears the shared globals again so that nothing carries over into the next test.
 */
#include "boundary/terms_fixture.h"

#include <omp.h>

#include <sstream>

#include "base/diag.h"
#include "discretisation/discretisation.h"
#include "grid/grid.h"
#include "support/test_support.h"

namespace vrx::test {

void TermsTest::SetUp() {
  // The threadsafe style runs a death test in a freshly started process, which matters once OpenMP
  // has created worker threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  dir = make_temp_dir("bterms");
  diag_file_data = DIAG_FILE{};
  diag_file_data.diag_file = dir + "/VRX_DIAG.txt";
  GRID_DEFAULTS();
  FLOW_DEFAULTS();
  FRIC_DEFAULTS();
  DER_DEFAULTS();
  BOUND_DEFAULTS();
  flow_hooks = FLOW_HOOKS{};
  flow_clock = FLOW_CLOCK{};
  flow = FLOW_STATE{};
  bound_terms_hooks = BOUND_TERMS_HOOKS{};
  bound_met = BOUND_MET_LINK{};
}

void TermsTest::TearDown() {
  BOUND_DEFAULTS();
  bound_terms_hooks = BOUND_TERMS_HOOKS{};
  bound_met = BOUND_MET_LINK{};
  flow = FLOW_STATE{};
  fric = FRICTION_STATE{};
  flow_hooks = FLOW_HOOKS{};
  grid = GRID_ARRAYS{};
  grid_sizes = GRID_SIZES{};
  diag_file_data = DIAG_FILE{};
  // Tests choose their own thread counts, and the setting would outlast them.
  omp_set_num_threads(omp_get_num_procs());
}

void TermsTest::basin(int nx, int ny, float dx, float depth) {
  nx_ = nx;
  ny_ = ny;
  std::ostringstream s;
  s << "GRID_VERSION 1.0\nGRID_MODIFICATION_NUMBER 0\nGRID_ANGLE 0.0 'deg'\n"
    << "GRID_ORIGIN_X 0.0 'm'\nGRID_ORIGIN_Y 0.0 'm'\n"
    << "GRID_NUMBER_CELLS_X " << nx << "\nGRID_NUMBER_CELLS_Y " << ny << "\n"
    << "GRID_RESOLUTION_X " << dx << " m\nGRID_RESOLUTION_Y " << dx << " m\n"
    << "GRID_DEPTHS_BEGIN\n";
  for (int i = 0; i < nx * ny; ++i) s << depth << "\n";
  s << "GRID_DEPTHS_END\nGRID_ACTIVITY_BEGIN\n";
  for (int i = 0; i < nx * ny; ++i) s << "1\n";
  s << "GRID_ACTIVITY_END\n";
  const std::string path = dir + "/basin.cart";
  write_file(path, s.str());
  grid_settings.grid_file = path;
  grid_settings.MESH_TYPE = MESH_CARTESIAN;
  GRID_CART_READ();
  GEO_INIT();
  FLOW_ALLOC();
  const std::size_t nd = static_cast<std::size_t>(grid_sizes.NCELLS_D);
  FLOW_STATE& f = flow;
  // The loop runs to NCELLS_D, so ghost cells start with the same depth and level as the interior.
  for (int i = 1; i <= grid_sizes.NCELLS_D; ++i) {
    f.h(i) = depth;
    f.p(i) = 0.0f;
    for (int k = 1; k <= grid_sizes.NMAXFACES; ++k) f.hk(k, i) = depth;
  }
  // Every friction array is sized first, so that those given no value of their own below can still
  // be indexed, ghosts included.
  for (Array1<float>* a : {&fric.cfrict, &fric.z0, &fric.coefman, &fric.spfric, &fric.uelwc,
                           &fric.bsfactor})
    a->assign(nd, 0.0f);
  fric.coefman.assign(nd, 0.025f);
  fric.cfrict.assign(nd, 0.003f);
  fric.z0.assign(nd, 0.001f);
}

// Full-grid ids count from 1 along x, then row by row: with nx_ = 5, column 2 of row 1 is 2 + 1 +
// 5 = 8.
int TermsTest::cell(int ix, int iy) const { return grid.CELL_FULL2ACT(ix + 1 + nx_ * iy); }

void TermsTest::head(BND_HEAD& r, const std::vector<int>& cells, const std::vector<int>& faces) {
  r.ncells = static_cast<int>(cells.size());
  r.cells.assign(cells.size());
  r.faces.assign(faces.size());
  // There must be at least as many faces as cells, since faces[j] is read for each cell. The
  // vectors count from 0 and the record arrays from 1.
  for (std::size_t j = 0; j < cells.size(); ++j) {
    r.cells(j + 1) = cells[j];
    r.faces(j + 1) = faces[j];
  }
}

std::vector<int> TermsTest::side(int d, int n) const {
  std::vector<int> c;
  const int len = (d == 1 || d == 3) ? nx_ : ny_;
  if (n == 0) n = len;
  for (int m = 0; m < n; ++m) {
    if (d == 1) c.push_back(cell(m, ny_ - 1));
    if (d == 2) c.push_back(cell(nx_ - 1, m));
    if (d == 3) c.push_back(cell(m, 0));
    if (d == 4) c.push_back(cell(0, m));
  }
  return c;
}

void TermsTest::register_string(int kind, const BND_HEAD& r) {
  bnd.cellstrings.resize(static_cast<std::size_t>(bnd.ncellstrings + 1));
  BOUND_CELLSTRING_ADD(bnd.ncellstrings, kind, r.ncells, r.cells, r.faces);
}

std::string TermsTest::diag_text() const { return read_file(diag_file_data.diag_file); }

}  // namespace vrx::test
