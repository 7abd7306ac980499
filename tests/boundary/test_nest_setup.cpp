// Nested boundaries at set-up: cell centres, zeroed buffers and the tables
// from Cartesian and fort.14 parents; then whole nested boundaries from a
// fort.14 / fort.63 parent through set-up and run time.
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

}  // namespace
}  // namespace vrx::test
