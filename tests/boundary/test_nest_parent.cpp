// Parent simulations of nested boundaries: the parent control file, the
// Cartesian, telescoping and fort.14 parent grids, solution names, the
// projection rules and the parent's clock.
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "base/time.h"
#include "boundary/boundary_test_util.h"
#include "boundary/nest.h"
#include "boundary/nest_test_util.h"
#include "flow/flow.h"
#include "grid/grid_data.h"

namespace vrx::test {
namespace {

class NestParent : public BoundaryTest {
 public:
  void SetUp() override {
    BoundaryTest::SetUp();
    flow_clock = FLOW_CLOCK{};
    ::mkdir((dir + "/runs").c_str(), 0755);
  }
  // Reads a control file of the given text written as runs/parent.vxcards.
  struct Read {
    std::string grid, wse, wsepath, vel, velpath, celltypes;
    PROJECTION_TYPE proj;
    double start = -999.0, ox = -1.0, oy = -1.0;
    float angle = -1.0f;
    bool tel = true;
  };
  Read read(const std::string& text, bool with_vel = true) {
    const std::string ctl = put("runs/parent.vxcards", text);
    Read r;
    NEST_PARENT_CARDS_READ(ctl, r.grid, r.proj, r.wse, r.wsepath, with_vel ? &r.vel : nullptr,
                           with_vel ? &r.velpath : nullptr, r.start, r.celltypes, r.ox, r.oy, r.angle, r.tel);
    return r;
  }
};

TEST_F(NestParent, ControlFileCards) {
  put("runs/parent_wse.h5", "");
  put("runs/parent_vel.h5", "");
  // No output cards: the names this model writes beside the control file.
  Read r = read("GRID_CELL_TYPES Grid/PROPERTIES/CellTypes\n");
  EXPECT_EQ(r.wse, dir + "/runs/parent_wse.h5");
  EXPECT_EQ(r.wsepath, "Simulation/Water_Elevation");
  EXPECT_EQ(r.vel, dir + "/runs/parent_vel.h5");
  EXPECT_EQ(r.velpath, "Simulation/Current_Velocity");
  EXPECT_EQ(r.celltypes, "Grid/PROPERTIES/CellTypes");
  EXPECT_EQ(r.angle, 0.0f);
  EXPECT_EQ(r.ox, 0.0);
  EXPECT_FALSE(r.tel);
  EXPECT_EQ(r.start, -999.0);

  r = read("SIMULATION_LABEL Bay\nGRID_FILE grid.h5\nGRID_ANGLE 30\nGRID_ORIGIN_X 1.5 km\nGRID_ORIGIN_Y 4500123.25\n"
           "STARTING_DATE_TIME 2008-05-01 12:30:00\n");
  EXPECT_EQ(r.wsepath, "Bay/Water_Elevation");
  EXPECT_EQ(r.velpath, "Bay/Current_Velocity");
  EXPECT_EQ(r.grid, dir + "/runs/grid.h5");
  EXPECT_EQ(r.angle, 330.0f);
  EXPECT_DOUBLE_EQ(r.ox, 1500.0);
  EXPECT_DOUBLE_EQ(r.oy, 4500123.25);
  double want = 0.0;
  time_cal2dayfrac(2008, 5, 1, 12, 30, 0, want);
  EXPECT_DOUBLE_EQ(r.start, want);

  // A julian date with its hour; a relative name with a folder lies in the
  // parent control file's folder, as a bare name does;
  // a lower-case card is not a card; cards after line 1000 are read.
  std::string text = "grid_file other.h5\nTELESCOPING /data/p.tel\nSTARTING_JDATE 08123\nSTARTING_JDATE_HOUR 6\n";
  for (int i = 0; i < 1200; ++i) text += "! comment line\n";
  text += "GLOBAL_WATER_LEVEL_OUTPUT levels.h5\nVEL_OUT_FILE out/v.h5\n";
  r = read(text);
  EXPECT_EQ(r.grid, "/data/p.tel");
  EXPECT_TRUE(r.tel);
  time_cal2dayfrac(2008, 5, 2, 6, 0, 0, want);
  EXPECT_DOUBLE_EQ(r.start, want);
  EXPECT_EQ(r.wse, dir + "/runs/levels.h5");
  EXPECT_EQ(r.vel, dir + "/runs/out/v.h5");

  // A julian date alone gives no start.
  EXPECT_EQ(read("STARTING_JDATE 85032\n").start, -999.0);
}

TEST_F(NestParent, SolutionFileNames) {
  // Only the combined solution file: both names become it.
  put("runs/parent_sol.h5", "");
  Read r = read("");
  EXPECT_EQ(r.wse, dir + "/runs/parent_sol.h5");
  EXPECT_EQ(r.vel, dir + "/runs/parent_sol.h5");
  std::remove((dir + "/runs/parent_sol.h5").c_str());
  // A water-level-only parent: velocity names are neither derived nor
  // tested when no boundary needs velocities.
  put("runs/parent_wse.h5", "");
  r = read("", false);
  EXPECT_EQ(r.wse, dir + "/runs/parent_wse.h5");
  EXPECT_TRUE(r.vel.empty());
  EXPECT_FATAL(read(""), "ERROR: Could not find parent velocity solution file:\n.*runs/parent_sol.h5");
  std::remove((dir + "/runs/parent_wse.h5").c_str());
  EXPECT_FATAL(read(""), "ERROR: Could not find parent wse solution file:\n.*runs/parent_sol.h5");
}

TEST_F(NestParent, ControlFileFailures) {
  put("runs/parent_wse.h5", "");
  put("runs/parent_vel.h5", "");
  struct Case {
    std::string text, message;
  };
  for (const Case& c : {
           Case{"GRID_ORIGIN_X east\n", "Card value is not a number\n.*runs/parent.vxcards, line 1"},
           Case{"GRID_ANGLE\n", "Missing Card Value\n.*runs/parent.vxcards, line 1"},
           Case{"\nSTARTING_DATE_TIME 2008-13-01 00:00:00\n", "Could not read date:.*\n.*\n.*parent.vxcards, line 2"},
           Case{"STARTING_JDATE 8123\n", "Date is not YYDDD"},
           Case{"STARTING_JDATE_HOUR 6\n", "No STARTING_JDATE before the hour"},
           Case{"GRID_FILE\n", "Missing Card Value"},
       }) {
    SCOPED_TRACE(c.text);
    EXPECT_FATAL(read(c.text), c.message);
  }
  std::string g, w, wp;
  PROJECTION_TYPE pr;
  double s = 0, ox = 0, oy = 0;
  float a = 0;
  bool tel = false;
  EXPECT_FATAL(NEST_PARENT_CARDS_READ(dir + "/none.vxcards", g, pr, w, wp, nullptr, nullptr, s, g, ox, oy, a, tel),
               "ERROR: Could not find parent control file:\n.*none.vxcards");
}

// The child's and the parent's projections must both be local or both not.
TEST_F(NestParent, ProjectionRules) {
  put("runs/parent_wse.h5", "");
  const std::string utm = "HORIZONTAL_PROJECTION_BEGIN\nDATUM NAD83\nSYSTEM UTM\nZONE 18\nUNITS METERS\n"
                          "HORIZONTAL_PROJECTION_END\n";
  grid_settings.GRID_PROJ.datum = PROJ_NAD83;
  grid_settings.GRID_PROJ.system = PROJ_UTM;
  grid_settings.GRID_PROJ.zone = 18;
  const Read r = read(utm, false);
  EXPECT_EQ(r.proj.system, PROJ_UTM);
  EXPECT_EQ(r.proj.zone, 18);
  EXPECT_FATAL(read("", false), "does not have a local projection\n.*must also have a non-local projection");
  grid_settings.GRID_PROJ = PROJECTION_TYPE{};
  EXPECT_FATAL(read(utm, false), "has a local projection\n.*Simulatation must also have a local projection");
}

// A Cartesian parent of 3 columns and 2 rows with stretched columns.
TEST_F(NestParent, CartesianGrid) {
  const std::string f = dir + "/p_grid.h5";
  write_parent_grid(f, {10, 30, 60}, {5, 10}, {1, 1, 3, 0, -2, 1});
  BC_PARENT_TYPE p;
  NEST_PARENT_GRID_XMDF_READ(f, "Grid/PROPERTIES/CellTypes", p);
  ASSERT_EQ(p.npcells, 6);
  EXPECT_EQ(p.nactive, 4);  // the cells of type 1, a positive type counting as 1
  EXPECT_EQ(p.celltype.vec(), (std::vector<int>{1, 1, 1, 0, -2, 1}));
  EXPECT_EQ(p.x.vec(), (std::vector<double>{5, 20, 45, 5, 20, 45}));
  EXPECT_EQ(p.y.vec(), (std::vector<double>{2.5, 2.5, 2.5, 7.5, 7.5, 7.5}));
  EXPECT_EQ(p.dx(3), 30.0f);
  EXPECT_EQ(p.dy(4), 5.0f);
  // Slots north, east, south, west.
  EXPECT_EQ(p.cell2cell(2, 3), 0);
  EXPECT_EQ(p.cell2cell(4, 4), 0);
  EXPECT_EQ(p.cell2cell(1, 3), 6);
  EXPECT_EQ(p.cell2cell(3, 3), 0);
  EXPECT_EQ(p.cell2cell(3, 5), 2);
  EXPECT_EQ(p.cell2cell(4, 5), 4);
  EXPECT_EQ(p.facedir(3, 5), 3);
  EXPECT_EQ(p.ncface(1), 4);

  BC_PARENT_TYPE q;
  write_parent_grid(dir + "/bad_grid.h5", {10, 30, 60}, {5, 10}, {1, 1, 1, 1, 1});
  EXPECT_FATAL(NEST_PARENT_GRID_XMDF_READ(dir + "/bad_grid.h5", "Grid/PROPERTIES/CellTypes", q),
               "CellTypes must hold a value per cell\n  Columns: 3, rows: 2, cell types: 5\n.*bad_grid.h5");
  EXPECT_FATAL(NEST_PARENT_GRID_XMDF_READ(f, "", q), "no GRID_CELL_TYPES card");
  EXPECT_FATAL(NEST_PARENT_GRID_XMDF_READ(f, "Mesh/PROPERTIES/CellTypes", q),
               "missing cell-type group\n  Path: Mesh/PROPERTIES/\n.*p_grid.h5");
  EXPECT_FATAL(NEST_PARENT_GRID_XMDF_READ(dir + "/none.h5", "Grid/PROPERTIES/CellTypes", q),
               "Could not open parent grid file:");
}

TEST_F(NestParent, TelescopingGrid) {
  std::string t = "telescoping parent\n0.0 0.0 0.0 3\n";
  t += "1 5.0 5.0 10.0 10.0 0 0 2 3 0 0 0 0 4.0\n";
  t += "2 12.5 7.5 5.0 5.0 0 0 0 0 0 0 1 0 4.0\n";
  t += "3 12.5 2.5 5.0 5.0 0 0 0 0 0 0 1 0 -999.0\n";
  BC_PARENT_TYPE p;
  NEST_PARENT_GRID_READ(put("p.tel", t), p);
  ASSERT_EQ(p.npcells, 3);
  EXPECT_EQ(p.nactive, 2);
  EXPECT_EQ(p.celltype.vec(), (std::vector<int>{1, 1, 0}));
  EXPECT_EQ(p.ncface(1), 2);
  EXPECT_EQ(p.cell2cell(1, 1), 2);
  EXPECT_EQ(p.facedir(1, 1), 2);
  EXPECT_EQ(p.cell2cell(2, 1), 3);
  EXPECT_EQ(p.facedir(2, 1), 2);
  EXPECT_EQ(p.x(2), 12.5);
  EXPECT_EQ(p.dy(2), 5.0f);

  // Neighbour ids 0, 0, 2, 3, 0, 0, 0, 4 fill three slots.
  std::string u = "tel\n0 0 0 4\n1 0 0 1 1 0 0 2 3 0 0 0 4 1\n2 1 0 1 1 0 0 0 0 0 0 1 0 1\n";
  u += "3 1 1 1 1 0 0 0 0 0 0 1 0 1\n4 -1 0 1 1 0 0 1 0 0 0 0 0 1\n";
  BC_PARENT_TYPE q;
  NEST_PARENT_GRID_READ(put("q.tel", u), q);
  EXPECT_EQ(q.ncface(1), 3);
  EXPECT_EQ(q.cell2cell(3, 1), 4);
  EXPECT_EQ(q.facedir(3, 1), 4);

  struct Case {
    std::string text, message;
  };
  for (const Case& c : {
           Case{"tel\n0 0 0 1\n1 0 0 1 1 1 1 1 1 1 1 1 0 1\n", "cell 1 has more than 6 neighbours\n.*\n  Line: 3"},
           Case{"tel\n0 0 0 1\n1 0 0 1 1 2 0 0 0 0 0 0 0 1\n", "cell 1 names neighbour 2, not a cell of the grid"},
           Case{"tel\n0 0 0 2\n1 0 0 1 1 0 0 0 0 0 0 0 0 1\n", "the file ends before cell 2 of 2"},
           Case{"tel\n0 0 0 1\n1 0 0 x 1 0 0 0 0 0 0 0 0 1\n", "unreadable value in the record of cell 1"},
           // A declared count the file does not hold stops at the file's end
           // (the cells are gathered before anything is sized by it).
           Case{"tel\n0 0 0 2000000000\n1 0 0 1 1 0 0 0 0 0 0 0 0 1\n",
                "the file ends before cell 2 of 2000000000\n  File: .*bad.tel\n  Line: 3"},
       }) {
    SCOPED_TRACE(c.text);
    BC_PARENT_TYPE r;
    EXPECT_FATAL(NEST_PARENT_GRID_READ(put("bad.tel", c.text), r), c.message);
  }
  BC_PARENT_TYPE r;
  EXPECT_FATAL(NEST_PARENT_GRID_READ(dir + "/none.tel", r),
               "Could not find parent grid:\n.*none.tel\n   Make sure path is assigned to parent grid.");
}

// The parent's time zero on the child's clock comes from the child's final
// start day, whichever card came first; a start date of the boundary input
// wins over the control file's, an offset stands as given.
TEST_F(NestParent, ParentClock) {
  write_parent_grid(dir + "/runs/parent_grid.h5", {10, 20}, {10}, {1, 1});
  put("runs/parent_wse.h5", "");
  put("runs/parent.vxcards", "GRID_CELL_TYPES Grid/PROPERTIES/CellTypes\nSTARTING_DATE_TIME 2008-05-01 00:00:00\n");
  double child = 0.0, given = 0.0;
  time_cal2dayfrac(2008, 5, 1, 12, 0, 0, child);
  time_cal2dayfrac(2008, 5, 1, 6, 0, 0, given);
  struct Case {
    double startday;
    float starthrs;
    float want;
  };
  for (const Case& c : {Case{-999.0, -999.0f, -12.0f}, Case{given, -999.0f, -6.0f}, Case{-999.0, 3.0f, 3.0f}}) {
    BOUND_DEFAULTS();
    BOUND_PARENT_ADD();
    BC_PARENT_TYPE& p = bnd.bcparent.back();
    p.ctlfile = dir + "/runs/parent.vxcards";
    p.gridfile = dir + "/runs/parent_grid.h5";
    p.startday = c.startday;
    p.starthrs = c.starthrs;
    p.nti = 2;
    flow_clock.START_SERIAL_DAY = child;
    NEST_PARENT_INIT();
    EXPECT_EQ(p.ptype, 1);
    EXPECT_EQ(p.maxfaces, 4);
    EXPECT_EQ(p.timefac, 1.0f);
    EXPECT_NEAR(p.starthrs, c.want, 1e-4) << c.startday << " " << c.starthrs;
    EXPECT_NEAR((p.startday - child) * 24.0, c.want, 1e-6);
    EXPECT_EQ(p.times.size(), 3u);
    EXPECT_EQ(p.wsevals.n1(), 2u);
    EXPECT_EQ(p.wsevals.n2(), 3u);
    EXPECT_EQ(p.wsepath, "Simulation/Water_Elevation");
    EXPECT_TRUE(p.uvals.empty());
  }
  // No start anywhere: fatal, naming the parent.
  put("runs/parent.vxcards", "GRID_CELL_TYPES Grid/PROPERTIES/CellTypes\n");
  bnd.bcparent.back().startday = -999.0;
  bnd.bcparent.back().starthrs = -999.0f;
  EXPECT_FATAL(NEST_PARENT_INIT(), "No start date or reference time for the parent simulation\n.*runs/parent.vxcards");
}

// A fort.14 parent: nodes in the child's projection, the default projection
// for a mesh given without one, times in seconds.
TEST_F(NestParent, MeshParent) {
  const std::string f14 = put("fort.14", fort14_text({{-70, 40}, {-69, 40}, {-70, 41}}, {{1, 2, 3}}));
  grid_settings.GRID_PROJ.datum = PROJ_NAD83;
  grid_settings.GRID_PROJ.system = PROJ_GEOGRAPHIC;
  grid_settings.GRID_PROJ.units = PROJ_DEGREES;
  BOUND_PARENT_ADD();
  BC_PARENT_TYPE& p = bnd.bcparent.back();
  p.ctlfile = dir + "/fort.15";
  p.gridfile = f14;
  p.starthrs = -12.0f;
  p.usevel = true;
  p.ntivel = 3;
  NEST_PARENT_INIT();
  EXPECT_EQ(p.ptype, 2);
  EXPECT_EQ(p.maxfaces, 3);
  EXPECT_EQ(p.npcells, 3);
  EXPECT_EQ(p.nelem, 1);
  EXPECT_EQ(p.elem2node(3, 1), 3);
  EXPECT_NEAR(p.x(2), -69.0, 1e-9);
  EXPECT_NEAR(p.y(3), 41.0, 1e-9);
  EXPECT_EQ(p.timefac, 1.0f / 3600.0f);
  EXPECT_EQ(p.starthrs, -12.0f);
  EXPECT_EQ(p.proj.datum, PROJ_NAD83);
  EXPECT_EQ(p.proj.system, PROJ_GEOGRAPHIC);
  EXPECT_EQ(p.proj.units, PROJ_DEGREES);
  EXPECT_EQ(p.veltimes.size(), 4u);
  EXPECT_EQ(p.uvals.n2(), 4u);
  EXPECT_NE(diag_text().find("WARNING: No horizontal projection defined for ADCIRC grid\n"
                             "   Assuming Geographic, NAD83, Degrees"),
            std::string::npos);
  p.starthrs = -999.0f;
  p.startday = -999.0;
  EXPECT_FATAL(NEST_PARENT_INIT(), "No start date or reference time for the parent simulation\n.*fort.15");
}

// A control file whose extension is in capitals is this model's; a parent
// without a velocity boundary needs no velocity solution.
TEST_F(NestParent, ControlFileExtensionInAnyCase) {
  write_parent_grid(dir + "/runs/g.h5", {10, 20}, {10}, {1, 1});
  put("runs/P_wse.h5", "");
  put("runs/P.VXCARDS", "GRID_FILE g.h5\nGRID_CELL_TYPES Grid/PROPERTIES/CellTypes\n"
                        "STARTING_DATE_TIME 2015-01-01 00:00:00\n");
  time_cal2dayfrac(2015, 1, 1, 0, 0, 0, flow_clock.START_SERIAL_DAY);
  BOUND_PARENT_ADD();
  BC_PARENT_TYPE& p = bnd.bcparent.back();
  p.ctlfile = dir + "/runs/P.VXCARDS";
  NEST_PARENT_INIT();
  EXPECT_EQ(p.ptype, 1);
  EXPECT_EQ(p.npcells, 2);
  EXPECT_EQ(p.gridfile, dir + "/runs/g.h5");
  EXPECT_EQ(p.wsefile, dir + "/runs/P_wse.h5");
  EXPECT_TRUE(p.velfile.empty());
  EXPECT_EQ(p.starthrs, 0.0f);
}

}  // namespace
}  // namespace vrx::test
