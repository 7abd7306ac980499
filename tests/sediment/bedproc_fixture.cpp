/*
 * Gives each bed-process test a known starting point in the model's global state, which SetUp
 * resets and TearDown empties again so that nothing carries over to the next test. A test first
 * makes a grid, either by writing a grid file and running its reader or by setting bare cell
 * counts, and then calls state(), which sizes its arrays from the counts the grid step left in
 * grid_sizes.
 */
#include "sediment/bedproc_fixture.h"

#include <omp.h>

#include <cmath>
#include <limits>
#include <sstream>

#include "base/diag.h"
#include "boundary/boundary_data.h"
#include "flow/flow.h"
#include "grid/grid.h"
#include "grid/grid_data.h"
#include "interp/interp.h"
#include "sediment/sed_bedproc.h"
#include "support/test_support.h"

namespace vrx::test {

namespace {
using uz = std::size_t;
}

void BedProc::SetUp() {
  dir = make_temp_dir("bedproc");
  diag_file_data = DIAG_FILE{};
  diag_file_data.diag_file = dir + "/VRX_DIAG.txt";
  GRID_DEFAULTS();
  INTERP_DEFAULTS();
  grid = GRID_ARRAYS{};
  grid_sizes = GRID_SIZES{};
  flow = FLOW_STATE{};
  flow_hooks = FLOW_HOOKS{};
  flow_clock = FLOW_CLOCK{};
  bnd = BOUNDARY_DATA{};
  SED_DEFAULTS();
  SED_BED_WORK_RESET();
  sed_class = SED_CLASS_DATA{};
  sed_cell = SED_CELL_DATA{};
}

void BedProc::TearDown() {
  flow = FLOW_STATE{};
  flow_hooks = FLOW_HOOKS{};
  bnd = BOUNDARY_DATA{};
  grid = GRID_ARRAYS{};
  grid_sizes = GRID_SIZES{};
  sed_cell = SED_CELL_DATA{};
  sed_class = SED_CLASS_DATA{};
  SED_BED_WORK_RESET();
  SED_DEFAULTS();
  INTERP_DEFAULTS();
  diag_file_data = DIAG_FILE{};
}

// Keeps nx for cell(), which needs the row length to turn a column and row into an id.
void BedProc::make_cart(int nx, int ny, float dx, const std::function<float(int, int)>& depth) {
  nx_ = nx;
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
  // Nine significant digits let a float depth survive the trip through text unchanged; the default
  // six could alter it.
  s.precision(9);
  // Columns run fastest, the same order that cell() assumes.
  for (int iy = 0; iy < ny; ++iy)
    for (int ix = 0; ix < nx; ++ix) s << depth(ix, iy) << "\n";
  s << "GRID_DEPTHS_END\nGRID_ACTIVITY_BEGIN\n";
  for (int iy = 0; iy < ny; ++iy)
    for (int ix = 0; ix < nx; ++ix) s << 1 << "\n";
  s << "GRID_ACTIVITY_END\n";
  grid_settings.grid_file = dir + "/bed.cart";
  write_file(grid_settings.grid_file, s.str());
  // The path and mesh type are set, and the file written, before the reader runs, as it gets no
  // arguments.
  grid_settings.MESH_TYPE = MESH_CARTESIAN;
  GRID_CART_READ();
  GEO_INIT();
  INTERP_FACE_WEIGHTS();
}

void BedProc::make_tel(const std::string& text) {
  // No row length applies here, so cell() is meaningful only after make_cart.
  nx_ = 0;
  grid_settings.tel_file = dir + "/bed.tel";
  write_file(grid_settings.tel_file, text);
  grid_settings.MESH_TYPE = MESH_TELESCOPING;
  GRID_TEL_READ();
  GEO_INIT();
  INTERP_FACE_WEIGHTS();
}

void BedProc::make_2dm(const std::string& text) {
  nx_ = 0;
  grid_settings.grid_file = dir + "/bed.2dm";
  write_file(grid_settings.grid_file, text);
  grid_settings.MESH_TYPE = MESH_2DM;
  GRID_2DM_READ();
  GEO_INIT();
  INTERP_FACE_WEIGHTS();
}

// Flat bed at zero and unit cell areas; no geometry or face weights are computed.
void BedProc::make_cells(int n) {
  grid_sizes.NCELLS = grid_sizes.NCELLS_FULL = n;
  grid_sizes.NCELLS_D = n;
  grid.zb.assign(uz(n), 0.0f);
  grid.areap.assign(uz(n), 1.0f);
}

void BedProc::state(int nsed, int nlay) {
  const uz nd = uz(grid_sizes.NCELLS_D), ns = uz(nsed);
  sed_params.sedtrans = true;
  sed_params.nsed = nsed;
  sed_params.singlesize = nsed == 1;
  sed_params.nlay = nlay;
  flow_clock.HYDRO_TIMESTEP = 10.0f;
  flow.iwet.assign(nd, 1);
  flow.acoef.assign(uz(grid_sizes.NMAXFACES), nd, 0.0f);
  sed_class.wsfall.assign(ns, 0.02f);
  SED_CELL_DATA& c = sed_cell;
  c.dzb.assign(nd, 0.0f);
  c.zb1.assign(nd, 0.0f);
  // Without a bed elevation for each of the NCELLS_D cells, zb1 stays at zero.
  if (grid.zb.size() == nd) c.zb1.vec() = grid.zb.vec();
  c.alphat.assign(nd, 1.0f);
  // Minus infinity lies below any bed level, so erosion never reaches it.
  c.hardbot.assign(nd, -std::numeric_limits<float>::infinity());
  for (Array2<float>* a : {&c.Ctk, &c.Ctkstar, &c.CtstarP, &c.Sb, &c.Qws, &c.QwsP, &c.dzbk, &c.pbkex})
    a->assign(nd, ns, 0.0f);
  // Fractions sum to 1 in each cell: four classes get 0.25 each. nlay must be at least 1, as layer
  // 0 is read next.
  c.pbk.assign(uz(nlay), Array2<float>(nd, ns, 1.0f / float(nsed)));
  c.pbk1 = c.pbk[0];
  c.db.assign(nd, uz(nlay), 0.2f);
  c.db1 = c.db;
}

// Full ids count from 1 along each row: with nx_ = 4, column 2 of row 1 is 2 + 1 + 4 = 7, which is
// then mapped to its active id.
int BedProc::cell(int ix, int iy) const { return grid.CELL_FULL2ACT(uz(ix + 1 + nx_ * iy)); }

std::string BedProc::diag_text() const { return read_file(diag_file_data.diag_file); }

std::vector<std::string> BedProc::diag_lines() const { return lines_of(diag_text()); }

// The initializer saves the old count before the body changes it, so the destructor can restore
// it.
Threads::Threads(int n) : old(omp_get_max_threads()) { omp_set_num_threads(n); }
Threads::~Threads() { omp_set_num_threads(old); }

}  // namespace vrx::test
