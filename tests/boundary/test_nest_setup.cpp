// Nested boundaries at set-up: cell centres, zeroed buffers and the tables
// from Cartesian and fort.14 parents; then whole nested boundaries from a
// fort.14 / fort.63 parent through set-up and run time.
#include <sys/stat.h>

#include <cmath>
#include <string>
#include <vector>

#include "boundary/boundary_test_util.h"
#include "boundary/nest.h"
#include "boundary/nest_test_util.h"
#include "flow/flow.h"
#include "grid/grid_data.h"

namespace vrx::test {
namespace {

class NestSetup : public BoundaryTest {
 public:
  void SetUp() override {
    BoundaryTest::SetUp();
    flow_clock = FLOW_CLOCK{};
    flow_clock.RAMP_FACTOR = 1.0f;
    flow = FLOW_STATE{};
  }
  // Child cells 1..n at the given global centres, as a cell string the
  // set-up finds already read.
  template <class R>
  R& boundary(std::vector<R>& list, int iparent, const std::vector<std::pair<double, double>>& pts) {
    list.emplace_back();
    R& r = list.back();
    const auto n = pts.size();
    r.idnum = 7;
    r.iparent = iparent;
    r.ncells = static_cast<int>(n);
    r.cells.assign(n);
    r.faces.assign(n, 2);
    grid.xglob.assign(n + 1, 0.0);
    grid.yglob.assign(n + 1, 0.0);
    flow.iwet.assign(n + 1, 1);
    flow.eta.assign(n + 1, 0.0f);
    for (std::size_t k = 1; k <= n; ++k) {
      r.cells(k) = static_cast<int>(k);
      grid.xglob(k) = pts[k - 1].first;
      grid.yglob(k) = pts[k - 1].second;
    }
    return r;
  }
  // A Cartesian parent of 10 m cells (4 columns, 3 rows) with origin
  // (1000, 2000), turned `angle` degrees, cell types as given.
  int cartesian_parent(const std::vector<int>& types, float angle = 0.0f) {
    write_parent_grid(dir + "/p_grid.h5", {10, 20, 30, 40}, {10, 20, 30}, types);
    BOUND_PARENT_ADD();
    BC_PARENT_TYPE& p = bnd.bcparent.back();
    p.ptype = 1;
    p.maxfaces = 4;
    NEST_PARENT_GRID_XMDF_READ(dir + "/p_grid.h5", "Grid/PROPERTIES/CellTypes", p);
    p.xorigin = 1000.0;
    p.yorigin = 2000.0;
    p.gridangle = angle;
    return bnd.nbcparent();
  }
};

// Parent cell centres in the parent's frame: column i at 10 i - 5, row j at
// 10 j - 5. A linear field there is reproduced at every covered point.
float plane(double x, double y) { return static_cast<float>(0.5 + 0.01 * x - 0.02 * y); }

template <class T>
std::vector<T> all_of(const Array2<T>& a) {
  return std::vector<T>(a.data(), a.data() + a.n1() * a.n2());
}

std::vector<float> parent_field(const BC_PARENT_TYPE& p) {
  std::vector<float> f;
  for (int k = 1; k <= p.npcells; ++k) f.push_back(p.celltype(k) == 1 ? plane(p.x(k), p.y(k)) : -999.0f);
  return f;
}

TEST_F(NestSetup, TablesFromACartesianParent) {
  const int ip = cartesian_parent(std::vector<int>(12, 1), 90.0f);
  // Global (x, y) of local (xl, yl) in a parent turned 90 degrees.
  auto global = [](double xl, double yl) { return std::pair<double, double>{1000.0 - yl, 2000.0 + xl}; };
  BC_NESTWSE_TYPE& r = boundary(bnd.bcnestwse, ip, {global(15, 15), global(17, 12), global(23.5, 21), global(80, 80)});
  r.nti = 2;
  NEST_INIT();
  EXPECT_EQ(r.nintp, 4);
  ASSERT_EQ(r.intpcell.n1(), 5u);
  EXPECT_EQ(r.intpwgt.n1(), 4u);
  // A coincident centre: one point, weight 1.
  EXPECT_EQ(r.intpcell(1, 1), 1);
  EXPECT_EQ(r.intpcell(2, 1), 6);
  EXPECT_FLOAT_EQ(r.intpwgt(1, 1), 1.0f);
  // Inside: the plane is reproduced.
  std::vector<float> out(4);
  const auto f = parent_field(rec(bnd.bcparent, ip));
  NEST_SPATIAL_INTERP(4, 4, r.intpcell, r.intpwgt, -999.0f, f, out);
  EXPECT_NEAR(out[1], plane(17, 12), 1e-5);
  EXPECT_NEAR(out[2], plane(23.5, 21), 1e-5);
  // Beyond the parent grid: no parent data.
  EXPECT_EQ(r.intpcell(1, 4), 0);
  EXPECT_EQ(out[3], -999.0f);
  // Centres and zeroed buffers of order 2.
  EXPECT_EQ(r.xbnd(2), global(17, 12).first);
  EXPECT_EQ(r.times.vec(), (std::vector<float>{0, 0, 0}));
  EXPECT_EQ(r.wsevals.n2(), 3u);
  EXPECT_EQ(r.wsebnd.size(), 4u);
}

// Inactive parent cells are never hosts, corners or neighbours, wherever
// they stand in the parent's numbering; active cells after them still are.
TEST_F(NestSetup, InactiveParentCellsAreNeverUsed) {
  // Row 1: cells 1-4, row 2: 5-8, row 3: 9-12; cells 2 and 6 inactive.
  const int ip = cartesian_parent({1, 0, 1, 1, 1, -1, 1, 1, 1, 1, 1, 1});
  BC_NESTWSEVEL_TYPE& r = boundary(bnd.bcnestwsevel, ip, {{1012, 2012}, {1032, 2022}, {1015, 2005}, {1035, 2015}});
  r.nti = 1;
  r.ntivel = 3;
  NEST_INIT();
  const BC_PARENT_TYPE& p = rec(bnd.bcparent, ip);
  EXPECT_EQ(p.nactive, 10);
  const auto f = parent_field(p);
  for (int k = 1; k <= 4; ++k) {
    for (int i = 1; i <= r.intpcell(1, k); ++i) {
      const int c = r.intpcell(i + 1, k);
      EXPECT_NE(c, 2) << "point " << k;
      EXPECT_NE(c, 6) << "point " << k;
    }
  }
  // Cells 11 and 12 (after the tenth cell in file order) are used.
  EXPECT_EQ(r.intpcell(1, 2), 4);
  std::vector<float> out(4);
  NEST_SPATIAL_INTERP(4, 4, r.intpcell, r.intpwgt, -999.0f, f, out);
  EXPECT_NEAR(out[1], plane(32, 22), 1e-5);
  EXPECT_NEAR(out[3], plane(35, 15), 1e-5);
  // Buffers of the two orders.
  EXPECT_EQ(r.times.size(), 2u);
  EXPECT_EQ(r.veltimes.size(), 4u);
  EXPECT_EQ(r.uvals.n2(), 4u);
  EXPECT_EQ(r.vbnd0.size(), 4u);
}

TEST_F(NestSetup, MissingParentIsFatal) {
  boundary(bnd.bcnestwse, 0, {{0, 0}});
  EXPECT_FATAL(NEST_INIT(), "Nested boundary 7 has no parent simulation");
}

// A fort.14 parent of two triangles whose fort.63 levels are a + b x:
// covered cells get a + b x at each level and between levels, a wet cell
// beyond the mesh the level interpolated along the string, a dry one its
// own water level, and the tables follow the mesh nodes.
TEST_F(NestSetup, MeshParentThroughSetUpAndRun) {
  grid_settings.GRID_PROJ.datum = PROJ_NAD83;
  grid_settings.GRID_PROJ.system = PROJ_UTM;
  grid_settings.GRID_PROJ.zone = 18;
  const double x0 = 500000.0, y0 = 4500000.0;
  const std::string f14 = put("fort.14", fort14_text({{x0, y0}, {x0 + 1000, y0}, {x0 + 1000, y0 + 1000}, {x0, y0 + 1000}},
                                                     {{1, 2, 3}, {1, 3, 4}}));
  auto eta = [&](double x, double t_hours) { return static_cast<float>(0.2 + 0.1 * t_hours + 1.0e-4 * (x - x0)); };
  const std::vector<double> node_x = {x0, x0 + 1000, x0 + 1000, x0};
  put("fort.63", fort63_text(4, {0, 3600, 7200}, [&](int i, double s) { return eta(node_x[i - 1], s / 3600.0); }));
  BOUND_PARENT_ADD();
  BC_PARENT_TYPE& p = bnd.bcparent.back();
  p.ctlfile = dir + "/fort.15";
  p.gridfile = f14;
  p.wsefile = dir + "/fort.63";
  p.proj = grid_settings.GRID_PROJ;
  p.starthrs = 0.0f;
  NEST_PARENT_INIT();
  BC_NESTWSE_TYPE& r = boundary(bnd.bcnestwse, 1,
                                {{x0 + 100, y0 + 50}, {x0 + 400, y0 + 500}, {x0 + 1500, y0 + 500},
                                 {x0 + 1700, y0 + 500}, {x0 + 900, y0 + 950}, {x0 + 2500, y0 + 500},
                                 {x0 + 600, y0 + 900}});
  r.nti = 1;
  flow.iwet(4) = 0;
  flow.eta(4) = 0.05f;
  NEST_INIT();
  EXPECT_EQ(r.nintp, 3);
  EXPECT_EQ(r.intpcell.n1(), 4u);
  EXPECT_EQ(r.intpcell(1, 1), 3);
  EXPECT_EQ(r.intpcell(1, 3), 0);
  NEST_PARENT_RELEASE();
  EXPECT_TRUE(p.elem2node.empty());
  for (float t : {0.0f, 0.5f, 1.25f, 1.9f}) {
    SCOPED_TRACE(t);
    flow_clock.TIME_HOURS = t;
    NEST_EVAL();
    for (int k : {1, 2, 5, 7}) EXPECT_NEAR(r.wsebnd(k), eta(grid.xglob(k), t), 1e-5) << "cell " << k;
    // Cells 3 and 6 lie beyond the mesh and cell 4 is dry: the wet ones take
    // the level interpolated between their nearest string neighbours with a
    // level (the dry cell without one is passed over), the dry one keeps its
    // own water level.
    const float v2 = eta(x0 + 400, t), v5 = eta(x0 + 900, t), v7 = eta(x0 + 600, t);
    EXPECT_NEAR(r.wsebnd(3), v2 + (v5 - v2) / 3.0f, 1e-5);
    EXPECT_EQ(r.wsebnd(4), 0.05f);
    EXPECT_NEAR(r.wsebnd(6), 0.5f * (v5 + v7), 1e-5);
  }
}

// The stand-alone set-ups give the run's tables for the same points.
TEST_F(NestSetup, StandAloneSetUpsGiveTheRunsTables) {
  ::mkdir((dir + "/runs").c_str(), 0755);
  write_parent_grid(dir + "/runs/p_grid.h5", {10, 20, 30, 40}, {10, 20, 30}, {1, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1});
  put("runs/p_wse.h5", "");
  put("runs/p_vel.h5", "");
  put("runs/p.vxcards", "GRID_FILE p_grid.h5\nGRID_CELL_TYPES Grid/PROPERTIES/CellTypes\nGRID_ANGLE 60\n"
                        "GRID_ORIGIN_X 1000\nGRID_ORIGIN_Y 2000\nSTARTING_DATE_TIME 2008-05-01 00:00:00\n");
  grid_settings.GRID_ROTATION = 330.0f;
  // Points given in the parent's frame (stored angle 300 degrees).
  std::vector<std::pair<double, double>> pts;
  const double a = 300.0 * 3.14159265358979 / 180.0;
  for (auto [xl, yl] : std::vector<std::pair<double, double>>{{12, 16}, {25, 25}, {15, 5}, {200, 200}})
    pts.emplace_back(1000 + xl * std::cos(a) - yl * std::sin(a), 2000 + xl * std::sin(a) + yl * std::cos(a));
  BOUND_PARENT_ADD();
  BC_PARENT_TYPE& p = bnd.bcparent.back();
  p.ctlfile = dir + "/runs/p.vxcards";
  p.gridfile = dir + "/runs/other_grid.h5";
  NEST_PARENT_INIT();
  BC_NESTWSE_TYPE& r = boundary(bnd.bcnestwse, 1, pts);
  NEST_INIT();

  Array1<double> x(4), y(4);
  for (int k = 1; k <= 4; ++k) {
    x(k) = pts[k - 1].first;
    y(k) = pts[k - 1].second;
  }
  double start = -999.0;
  std::string grid_file = "ignored_grid.h5", wse, wpath, vel, vpath;
  PROJECTION_TYPE proj;
  int ncells = 0, nper = 0;
  float angle = 0.0f;
  Array2<int> idx;
  Array2<float> wgt;
  NEST_PARENT_SETUP(dir + "/runs/p.vxcards", start, grid_file, ncells, proj, 4, x, y, nper, idx, wgt, wse, wpath,
                    &vel, &vpath, &angle);
  EXPECT_EQ(ncells, 12);
  EXPECT_EQ(nper, 4);
  EXPECT_EQ(grid_file, dir + "/runs/p_grid.h5");
  EXPECT_EQ(vel, dir + "/runs/p_vel.h5");
  EXPECT_NEAR(angle, 30.0 * 3.14159265 / 180.0, 1e-6);
  EXPECT_NEAR((p.startday - start) * 24.0, 0.0, 1e-9);
  EXPECT_EQ(all_of(idx), all_of(r.intpcell));
  EXPECT_EQ(all_of(wgt), all_of(r.intpwgt));
  EXPECT_EQ(idx(1, 1), 4);
  EXPECT_EQ(idx(1, 2), 1);
  EXPECT_EQ(idx(2, 2), 11);
  EXPECT_EQ(idx(1, 4), 0);

  // A fort.14 parent.
  grid_settings.GRID_PROJ.datum = PROJ_NAD83;
  grid_settings.GRID_PROJ.system = PROJ_UTM;
  grid_settings.GRID_PROJ.zone = 18;
  const double x0 = 500000.0, y0 = 4500000.0;
  const std::string f14 =
      put("fort.14", fort14_text({{x0, y0}, {x0 + 1000, y0}, {x0 + 1000, y0 + 1000}}, {{1, 2, 3}}));
  put("fort.63", fort63_text(3, {0}, [](int, double) { return 0.0f; }));
  put("sol.h5", "");
  BOUND_DEFAULTS();
  BOUND_PARENT_ADD();
  bnd.bcparent.back().ctlfile = dir + "/fort.15";
  bnd.bcparent.back().gridfile = f14;
  bnd.bcparent.back().proj = grid_settings.GRID_PROJ;
  bnd.bcparent.back().starthrs = 0.0f;
  NEST_PARENT_INIT();
  const std::vector<std::pair<double, double>> mpts = {{x0 + 600, y0 + 100}, {x0 + 100, y0 + 600}};
  BC_NESTWSE_TYPE& m = boundary(bnd.bcnestwse, 1, mpts);
  NEST_INIT();
  Array1<double> mx(2), my(2);
  for (int k = 1; k <= 2; ++k) {
    mx(k) = mpts[k - 1].first;
    my(k) = mpts[k - 1].second;
  }
  int nnodes = 0;
  PROJECTION_TYPE mproj = grid_settings.GRID_PROJ;
  std::string w63 = dir + "/fort.63", p63 = "x", vh5 = dir + "/sol.h5", ph5;
  NEST_ADCIRC_PARENT_SETUP(f14, nnodes, mproj, 2, mx, my, nper, idx, wgt, w63, p63, &vh5, &ph5, &angle);
  EXPECT_EQ(nnodes, 3);
  EXPECT_EQ(nper, 3);
  EXPECT_EQ(all_of(idx), all_of(m.intpcell));
  EXPECT_EQ(all_of(wgt), all_of(m.intpwgt));
  EXPECT_TRUE(p63.empty());
  EXPECT_EQ(ph5, "Datasets/Depth-averaged Velocity (64)");
  EXPECT_NE(diag_text().find("WARNING: Path not specified for depth-averaged current velocity in XMDF file\n"
                             "  Setting path to default:\nDatasets/Depth-averaged Velocity (64)"),
            std::string::npos)
      << diag_text();
  EXPECT_NEAR(angle, 330.0 * 3.14159265 / 180.0, 1e-5);
  std::string none = dir + "/none.63";
  EXPECT_FATAL(NEST_ADCIRC_PARENT_SETUP(f14, nnodes, mproj, 2, mx, my, nper, idx, wgt, none, p63),
               "Could not find parent water level solution file:\n.*none.63");
  std::string bad = put("bad.63", "only a title\n");
  EXPECT_FATAL(NEST_ADCIRC_PARENT_SETUP(f14, nnodes, mproj, 2, mx, my, nper, idx, wgt, bad, p63),
               "Could not read the header of parent solution file:\n.*bad.63");
}

}  // namespace
}  // namespace vrx::test
