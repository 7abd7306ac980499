// Solver-failure report: sections by equation, grid kind and run mode, and
// whole reports from parallel loops.
#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <string>
#include <vector>

#include "coupling/steering.h"
#include "grid/grid_data.h"
#include "base/diag.h"
#include "program/solver_dump.h"
#include "program/area_hooks.h"
#include "program/output_hooks.h"
#include "program/program_areas.h"
#include "support/test_support.h"

namespace vrx {
namespace {

// The value record that follows a label record.
std::string after(const std::vector<std::string>& l, const std::string& label) {
  // The text must match a whole record, leading space included. The first match wins, and a label
  // that is the last record counts as missing, so a test can check that a record is absent by
  // expecting "<missing>".
  auto it = std::find(l.begin(), l.end(), " " + label);
  if (it == l.end() || it + 1 == l.end()) return "<missing>";
  return *(it + 1);
}

// Cell 2 of a three-cell row is the cell under test, and each of its fields gets a value that can
// be recognised in the report. The state lives in globals shared by the whole test program, so
// SetUp builds it anew and TearDown puts it back. A test may therefore change the grid kind, run
// mode or sediment switches freely.
class SolverDump : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = test::make_temp_dir("solver_dump");
    diag_file_data.diag_file = dir_ + "/VRX_DIAG.txt";
    STEERING_DEFAULTS();
    // In this mode the report has no wave record; the second test switches to 3 to get one.
    steering.run_mode = 2;
    // Three active cells in a row (full ids 4, 5, 6) and their ghosts.
    grid_sizes = GRID_SIZES{};
    grid_sizes.NCELLS = 3;
    // Three active cells and five ghosts; the per-cell arrays below are sized to match.
    grid_sizes.NCELLS_D = 8;
    grid_settings.MESH_TYPE = MESH_CARTESIAN;
    grid.CELL_ACT2FULL.assign(8, 0);
    // Active cell 2 becomes full id 5, so the report shows a different number from the one passed
    // in.
    for (int i = 1; i <= 3; ++i) grid.CELL_ACT2FULL(i) = i + 3;
    grid.ncface.assign(8, 1);
    for (int i = 1; i <= 3; ++i) grid.ncface(i) = 4;
    grid.cell2cell.assign(4, 8, 0);
    const int c2c[4] = {4, 3, 5, 1};  // cell 2: north ghost 4, east 3, south ghost 5, west 1
    for (int k = 1; k <= 4; ++k) grid.cell2cell(k, 2) = c2c[k - 1];
    grid.xglob.assign(8, 0.0f);
    grid.yglob.assign(8, 0.0f);
    grid.xglob(2) = 105.5f;
    grid.yglob(2) = 207.25f;
    grid.x.assign(8, 0.0f);
    grid.y.assign(8, 0.0f);
    grid.x(2) = 15.0f;
    grid.y(2) = 5.0f;
    grid.CELL_I.assign(8, 0);
    grid.CELL_J.assign(8, 0);
    grid.CELL_I(2) = 2;
    grid.CELL_J(2) = 1;
    grid.zb.assign(8, -2.0f);
    grid.dsxy.assign(4, 8, 1.0f);
    FLOW_DEFAULTS();
    FLOW_ALLOC();
    // The values follow the cell number so that each neighbour can be told apart. Cell 2 has
    // neighbours 4, 3, 5, 1, which gives wet flags 0 1 1 1 and depths 2.0 1.5 2.5 0.5. The factor
    // 9.81 makes p times gravinv print as the plain cell number, 2.0 for cell 2.
    for (int i = 1; i <= 8; ++i) {
      flow.iwet(i) = i % 2;
      flow.p(i) = 9.81f * i;
      flow.h(i) = 0.5f * i;
    }
    flow.iwet1.assign(8, 0);
    flow.h1.assign(8, 0.0f);
    for (int k = 1; k <= 4; ++k) flow.flux(k, 2) = 0.25f * k;
    // Also the iteration shown in the sediment section when the caller passes none.
    flow_clock.FLOW_ITER = 7;
    sed_params = SED_PARAMS{};
  }
  void TearDown() override {
    FLOW_DEALLOC();
    grid = GRID_ARRAYS{};
    grid_sizes = GRID_SIZES{};
    sed_cell = SED_CELL_DATA{};
    sed_params = SED_PARAMS{};
    wave_forcing = WAVE_FORCING{};
    STEERING_DEFAULTS();
    diag_file_data.diag_file = "VRX_DIAG.txt";
  }
  // A negative sed_iter selects the call with two arguments, so the fallback to the flow iteration
  // is tested too.
  std::vector<std::string> dump(int cell, int code, int sed_iter = -1) {
    testing::internal::CaptureStdout();
    if (sed_iter < 0) DIAG_SOLVER_DUMP(cell, code); else DIAG_SOLVER_DUMP(cell, code, sed_iter);
    return test::lines_of(testing::internal::GetCapturedStdout());
  }
  std::string dir_;
};

