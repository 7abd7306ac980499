// Nested boundaries at run time: the record's window of parent levels, the
// spatial and time interpolation, the gap fill, the cells without parent
// data, the velocity check and the diagnostic series.
#include <cmath>
#include <string>
#include <vector>

#include "base/time.h"
#include "boundary/boundary_test_util.h"
#include "boundary/nest.h"
#include "boundary/nest_test_util.h"
#include "flow/flow.h"
#include "readers/readers.h"

namespace vrx::test {
namespace {

// One parent table column: n points with their weights.
struct Column {
  std::vector<int> pts;
  std::vector<float> w;
};

class NestRun : public BoundaryTest {
 public:
  void SetUp() override {
    BoundaryTest::SetUp();
    flow_clock = FLOW_CLOCK{};
    flow_clock.RAMP_FACTOR = 1.0f;
    time_cal2dayfrac(2008, 5, 1, 0, 0, 0, flow_clock.START_SERIAL_DAY);
    flow = FLOW_STATE{};
    flow.iwet.assign(20, 1);
    flow.eta.assign(20, 0.0f);
  }
  // A parent of np points whose solution file holds levels at `times` hours:
  // water level f(i, t), velocities (fu, fv).
  int parent(int np, const std::vector<double>& times, const std::function<float(int, double)>& f, int nti = 1,
             int ntivel = 0, const std::function<float(int, double)>& fu = nullptr,
             const std::function<float(int, double)>& fv = nullptr) {
    BOUND_PARENT_ADD();
    BC_PARENT_TYPE& p = bnd.bcparent.back();
    const std::string n = std::to_string(bnd.nbcparent());
    p.ptype = 1;
    p.npcells = np;
    p.nti = nti;
    p.timefac = 1.0f;
    p.starthrs = 0.0f;
    p.ctlfile = dir + "/parent" + n + ".vxcards";
    p.wsefile = dir + "/parent" + n + "_wse.h5";
    p.wsepath = "Simulation/Water_Elevation";
    write_parent_wse(p.wsefile, p.wsepath, np, times, f);
    if (ntivel > 0) {
      p.usevel = true;
      p.ntivel = ntivel;
      p.velfile = dir + "/parent" + n + "_vel.h5";
      p.velpath = "Simulation/Current_Velocity";
      write_parent_vel(p.velfile, p.velpath, np, times, fu, fv);
    }
    return bnd.nbcparent();
  }
  // Buffers and table of a nested record as the set-up leaves them.
  template <class R>
  void nested(R& r, int iparent, int nti, const std::vector<Column>& cols, int nintp = 4) {
    const auto n = static_cast<std::size_t>(cols.size());
    r.iparent = iparent;
    r.idnum = 7;
    r.ncells = static_cast<int>(n);
    r.cells.assign(n);
    r.faces.assign(n, 2);
    for (std::size_t k = 1; k <= n; ++k) r.cells(k) = static_cast<int>(k);
    r.nti = nti;
    r.times.assign(nti + 1, 0.0f);
    r.wsevals.assign(n, nti + 1, 0.0f);
    r.wsebnd.assign(n, 0.0f);
    r.wsebnd0.assign(n, 0.0f);
    r.nintp = nintp;
    r.intpcell.assign(nintp + 1, n, 0);
    r.intpwgt.assign(nintp, n, 0.0f);
    for (std::size_t k = 1; k <= n; ++k) {
      r.intpcell(1, k) = static_cast<int>(cols[k - 1].pts.size());
      for (std::size_t i = 0; i < cols[k - 1].pts.size(); ++i) {
        r.intpcell(i + 2, k) = cols[k - 1].pts[i];
        r.intpwgt(i + 1, k) = cols[k - 1].w[i];
      }
    }
  }
  BC_NESTWSE_TYPE& nestwse(int iparent, int nti, const std::vector<Column>& cols) {
    BOUND_NESTWSE_ADD();
    nested(bnd.bcnestwse.back(), iparent, nti, cols);
    return bnd.bcnestwse.back();
  }
  BC_NESTWSEVEL_TYPE& nestwsevel(int iparent, int nti, int ntivel, const std::vector<Column>& cols) {
    BOUND_NESTWSEVEL_ADD();
    BC_NESTWSEVEL_TYPE& r = bnd.bcnestwsevel.back();
    nested(r, iparent, nti, cols);
    const auto n = static_cast<std::size_t>(cols.size());
    r.ntivel = ntivel;
    r.veltimes.assign(ntivel + 1, 0.0f);
    r.uvals.assign(n, ntivel + 1, 0.0f);
    r.vvals.assign(n, ntivel + 1, 0.0f);
    r.ubnd.assign(n, 0.0f);
    r.vbnd.assign(n, 0.0f);
    r.ubnd0.assign(n, 0.0f);
    r.vbnd0.assign(n, 0.0f);
    return r;
  }
  void eval_at(float hours) {
    flow_clock.TIME_HOURS = hours;
    NEST_EVAL();
  }
};

// Levels 10 k + i at hour k of parent point i.
float level(int i, double t) { return static_cast<float>(10.0 * t + i); }

TEST_F(NestRun, SpatialInterpolationSkipsInvalidParentValues) {
  Array2<int> idx(4, 3, 0);
  Array2<float> coef(3, 3, 0.0f);
  // Column 1: nodes 1, 2, 3 with weights 0.2, 0.3, 0.5; column 2: nodes
  // 2, 4 (node 4 holds -999); column 3: no parent data.
  const int c1[] = {3, 1, 2, 3}, c2[] = {2, 2, 4, 0};
  const float w1[] = {0.2f, 0.3f, 0.5f}, w2[] = {0.25f, 0.75f, 0.0f};
  for (int i = 1; i <= 4; ++i) {
    idx(i, 1) = c1[i - 1];
    idx(i, 2) = c2[i - 1];
  }
  for (int i = 1; i <= 3; ++i) {
    coef(i, 1) = w1[i - 1];
    coef(i, 2) = w2[i - 1];
  }
  const std::vector<float> src = {1.0f, 2.0f, -999.0f, -95.0f};
  std::vector<float> out(3);
  NEST_SPATIAL_INTERP(3, 3, idx, coef, -999.0f, src, out);
  EXPECT_FLOAT_EQ(out[0], (0.2f * 1.0f + 0.3f * 2.0f) / 0.5f);
  EXPECT_FLOAT_EQ(out[1], 2.0f);
  EXPECT_EQ(out[2], -999.0f);
  NEST_SPATIAL_INTERP(3, 3, idx, coef, 0.0f, std::vector<float>{-999, -999, -999, -999}, out);
  EXPECT_EQ(out, (std::vector<float>{0, 0, 0}));
}

TEST_F(NestRun, GapFillAlongTheString) {
  struct Case {
    std::vector<int> gap;
    std::vector<float> in, want;
  };
  for (const Case& c : {
           Case{{0, 1, 1, 0, 1}, {1, -999, -999, 4, -999}, {1, 2, 3, 4, 4}},
           Case{{1, 0, 1}, {-999, 5, -999}, {5, 5, 5}},
           // A -999 that is not a gap is never a neighbour: the gap takes the
           // cell beyond it.
           Case{{0, 0, 1, 0}, {2, -999, -999, 8}, {2, -999, 2 + 6 * 2.0f / 3.0f, 8}},
       }) {
    std::vector<float> v = c.in;
    NEST_GAP_FILL(static_cast<int>(v.size()), c.gap, v);
    for (std::size_t k = 0; k < v.size(); ++k) EXPECT_FLOAT_EQ(v[k], c.want[k]) << k;
  }
  // No cell with a value: one report per cell, each with its position.
  std::vector<float> v = {-999, -999, -999};
  NEST_GAP_FILL(3, std::vector<int>{1, 1, 1}, v);
  EXPECT_EQ(v, (std::vector<float>{-999, -999, -999}));
  const std::string d = diag_text();
  for (int k = 1; k <= 3; ++k)
    EXPECT_NE(d.find("WARNING: Could not fill-in gap\n  Boundary String Cell: " + std::to_string(k) + "\n"),
              std::string::npos)
        << d;
}

// Order 1, parent levels every hour: linear in time between the window's
// two levels; offset and ramp applied afterwards.
TEST_F(NestRun, FirstOrderWindow) {
  const int ip = parent(2, {0, 1, 2, 3}, level);
  BC_NESTWSE_TYPE& r = nestwse(ip, 1, {{{1}, {1.0f}}, {{1, 2}, {0.5f, 0.5f}}});
  r.wseoffset = 0.1f;
  eval_at(0.25f);
  EXPECT_FLOAT_EQ(r.times(1), 0.0f);
  EXPECT_FLOAT_EQ(r.times(2), 1.0f);
  EXPECT_FLOAT_EQ(r.wsebnd(1), 0.75f * 1.0f + 0.25f * 11.0f + 0.1f);
  EXPECT_FLOAT_EQ(r.wsebnd(2), 0.75f * 1.5f + 0.25f * 11.5f + 0.1f);
  eval_at(1.0f);  // at the window's second level: no advance yet
  EXPECT_FLOAT_EQ(r.times(2), 1.0f);
  EXPECT_FLOAT_EQ(r.wsebnd(1), 11.1f);
  flow_clock.RAMP_FACTOR = 0.5f;
  r.wsebnd0(1) = 2.0f;
  eval_at(2.5f);
  EXPECT_FLOAT_EQ(r.times(1), 2.0f);
  EXPECT_FLOAT_EQ(r.times(2), 3.0f);
  EXPECT_FLOAT_EQ(r.wsebnd(1), 0.5f * (26.0f + 0.1f) + 0.5f * 2.0f);
}

// Order 3: four levels held, the window moves only past its third level,
// and the time interpolation is of order 2.
TEST_F(NestRun, ThirdOrderWindow) {
  auto quad = [](int, double t) { return static_cast<float>(t * t); };
  const int ip = parent(1, {0, 1, 2, 3, 4, 5}, quad, 3);
  BC_NESTWSE_TYPE& r = nestwse(ip, 3, {{{1}, {1.0f}}});
  eval_at(0.5f);
  EXPECT_EQ(r.times.vec(), (std::vector<float>{0, 1, 2, 3}));
  EXPECT_NEAR(r.wsebnd(1), 0.25f, 1e-5f);  // a parabola through three levels is exact
  eval_at(2.0f);
  EXPECT_EQ(r.times.vec(), (std::vector<float>{0, 1, 2, 3}));
  eval_at(2.5f);
  EXPECT_EQ(r.times.vec(), (std::vector<float>{1, 2, 3, 4}));
  EXPECT_NEAR(r.wsebnd(1), 6.25f, 1e-5f);
}

// Velocities share the table; the water level takes level 1 up to 1e-5 h
// after it, the velocity is interpolated at once; a cell without parent
// data gets 0.
TEST_F(NestRun, VelocitiesAndTheStartTolerance) {
  auto fu = [](int i, double t) { return static_cast<float>(i + t); };
  auto fv = [](int, double t) { return static_cast<float>(-t); };
  const int ip = parent(2, {0, 1, 2}, level, 1, 1, fu, fv);
  BC_NESTWSEVEL_TYPE& r = nestwsevel(ip, 1, 1, {{{2}, {1.0f}}, {{}, {}}});
  r.ubnd0(1) = 4.0f;
  flow_clock.RAMP_FACTOR = 0.5f;
  eval_at(5.0e-6f);
  EXPECT_EQ(r.wsebnd(1), 0.5f * 2.0f);
  EXPECT_FLOAT_EQ(r.ubnd(1), 0.5f * (2.0f + 5.0e-6f) + 0.5f * 4.0f);
  EXPECT_FLOAT_EQ(r.vbnd(1), 0.5f * -5.0e-6f);
  EXPECT_EQ(r.ubnd(2), 0.0f);
  EXPECT_EQ(r.vbnd(2), 0.0f);
}

// A wet cell without parent data takes the value interpolated along the
// string; a cell with neither neighbour nor data, wet or dry, keeps its own
// water level, reported once; -999 never reaches the boundary level.
TEST_F(NestRun, CellsWithoutParentData) {
  const int ip = parent(3, {0, 1}, [](int i, double) { return static_cast<float>(i); });
  BC_NESTWSE_TYPE& r = nestwse(ip, 1, {{{1}, {1.0f}}, {{}, {}}, {{}, {}}, {{3}, {1.0f}}, {{}, {}}});
  flow.iwet(3) = 0;  // dry, without data: never a neighbour
  flow.eta(3) = -0.5f;
  eval_at(0.5f);
  EXPECT_FLOAT_EQ(r.wsebnd(1), 1.0f);
  EXPECT_FLOAT_EQ(r.wsebnd(2), 1.0f + 2.0f / 3.0f);
  EXPECT_FLOAT_EQ(r.wsebnd(3), -0.5f);
  EXPECT_FLOAT_EQ(r.wsebnd(4), 3.0f);
  EXPECT_FLOAT_EQ(r.wsebnd(5), 3.0f);

  // All cells without parent data.
  BOUND_DEFAULTS();
  const int iq = parent(3, {0, 1}, level);
  BC_NESTWSE_TYPE& s = nestwse(iq, 1, {{{}, {}}, {{}, {}}});
  flow.eta(1) = 0.3f;
  flow.eta(2) = 0.4f;
  eval_at(0.5f);
  eval_at(0.6f);
  EXPECT_EQ(s.wsebnd(1), 0.3f);
  EXPECT_EQ(s.wsebnd(2), 0.4f);
  const std::string d = diag_text();
  const std::string w = "WARNING: Could not fill-in gap\n  Boundary String Cell: 1\n  Nested boundary ID: 7\n";
  ASSERT_NE(d.find(w), std::string::npos) << d;
  EXPECT_EQ(d.find(w, d.find(w) + 1), std::string::npos) << "reported more than once";
}

TEST_F(NestRun, LargeVelocityWarnings) {
  auto fu = [](int i, double) { return i == 1 ? 3.5f : 3.0f; };
  auto fv = [](int, double) { return -3.0f; };
  const int ip = parent(2, {0, 1}, level, 1, 1, fu, fv);
  nestwsevel(ip, 1, 1, {{{1}, {1.0f}}, {{2}, {1.0f}}});
  eval_at(0.5f);
  const std::string d = diag_text();
  const std::string w = "WARNING: Large forcing velocities found\n   Cell: 1\n   Velocities: ";
  ASSERT_NE(d.find(w), std::string::npos) << d;
  EXPECT_EQ(d.find(w, d.find(w) + 1), std::string::npos) << "one report per call";
  EXPECT_NE(d.find("   Cells above 3 m/s: 1\n"), std::string::npos) << d;
}

// The diagnostic series: one record per parent level entering the window,
// whatever the flow step, values before gap fill; read back through the
// series reader. A parent started 12 h before the child gives its 12 h
// level first.
TEST_F(NestRun, DiagnosticSeries) {
  std::vector<double> times;
  for (int h = 0; h <= 20; ++h) times.push_back(h);
  const int ip = parent(2, times, level);
  bnd.bcparent.back().starthrs = -12.0f;
  BC_NESTWSE_TYPE& r = nestwse(ip, 1, {{{2}, {1.0f}}, {{}, {}}});
  r.wseout = true;
  r.wseoutfile = dir + "/Nest_bnd_wse7.tsd";
  for (int step = 0; step <= 30; ++step) eval_at(step * 0.1f);
  EXPECT_FLOAT_EQ(r.wsebnd(1), 152.0f);
  std::string kw, nm;
  int nc = 0, nr = 0;
  double ref = 0.0;
  Array1<float> t;
  Array2<float> v;
  SERIES_TSD_READ(r.wseoutfile, kw, nm, nc, nr, ref, t, v);
  EXPECT_EQ(nm, "Boundary WSE");
  EXPECT_EQ(nc, 2);
  EXPECT_DOUBLE_EQ(ref, flow_clock.START_SERIAL_DAY);
  ASSERT_EQ(nr, 4);  // the levels at 0, 1, 2 and 3 h
  for (int i = 1; i <= nr; ++i) {
    EXPECT_FLOAT_EQ(t(i), 3600.0f * (i - 1));
    EXPECT_FLOAT_EQ(v(i, 1), 10.0f * (12 + i - 1) + 2.0f);
    EXPECT_EQ(v(i, 2), -999.0f);
  }
}

// A window that cannot advance (its parent holds no newer level) is fatal,
// naming the parent.
TEST_F(NestRun, NoNewerParentLevel) {
  const int ip = parent(1, {0, 1, 2}, level);
  nestwse(ip, 1, {{{1}, {1.0f}}});
  eval_at(0.5f);
  BC_PARENT_TYPE& p = bnd.bcparent.back();
  p.times(1) = 0.0f;  // a parent window left behind
  p.times(2) = 1.0f;
  flow_clock.TIME_HOURS = 1.5f;
  BC_NESTWSE_TYPE& r = bnd.bcnestwse.back();
  EXPECT_FATAL(NEST_WSE_INTERP(p.nti, p.times, p.npcells, p.wsevals, r.ncells, r.cells, r.nintp, r.intpcell,
                               r.intpwgt, r.nti, r.times, r.wsevals, r.wsebnd, false, "", r.wse_started,
                               p.ctlfile),
               "No newer parent solution level for a nested boundary\n.*parent1.vxcards");
}

}  // namespace
}  // namespace vrx::test
