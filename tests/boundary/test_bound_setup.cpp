// Boundary set-up: cell strings registered by kind, the closed-boundary face
// list, and the kind set-ups (flux direction and units, gradient offsets,
// incident-tide lags, curve conditioning, cross-shore orientation).
#include <cmath>

#include "boundary/bound_eval.h"
#include "boundary/boundary_test_util.h"
#include "flow/flow.h"
#include "flow/flow_imp.h"
#include "grid/grid_data.h"

namespace vrx::test {
namespace {

constexpr int N = 1, E = 2, S = 3, W = 4;

class BoundSetup : public BoundaryTest {
 public:
  void SetUp() override {
    BoundaryTest::SetUp();
    flow_settings = FLOW_SETTINGS{};
    flow_clock = FLOW_CLOCK{};
    wall_faces = WALL_FACES{};
    flow_step_hooks = FLOW_STEP_HOOKS{};
    flow_hooks = FLOW_HOOKS{};
    connect_boundary_hooks();
  }
  // An nx x ny Cartesian basin of square cells of size dx, bed depth(ix, iy)
  // below datum; cell ids run row by row from the south-west corner.
  void basin(int nx, int ny, float dx, float (*depth)(int, int) = nullptr) {
    nx_ = nx;
    grid_settings.grid_file =
        put("basin.cart", cart_text(nx, ny, dx, [depth](int ix, int iy) { return depth ? depth(ix, iy) : 5.0f; }));
    GRID_CART_READ();
    GEO_INIT();
  }
  int id(int ix, int iy) const { return ix + 1 + nx_ * iy; }
  // A ".bid" file of the given strings (full ids); string k has ID k.
  std::string bid(const std::vector<std::vector<int>>& strings) {
    return put("strings.bid", bid_text(strings));
  }
  std::vector<int> west() const { return edge(0, 0, 0, 1); }
  std::vector<int> east() const { return edge(nx_ - 1, 0, 0, 1); }
  std::vector<int> south() const { return edge(0, 0, 1, 0); }
  std::vector<int> north() const { return edge(0, ny(), 1, 0); }
  int ny() const { return grid_settings.NCELLS_Y - 1; }
  std::vector<int> edge(int ix, int iy, int dx, int dy) const {
    std::vector<int> v;
    for (int k = 0; k < (dx ? nx_ : grid_settings.NCELLS_Y); ++k) v.push_back(id(ix + k * dx, iy + k * dy));
    return v;
  }
  template <class T>
  T& head(T& r, const std::string& file, int sid) {
    r.bidfile = file;
    r.bidpath = std::to_string(sid);
    r.idnum = sid;
    r.idtype = 1;
    return r;
  }
  BC_FLUX_TYPE& flux(const std::string& file, int sid) {
    BOUND_FLUX_ADD();
    BC_FLUX_TYPE& r = head(bnd.bcflux.back(), file, sid);
    r.iqtype = 1;
    r.qconst = 2.0f;
    return r;
  }
  BC_WSE_TYPE& wse(const std::string& file, int sid) {
    BOUND_WSE_ADD();
    return head(bnd.bcwse.back(), file, sid);
  }
  BC_TIDAL_TYPE& tidal(const std::string& file, int sid) {
    BOUND_TIDAL_ADD();
    return head(bnd.bctidal.back(), file, sid);
  }
  int nx_ = 0;
};

TEST_F(BoundSetup, WallFacesLeaveOutTheGhostsOfEveryString) {
  basin(10, 10, 100.0f);
  BOUND_INIT();
  EXPECT_EQ(wall_faces.nwallfaces, 40);
  EXPECT_EQ(bnd.ncellstrings, 0);

  BOUND_DEFAULTS();
  const std::string f = bid({west()});
  flux(f, 1);
  BOUND_INIT();
  EXPECT_EQ(wall_faces.nwallfaces, 30);
  // Ordered by cell, then face; no west face is left.
  for (int k = 1; k <= wall_faces.nwallfaces; ++k) {
    EXPECT_NE(wall_faces.wall_face(k), W);
    if (k > 1) {
      EXPECT_LE(wall_faces.wall_cell(k - 1), wall_faces.wall_cell(k));
    }
  }
}

TEST_F(BoundSetup, StringsRegisterByKindCodeWhateverTheCardOrder) {
  basin(10, 10, 100.0f);
  const std::string f = bid({east(), west(), north()});
  wse(f, 1);
  flux(f, 2);
  flux(f, 3);
  BOUND_INIT();
  ASSERT_EQ(bnd.ncellstrings, 3);
  EXPECT_EQ(bnd.cellstrings[0].id, 1);
  EXPECT_EQ(bnd.cellstrings[1].id, 1);
  EXPECT_EQ(bnd.cellstrings[2].id, 3);
  // The flux strings in record order: west, then north.
  EXPECT_EQ(bnd.cellstrings[0].faces(1), W);
  EXPECT_EQ(bnd.cellstrings[1].faces(1), N);
  EXPECT_EQ(bnd.cellstrings[2].faces(1), E);
  EXPECT_EQ(bnd.cellstrings[1].ncells, 10);
  EXPECT_EQ(wall_faces.nwallfaces, 10);
  for (int k = 1; k <= 10; ++k) EXPECT_EQ(wall_faces.wall_face(k), S);
}

TEST_F(BoundSetup, FluxUnitsTurnTheConstantIntoTheBoundarysTotal) {
  basin(10, 10, 100.0f);
  const std::string f = bid({west()});
  struct Case {
    int units;
    float total;
  };
  for (const Case& c : {Case{0, 20.0f}, Case{1, 2.0f}, Case{2, 2.0f * 0.028316848f},
                        Case{3, 20.0f * 0.028316848f}}) {
    BOUND_DEFAULTS();
    flux(f, 1).iunits = c.units;
    BOUND_INIT();
    EXPECT_FLOAT_EQ(bnd.bcflux[0].qconst, c.total) << "units " << c.units;
  }
}

TEST_F(BoundSetup, FluxCurveIsSmoothedThenScaledAndARatingCurveKeepsItsNumbers) {
  basin(10, 10, 100.0f);
  const std::string f = bid({west()});
  const std::string q = put("q.xys", "XYS 1 5\n0 0\n1 0\n2 100\n3 0\n4 0\n");
  BC_FLUX_TYPE& a = flux(f, 1);
  a.iqtype = 2;
  a.qfile = q;
  a.iunits = 2;
  a.ntsi = 1;
  a.ntsw = 2;  // raised to 3
  a.nti = 3;
  BC_FLUX_TYPE& b = flux(f, 1);
  b.iqtype = 3;
  b.qfile = q;
  b.iunits = 2;
  BOUND_INIT();
  const BC_FLUX_TYPE& r = bnd.bcflux[0];
  EXPECT_EQ(r.ntsw, 3);
  EXPECT_EQ(r.nti, 3);
  ASSERT_EQ(r.ntimes, 5);
  const float k = 0.028316848f;
  const std::vector<float> want = {0.0f, 100.0f / 3 * k, 100.0f / 3 * k, 100.0f / 3 * k, 0.0f};
  for (int i = 1; i <= 5; ++i) EXPECT_NEAR(r.qcurve(i), want[i - 1], 1e-5f) << i;
  ASSERT_EQ(bnd.bcflux[1].nstage, 5);
  EXPECT_FLOAT_EQ(bnd.bcflux[1].qstage(3), 100.0f);
  EXPECT_FLOAT_EQ(bnd.bcflux[1].stage(3), 2.0f);
}

TEST_F(BoundSetup, CurveOrdersAreCappedByTheirPoints) {
  basin(10, 10, 100.0f);
  const std::string f = bid({west()});
  struct Case {
    std::string curve;
    int want;
  };
  for (const Case& c : {Case{"XYS 1 3\n0 1\n1 2\n2 3\n", 2}, Case{"XYS 1 1\n0 1\n", 1}}) {
    BOUND_DEFAULTS();
    BC_FLUX_TYPE& r = flux(f, 1);
    r.iqtype = 2;
    r.qfile = put("c.xys", c.curve);
    r.nti = 3;
    BC_WSE_TYPE& w = wse(f, 1);
    w.wsefile = r.qfile;
    w.nti = 3;
    BOUND_INIT();
    EXPECT_EQ(bnd.bcflux[0].nti, c.want);
    EXPECT_EQ(bnd.bcwse[0].nti, c.want);
  }
}

// A series that ends before the run is held at its last value: the set-up
// warns, naming the file and the hour it ends; one that reaches the end of
// the run (or beyond) passes without a word.
TEST_F(BoundSetup, ASeriesEndingBeforeTheRunIsReported) {
  basin(10, 10, 100.0f);
  const std::string f = bid({west()});
  flow_clock.DURATION_RUN = 3.0f;
  BC_FLUX_TYPE& q = flux(f, 1);
  q.iqtype = 2;
  q.qfile = put("long.xys", "XYS 1 3\n0 1\n3 2\n4 3\n");
  BC_WSE_TYPE& w = wse(f, 1);
  w.wsefile = put("short.xys", "XYS 1 3\n0 1\n1 2\n2.5 3\n");
  testing::internal::CaptureStdout();
  BOUND_INIT();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("WARNING: Boundary series ends before the end of the run"), std::string::npos) << out;
  EXPECT_NE(out.find("short.xys"), std::string::npos) << out;
  EXPECT_NE(out.find("Series ends at 2.5 h; run ends at 3.0 h"), std::string::npos) << out;
  EXPECT_EQ(out.find("long.xys"), std::string::npos) << out;
}

TEST_F(BoundSetup, DefaultFluxDirectionIsTheInwardNormalOfTheMiddleFace) {
  basin(10, 10, 100.0f);
  const std::string f = bid({west(), east(), north(), south()});
  for (int s = 1; s <= 4; ++s) flux(f, s);
  BOUND_INIT();
  EXPECT_FLOAT_EQ(bnd.bcflux[0].angle, 0.0f);
  EXPECT_FLOAT_EQ(bnd.bcflux[1].angle, 180.0f);
  EXPECT_FLOAT_EQ(bnd.bcflux[2].angle, 270.0f);
  EXPECT_FLOAT_EQ(bnd.bcflux[3].angle, 90.0f);
}

TEST_F(BoundSetup, AFluxDirectionAlongTheBoundaryStopsTheRun) {
  basin(10, 10, 100.0f);
  const std::string f = bid({west()});
  flux(f, 1).angle = 60.0f;  // 60 degrees off the normal: accepted
  BOUND_INIT();
  EXPECT_FLOAT_EQ(bnd.bcflux[0].angle, 60.0f);
  BOUND_DEFAULTS();
  flux(f, 1).angle = 86.0f;
  EXPECT_FATAL(BOUND_INIT(), "Flux boundary direction is within 5 degrees of the boundary\n"
                             "  Boundary ID: 1");
}

TEST_F(BoundSetup, IncidentTideLagsByTheLongWaveTravelTime) {
  // A row of 10 km cells 10 m deep; the reference cell is the second of four.
  basin(4, 3, 10000.0f, [](int, int) { return 10.0f; });
  const std::string f = bid({south()});
  BC_TIDAL_TYPE& r = tidal(f, 1);
  r.tidecorr = false;
  r.ntc = 2;
  r.amp.assign(2, 0.5f);
  r.phase.assign(2, 0.0f);
  r.speed.assign(2);
  r.speed(1) = 0.5f;
  r.speed(2) = 0.25f;
  r.angle = 0.0f;  // towards +x
  BOUND_INIT();
  const BC_TIDAL_TYPE& t = bnd.bctidal[0];
  ASSERT_EQ(t.ncells, 4);
  for (int k = 1; k <= 2; ++k) {
    const float lag = t.speed(k) * 10000.0f / (3600.0f * std::sqrt(98.1f));
    EXPECT_FLOAT_EQ(t.lag(2, k), 0.0f);
    EXPECT_NEAR(t.lag(3, k), lag, 1e-6f);
    EXPECT_NEAR(t.lag(1, k), -lag, 1e-6f);
    EXPECT_NEAR(t.lag(4, k), 2.0f * lag, 1e-6f);
  }
  EXPECT_TRUE(t.wsecorr);
  EXPECT_EQ(t.wsebndc.size(), 4u);

  // Without a direction no lag; a one-cell string is its own reference.
  BOUND_DEFAULTS();
  BC_TIDAL_TYPE& one = tidal(bid({{1}}), 1);
  one.ntc = 1;
  one.amp.assign(1, 0.5f);
  one.phase.assign(1, 0.0f);
  one.speed.assign(1, 0.5f);
  one.tidecorr = false;
  one.angle = 0.0f;
  one.dwsex = 1e-4f;
  BOUND_INIT();
  EXPECT_FLOAT_EQ(bnd.bctidal[0].lag(1, 1), 0.0f);
  EXPECT_FLOAT_EQ(bnd.bctidal[0].wseadj(1), 0.0f);
  EXPECT_FALSE(bnd.bctidal[0].wsecorr);
  EXPECT_TRUE(bnd.bctidal[0].wsebndc.empty());
}

TEST_F(BoundSetup, IncidentTideOverDryGroundStops) {
  basin(4, 3, 10000.0f, [](int, int) { return -1.0f; });
  BC_TIDAL_TYPE& r = tidal(bid({south()}), 1);
  r.angle = 0.0f;
  EXPECT_FATAL(BOUND_INIT(), "Tidal boundary with an incident direction has no mean water depth\n"
                             "  Boundary ID: 1");
}

TEST_F(BoundSetup, GradientsOffsetEachCellFromTheReferenceCell) {
  basin(10, 10, 100.0f);
  const std::string f = bid({north(), {1, 2}});
  BC_WSE_TYPE& r = wse(f, 1);
  r.dwsex = 1e-3f;
  r.dwsey = 5e-4f;
  wse(f, 2);  // two cells: no correction
  BOUND_INIT();
  const BC_WSE_TYPE& w = bnd.bcwse[0];
  ASSERT_EQ(w.ncells, 10);
  // Reference: 5th cell (x = 450 m); offsets 1e-3 (x - 450) along the row.
  for (int j = 1; j <= 10; ++j) EXPECT_NEAR(w.wseadj(j), 1e-3f * (100.0f * (j - 1) - 400.0f), 1e-6f) << j;
  EXPECT_EQ(w.ntimes, 0);
  EXPECT_EQ(w.wsebndc.size(), 10u);
  EXPECT_FALSE(bnd.bcwse[1].wsecorr);
  for (int j = 1; j <= 2; ++j) EXPECT_FLOAT_EQ(bnd.bcwse[1].wseadj(j), 0.0f);
}

TEST_F(BoundSetup, MultiWseCurvesAreSmoothedAlongTheStringOnlyAboveWidthTwo) {
  basin(10, 10, 100.0f);
  const std::string f = bid({{1, 2, 3}});
  // Three cells, three times: a spike at the middle cell at the middle time.
  const std::string w = put("m.tsd", "TIME_SERIES m 4 3 '01/16/2010 00:00:00'\n0 0 0 0\n3600 0 9 0\n7200 0 0 0\n");
  auto add = [&](int nssi, int nssw, int ntsi, int ntsw) {
    BOUND_MULTIWSE_ADD();
    BC_MULTIWSE_TYPE& r = head(bnd.bcmultiwse.back(), f, 1);
    r.wsefile = w;
    r.bidpath = "1";
    r.nssi = nssi;
    r.nssw = nssw;
    r.ntsi = ntsi;
    r.ntsw = ntsw;
  };
  add(1, 2, 0, 0);  // no smoothing along the string
  add(1, 3, 0, 0);  // along the string over 3 cells
  add(0, 0, 1, 2);  // in time over 3 points
  // The records share a string: only the file-and-path test for the
  // WSE-and-velocity kind drops any, so all three stay.
  BOUND_INIT();
  ASSERT_EQ(bnd.bcmultiwse.size(), 3u);
  const auto& a = bnd.bcmultiwse[0].wsevals;
  const auto& b = bnd.bcmultiwse[1].wsevals;
  const auto& c = bnd.bcmultiwse[2].wsevals;
  EXPECT_FLOAT_EQ(a(2, 2), 9.0f);
  EXPECT_FLOAT_EQ(b(2, 2), 3.0f);
  EXPECT_FLOAT_EQ(b(2, 1), 0.0f);  // the end cells keep their values
  EXPECT_FLOAT_EQ(c(2, 2), 3.0f);
  EXPECT_FLOAT_EQ(c(1, 2), 0.0f);
  EXPECT_EQ(bnd.bcmultiwse[2].ntsw, 3);
  EXPECT_EQ(bnd.bcmultiwse[0].wsebnd.size(), 3u);
}

TEST_F(BoundSetup, AMultiWseRecordGoesOnlyWhenFileAndPathMatchAVelocityRecord) {
  auto multi = [](const std::string& file, const std::string& path) {
    BOUND_MULTIWSE_ADD();
    bnd.bcmultiwse.back().bidfile = file;
    bnd.bcmultiwse.back().bidpath = path;
  };
  BOUND_MULTIWSEVEL_ADD();
  bnd.bcmultiwsevel.back().bidfile = "a.h5";
  bnd.bcmultiwsevel.back().bidpath = "Cellstrings/Cellstring (1)";
  multi("a.h5", "Cellstrings/Cellstring (1)");
  multi("b.h5", "Cellstrings/Cellstring (1)");
  multi("a.h5", "Cellstrings/Cellstring (1)");
  multi("a.h5", "Cellstrings/Cellstring (2)");
  BOUND_MULTIWSE_DEDUP();
  ASSERT_EQ(bnd.bcmultiwse.size(), 2u);
  EXPECT_EQ(bnd.bcmultiwse[0].bidfile, "b.h5");
  EXPECT_EQ(bnd.bcmultiwse[1].bidpath, "Cellstrings/Cellstring (2)");
}

TEST_F(BoundSetup, CrossShoreStringsBeginAtTheirDeepEnd) {
  // Bed deepening eastwards: the south row, listed from its shallow west end, is reversed.
  basin(5, 3, 100.0f, [](int ix, int) { return 1.0f + static_cast<float>(ix); });
  const std::string f = bid({{1, 2, 3, 4, 5}, {3}});
  BOUND_XSHORE_ADD();
  head(bnd.bcxshore.back(), f, 1);
  BOUND_INIT();
  const BC_XSHORE_TYPE& r = bnd.bcxshore[0];
  ASSERT_EQ(r.ncells, 5);
  EXPECT_EQ(grid.CELL_ACT2FULL(r.cells(1)), 5);
  EXPECT_EQ(grid.CELL_ACT2FULL(r.cells(5)), 1);
  EXPECT_EQ(r.faces(1), S);
  EXPECT_EQ(r.vbnd.size(), 5u);

  BOUND_DEFAULTS();
  BOUND_XSHORE_ADD();
  head(bnd.bcxshore.back(), f, 2);
  EXPECT_FATAL(BOUND_INIT(), "Cross-shore boundary needs at least 2 cells\n  Boundary ID: 2");
}

TEST_F(BoundSetup, ABoundaryFaceIntoAnActiveCellStops) {
  basin(4, 4, 100.0f);
  bnd.ncellstrings = 1;
  bnd.cellstrings.assign(1, CELLSTRING_TYPE{});
  CELLSTRING_TYPE& s = bnd.cellstrings[0];
  s.id = 1;
  s.ncells = 2;
  s.cells.assign(2);
  s.faces.assign(2);
  s.cells(1) = grid.CELL_FULL2ACT(1);
  s.faces(1) = W;
  s.cells(2) = grid.CELL_FULL2ACT(6);  // an inner cell: its west face leads to cell 5
  s.faces(2) = W;
  EXPECT_FATAL(BOUND_WALL_FACES(), "Problem at boundary cell: 6\n"
                                   "  The boundary face leads to an active cell");
}

TEST_F(BoundSetup, UnpairedOlderTidalCards) {
  basin(10, 10, 100.0f);
  const std::string f = bid({west()});
  // A constituent block without its cell string drops only its own record.
  tidal(f, 1).tidecorr = false;
  BOUND_TIDAL_ADD();
  bnd.Tide_read = true;
  BOUND_INIT();
  EXPECT_EQ(bnd.bctidal.size(), 1u);
  EXPECT_EQ(bnd.bctidal[0].ncells, 10);
  EXPECT_NE(diag_text().find("WARNING: Missing cell string for tidal constituents"), std::string::npos);

  BOUND_DEFAULTS();
  tidal(f, 1);
  bnd.Tread = true;
  EXPECT_FATAL(BOUND_INIT(), "ERROR: Missing tidal constituents for cell string\n Tread= T  Tide_read= F");
}

TEST_F(BoundSetup, PondSeedsMarkEveryStringCellAndItsGhost) {
  basin(4, 4, 100.0f);
  flux(bid({{1, 5, 9, 13}}), 1);
  BOUND_INIT();
  const int nd = grid_sizes.NCELLS_D;
  Array1<int> iwet(nd, 1), W(nd, 7);
  iwet(grid.CELL_FULL2ACT(5)) = 0;
  BOUND_POND_SEEDS(iwet, W);
  const CELLSTRING_TYPE& s = bnd.cellstrings[0];
  int marked = 0;
  for (int c = 1; c <= nd; ++c) marked += W(c) != 7;
  EXPECT_EQ(marked, 8);
  EXPECT_EQ(W(s.cells(2)), 0);
  EXPECT_EQ(W(grid.cell2cell(s.faces(1), s.cells(1))), 1);
}

// A build whose program leaves a boundary hook empty stops at set-up, not
// with a boundary that silently forces nothing.
TEST_F(BoundSetup, EmptyHookStopsTheSetUp) {
  basin(4, 4, 100.0f);
  flow_step_hooks.BOUND_FLUX_FACES = nullptr;
  EXPECT_FATAL(BOUND_INIT(), "The open boundaries are not connected to the flow step in this build");
  connect_boundary_hooks();
  flow_hooks.BOUND_WET_INFLOW = nullptr;
  EXPECT_FATAL(BOUND_INIT(), "The open boundaries are not connected to the flow step in this build");
}

}  // namespace
}  // namespace vrx::test