TEST_F(SolverDump, MomentumOnCartesianGrid) {
  const auto l = dump(2, 2);
  ASSERT_GE(l.size(), 6u);
  EXPECT_EQ(l[0], "");
  EXPECT_EQ(l[1], "ERROR in solving the U-momentum equation");
  EXPECT_EQ(l[2], " Flow Iteration: 7");
  EXPECT_EQ(l[3], " Cell ID: 5");
  EXPECT_EQ(l[4], " Global Coordinates: 105.5 207.25");
  EXPECT_EQ(l[5], "  i: 2, j: 1");
  EXPECT_EQ(l.size(), 6u + 2 * 19);  // nineteen label and value pairs
  EXPECT_EQ(after(l, "iwet(i),iwet1(i)"), " 0 0");
  EXPECT_EQ(after(l, "zb(i),p(i)*gravinv,pp(i),h(i),h1(i)"), " -2.0 2.0 0.0 1.0 0.0");
  EXPECT_EQ(after(l, "cell2cell(1:ncface(i),i)"), " 4 3 5 1");
  EXPECT_EQ(after(l, "iwet(cell2cell(1:ncface(i),i))"), " 0 1 1 1");
  EXPECT_EQ(after(l, "h(cell2cell(1:ncface(i),i)"), " 2.0 1.5 2.5 0.5");
  EXPECT_EQ(after(l, "(flux(k,i),k=1,ncface(i))"), " 0.25 0.5 0.75 1.0");
  EXPECT_EQ(after(l, "Whgt(i),Wper(i),Wlen(i)"), "<missing>");
  // The same report is in the diagnostic file.
  const auto f = test::lines_of(test::read_file(dir_ + "/VRX_DIAG.txt"));
  // The folder is new for each test and this is its only dump, so the file must equal the screen
  // output line for line.
  EXPECT_EQ(f, l);
}

TEST_F(SolverDump, CodesGridKindsAndRunModes) {
  {
    const auto l = dump(2, 7);  // unknown code: no heading, the rest as usual
    EXPECT_EQ(l[1], " Flow Iteration: 7");
  }
  {
    // Without a Cartesian grid the i, j line goes, and the coordinates come from x and y (15, 5)
    // instead of xglob and yglob. These settings stay in force for the next block.
    grid_settings.MESH_TYPE = MESH_2DM;
    grid.CELL_ACT2FULL.clear();  // no map: the active id is shown
    steering.run_mode = 3;
    const auto l = dump(2, 1);
    EXPECT_EQ(l[1], "ERROR in solving the pressure equation");
    EXPECT_EQ(l[3], " Cell ID: 2");
    EXPECT_EQ(l[4], " Global Coordinates: 15.0 5.0");
    for (const auto& s : l) EXPECT_NE(s.rfind("  i: ", 0), 0u);
    // Wave fields not allocated in this run print as "-".
    EXPECT_EQ(after(l, "Whgt(i),Wper(i),Wlen(i)"), " - - -");
    EXPECT_EQ(after(l, "us(i),vs(i)"), " 0.0 0.0");
  }
  {
    // A cell without faces gives empty per-face records; a cell beyond the
    // arrays prints "-" and reads nothing outside them.
    grid.ncface(2) = 0;
    const auto l = dump(2, 5);
    EXPECT_EQ(l[1], "ERROR in solving the salinity transport equation");
    EXPECT_EQ(after(l, "cell2cell(1:ncface(i),i)"), "");
    // The arrays end at 8, so cell 99 has no entry in them.
    const auto far = dump(99, 3);
    EXPECT_EQ(after(far, "u(i),v(i),uv(i),u1(i),v1(i)"), " - - - - -");
  }
}

TEST_F(SolverDump, SedimentSections) {
  sed_params.sedtrans = true;
  sed_params.singlesize = false;
  sed_params.nsed = 3;
  sed_params.nlay = 1;  // only the mixing layer exists
  sed_class.wsfall.assign(3, 0.01f);
  sed_cell.alphat.assign(8, 0.5f);
  sed_cell.dzb.assign(8, 0.0f);
  for (Array2<float>* a : {&sed_cell.Sb, &sed_cell.varsigma, &sed_cell.CtstarP, &sed_cell.Ctkstar,
                           &sed_cell.btk, &sed_cell.btk1, &sed_cell.Ctk, &sed_cell.Ctk1,
                           &sed_cell.dzbk, &sed_cell.pbk1, &sed_cell.rsk})
    a->assign(8, 3, 0.0f);
  for (int ks = 1; ks <= 3; ++ks) sed_cell.Ctk(2, ks) = 0.001f * ks;
  // The outer index is the layer, and each layer holds cells by size classes. With one layer, the
  // records for layer 2 must be absent.
  sed_cell.pbk.assign(1, Array2<float>(8, 3, 0.25f));
  sed_cell.db.assign(8, 1, 0.1f);
  sed_cell.db1.assign(8, 1, 0.1f);
  {
    const auto l = dump(2, 4, 12);
    EXPECT_EQ(l[1], "ERROR in solving the sediment transport equation");
    EXPECT_EQ(std::count(l.begin(), l.end(), " Sediment Iteration: 12"), 1);
    EXPECT_EQ(after(l, "(Ctk(i,ks),ks=1,nsed)"), " 0.001 0.002 0.003");
    EXPECT_EQ(after(l, "(pbk(i,ks,1),ks=1,nsed)"), " 0.25 0.25 0.25");
    EXPECT_EQ(after(l, "db(i,1),db1(i,1)"), " 0.1 0.1");
    EXPECT_EQ(after(l, "(pbk(i,ks,2),ks=1,nsed)"), "<missing>");
    EXPECT_EQ(after(l, "db(i,2),db1(i,2)"), "<missing>");
    // The sediment section adds its iteration line and fifteen pairs to the 44 lines of the flow
    // report: 44 + 1 + 30 = 75.
    EXPECT_EQ(l.size(), 6u + 2 * 19 + 1 + 2 * 15);
  }
  {
    // A single size class shortens the section to five pairs, 55 lines in all.
    sed_params.singlesize = true;
    sed_params.nsed = 1;
    const auto l = dump(2, 4);
    EXPECT_EQ(std::count(l.begin(), l.end(), " Sediment Iteration: 7"), 1);
    EXPECT_EQ(after(l, "Ctk(i,1),Ctk1(i,1)"), " 0.001 0.0");
    EXPECT_EQ(l.size(), 6u + 2 * 19 + 1 + 2 * 5);
  }
}

TEST_F(SolverDump, ReportsFromParallelLoopsStayWhole) {
  testing::internal::CaptureStdout();
  omp_set_num_threads(4);
#pragma omp parallel for schedule(static)
  for (int n = 0; n < 16; ++n) DIAG_SOLVER_DUMP(1 + n % 3, 1 + n % 3);
  // The thread count outlasts this test, so it is set back for those that follow.
  omp_set_num_threads(omp_get_num_procs());
  const auto l = test::lines_of(testing::internal::GetCapturedStdout());
  const std::size_t per_report = 6 + 2 * 19;
  ASSERT_EQ(l.size(), 16 * per_report);
  for (std::size_t r = 0; r < 16; ++r) {
    EXPECT_EQ(l[r * per_report], "");
    EXPECT_EQ(l[r * per_report + 1].rfind("ERROR in solving the ", 0), 0u);
    EXPECT_EQ(l[r * per_report + 2], " Flow Iteration: 7");
  }
}

}  // namespace
}  // namespace vrx
