// Gridded met forcing: the search of a curvilinear met grid for the flow
// cells and the operators that apply its coefficients.
#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <optional>
#include <random>
#include <string>

#include "base/diag.h"
#include "interp/interp_met.h"
#include "support/test_support.h"

namespace vrx::test {
namespace {

constexpr float kMiss = -999.0f, kMin = -100.0f, kMax = 1.0e4f, kFill = -999.0f;

// A met grid given by a map of lattice coordinates (a, b) = (i - 1, j - 1).
struct MetGrid {
  int nxs = 0, nys = 0;
  Array2<double> xg, yg;
  template <class Map>
  MetGrid(int nx, int ny, Map map) : nxs(nx), nys(ny), xg(nx, ny), yg(nx, ny) {
    for (int j = 1; j <= ny; ++j)
      for (int i = 1; i <= nx; ++i) map(i - 1.0, j - 1.0, xg(i, j), yg(i, j));
  }
};

// Sheared by 0.4, 1.5 km by 1 km cells, turned by 30 degrees and placed at a
// projected (UTM-size) origin: every cell is a parallelogram.
void sheared(double a, double b, double& x, double& y) {
  const double u = 1500.0 * a + 0.4 * 1000.0 * b, v = 1000.0 * b;
  const double t = 30.0 * std::acos(-1.0) / 180.0;
  x = 512000.0 + std::cos(t) * u - std::sin(t) * v;
  y = 4610000.0 + std::sin(t) * u + std::cos(t) * v;
}

// A curved grid (no two cells alike), for comparing search orders.
void curved(double a, double b, double& x, double& y) {
  x = 10.0 * a + 1.5 * std::sin(0.7 * b) + 0.05 * a * b;
  y = 8.0 * b + 0.2 * a * a + 1.0 * std::cos(0.5 * a);
}

class MetGridTest : public ::testing::Test {
 public:
  void SetUp() override {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    dir = make_temp_dir("metgrid");
    diag_file_data = DIAG_FILE{};
    diag_file_data.diag_file = dir + "/VRX_DIAG.txt";
  }
  std::string diag_text() const { return read_file(diag_file_data.diag_file); }
  int count(const std::string& text, const std::string& what) const {
    int n = 0;
    for (auto p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
    return n;
  }
  std::string dir;
};

struct Targets {
  int n;
  Array1<double> x, y;
  Array2<int> ij;
  Array2<float> wgt;
  explicit Targets(int n_) : n(n_), x(n_), y(n_), ij(2, n_, 0), wgt(4, n_, 0.0f) {}
};

TEST_F(MetGridTest, ShearedGridWeightsAreBilinearAndReproduceLinearFields) {
  const MetGrid g(9, 7, sheared);
  // Targets at known lattice positions, first in grid order, then scattered.
  std::mt19937 gen(7);
  std::uniform_real_distribution<double> frac(0.02, 0.98);
  std::uniform_int_distribution<int> ci(0, 7), cj(0, 5);
  Targets t(120);
  std::vector<double> ta(121), tb(121);
  for (int c = 1; c <= t.n; ++c) {
    const int i0 = c <= 48 ? (c - 1) % 8 : ci(gen), j0 = c <= 48 ? (c - 1) / 8 : cj(gen);
    ta[c] = i0 + frac(gen);
    tb[c] = j0 + frac(gen);
    sheared(ta[c], tb[c], t.x(c), t.y(c));
  }
  INTERP_WINDGRID_SEARCH(g.nxs, g.nys, g.xg, g.yg, t.n, t.n, t.x, t.y, t.ij, t.wgt);
  for (int c = 1; c <= t.n; ++c) {
    SCOPED_TRACE(c);
    const int i = static_cast<int>(ta[c]) + 1, j = static_cast<int>(tb[c]) + 1;
    ASSERT_EQ(t.ij(1, c), i);
    ASSERT_EQ(t.ij(2, c), j);
    const double fa = ta[c] - (i - 1), fb = tb[c] - (j - 1);
    EXPECT_NEAR(t.wgt(curv_slot(1, 1), c), (1 - fa) * (1 - fb), 1e-5);
    EXPECT_NEAR(t.wgt(curv_slot(2, 1), c), fa * (1 - fb), 1e-5);
    EXPECT_NEAR(t.wgt(curv_slot(1, 2), c), (1 - fa) * fb, 1e-5);
    EXPECT_NEAR(t.wgt(curv_slot(2, 2), c), fa * fb, 1e-5);
  }
  // A field linear in the lattice coordinates (so in x and y) comes back.
  Array2<float> p(g.nxs, g.nys), u(g.nxs, g.nys), v(g.nxs, g.nys);
  for (int j = 1; j <= g.nys; ++j)
    for (int i = 1; i <= g.nxs; ++i) {
      p(i, j) = 1013.0f + 0.5f * (i - 1) - 0.25f * (j - 1);
      u(i, j) = 3.0f - 0.2f * (i - 1);
      v(i, j) = -1.0f + 0.7f * (j - 1);
    }
  Array1<float> pout(t.n), uout(t.n), vout(t.n);
  INTERP_SCAL_CURV2TEL(g.nxs, g.nys, t.n, t.n, t.ij, t.wgt, kMiss, kMin, 2000.0f, kFill, p, pout);
  INTERP_VEC_CURV2TEL(g.nxs, g.nys, t.n, t.n, t.ij, t.wgt, kMiss, kMin, kMax, kFill, u, uout, v,
                      vout);
  for (int c = 1; c <= t.n; ++c) {
    EXPECT_NEAR(pout(c), 1013.0 + 0.5 * ta[c] - 0.25 * tb[c], 1e-3) << c;
    EXPECT_NEAR(uout(c), 3.0 - 0.2 * ta[c], 1e-5) << c;
    EXPECT_NEAR(vout(c), -1.0 + 0.7 * tb[c], 1e-5) << c;
  }
  EXPECT_EQ(count(diag_text(), "WARNING"), 0);
}

// The search as first written: a widened window is scanned whole.
void reference_search(const MetGrid& g, const Targets& t, Array2<int>& ij, Array2<float>& wgt) {
  auto area = [](double x1, double y1, double x2, double y2, double x3, double y3) {
    return 0.5 * std::fabs((x2 - x1) * (y3 - y1) - (x3 - x1) * (y2 - y1));
  };
  const int ni = g.nxs - 1, nj = g.nys - 1;
  int ilo = 1, ihi = ni, jlo = 1, jhi = nj;
  for (int c = 1; c <= t.n; ++c) {
    const double px = t.x(c), py = t.y(c);
    for (;;) {
      std::optional<std::pair<int, int>> hit;
      for (int i = ilo; i <= ihi && !hit; ++i)
        for (int j = jlo; j <= jhi && !hit; ++j) {
          const double x1 = g.xg(i, j), y1 = g.yg(i, j), x2 = g.xg(i + 1, j), y2 = g.yg(i + 1, j);
          const double x3 = g.xg(i + 1, j + 1), y3 = g.yg(i + 1, j + 1);
          const double x4 = g.xg(i, j + 1), y4 = g.yg(i, j + 1);
          const double a = area(x1, y1, x2, y2, x3, y3) + area(x1, y1, x3, y3, x4, y4);
          const double a1 = area(px, py, x1, y1, x2, y2), a2 = area(px, py, x2, y2, x3, y3);
          const double a3 = area(px, py, x3, y3, x4, y4), a4 = area(px, py, x4, y4, x1, y1);
          if (a1 + a2 + a3 + a4 < 1.001 * a) {
            hit = std::pair{i, j};
            const double bb = a1 / (a1 + a3), aa = a4 / (a2 + a4);
            ij(1, c) = i;
            ij(2, c) = j;
            wgt(1, c) = static_cast<float>((1 - aa) * (1 - bb));
            wgt(2, c) = static_cast<float>(aa * (1 - bb));
            wgt(3, c) = static_cast<float>((1 - aa) * bb);
            wgt(4, c) = static_cast<float>(aa * bb);
          }
        }
      if (hit) {
        ilo = std::max(hit->first - 1, 1); ihi = std::min(hit->first + 1, ni);
        jlo = std::max(hit->second - 1, 1); jhi = std::min(hit->second + 1, nj);
        break;
      }
      if (ilo == 1 && ihi == ni && jlo == 1 && jhi == nj) break;  // (no outside targets here)
      ilo = std::max(ilo - 1, 1); ihi = std::min(ihi + 1, ni);
      jlo = std::max(jlo - 1, 1); jhi = std::min(jhi + 1, nj);
    }
  }
}

TEST_F(MetGridTest, RingRescansFindTheSameCellsAsWholeWindowRescans) {
  const MetGrid g(14, 11, curved);
  // Scattered targets, with some exactly on nodes and on shared edges, where
  // the first cell in scan order must win.
  std::mt19937 gen(3);
  // Inside points only: the cells' straight edges cut the curved map's
  // boundary, so points near it may lie in no cell.
  std::uniform_real_distribution<double> ua(0.5, 12.5), ub(0.5, 9.5);
  std::uniform_int_distribution<int> ni(1, 12), nj(1, 9);
  Targets t(400);
  for (int c = 1; c <= t.n; ++c) {
    double a = ua(gen), b = ub(gen);
    if (c % 7 == 0) { a = ni(gen); b = nj(gen); }           // a node
    else if (c % 7 == 3) { a = ni(gen); }                   // an edge of constant a
    else if (c % 7 == 5) { b = nj(gen); }                   // an edge of constant b
    curved(a, b, t.x(c), t.y(c));
  }
  INTERP_WINDGRID_SEARCH(g.nxs, g.nys, g.xg, g.yg, t.n, t.n, t.x, t.y, t.ij, t.wgt);
  Array2<int> ij_ref(2, t.n, 0);
  Array2<float> wgt_ref(4, t.n, 0.0f);
  reference_search(g, t, ij_ref, wgt_ref);
  for (int c = 1; c <= t.n; ++c) {
    SCOPED_TRACE(c);
    ASSERT_EQ(t.ij(1, c), ij_ref(1, c));
    ASSERT_EQ(t.ij(2, c), ij_ref(2, c));
    for (int s = 1; s <= 4; ++s) EXPECT_EQ(t.wgt(s, c), wgt_ref(s, c));
  }
  EXPECT_EQ(count(diag_text(), "WARNING"), 0);
}

TEST_F(MetGridTest, NodesAndCentresGetTheirExactWeights) {
  const MetGrid g(5, 4, sheared);
  Targets t(2);
  sheared(2.0, 1.0, t.x(1), t.y(1));  // node (3, 2)
  sheared(3.5, 2.5, t.x(2), t.y(2));  // centre of cell (4, 3)
  INTERP_WINDGRID_SEARCH(g.nxs, g.nys, g.xg, g.yg, t.n, t.n, t.x, t.y, t.ij, t.wgt);
  // The node lies in four cells; whichever holds it, the node gets weight 1.
  const int i = t.ij(1, 1), j = t.ij(2, 1);
  for (int a = 1; a <= 2; ++a)
    for (int b = 1; b <= 2; ++b)
      EXPECT_NEAR(t.wgt(curv_slot(a, b), 1), (i + a - 1 == 3 && j + b - 1 == 2) ? 1.0 : 0.0, 1e-5);
  EXPECT_EQ(t.ij(1, 2), 4);
  EXPECT_EQ(t.ij(2, 2), 3);
  for (int s = 1; s <= 4; ++s) EXPECT_NEAR(t.wgt(s, 2), 0.25, 1e-5);
}

TEST_F(MetGridTest, AnOutsideTargetIsWarnedOnceAndTiedToTheNearestNode) {
  const MetGrid g(6, 5, sheared);
  Targets t(3);
  sheared(1.5, 1.5, t.x(1), t.y(1));  // inside: the window shrinks around it
  sheared(5.3, 1.6, t.x(2), t.y(2));  // beyond the last column, nearest node (6, 3)
  sheared(2.5, 3.5, t.x(3), t.y(3));  // inside again
  INTERP_WINDGRID_SEARCH(g.nxs, g.nys, g.xg, g.yg, t.n, t.n, t.x, t.y, t.ij, t.wgt);
  // The nearest node lies on the last column: the last cell of its row
  // holds it as its right-hand corner.
  EXPECT_EQ(t.ij(1, 2), 5);
  EXPECT_EQ(t.ij(2, 2), 3);
  EXPECT_EQ(t.wgt(curv_slot(1, 1), 2), 0.0f);
  EXPECT_EQ(t.wgt(curv_slot(2, 1), 2), 1.0f);
  EXPECT_EQ(t.wgt(curv_slot(1, 2), 2), 0.0f);
  EXPECT_EQ(t.wgt(curv_slot(2, 2), 2), 0.0f);
  EXPECT_EQ(t.ij(1, 3), 3);
  EXPECT_EQ(t.ij(2, 3), 4);
  const std::string text = diag_text();
  EXPECT_EQ(count(text, "WARNING: No wind grid cell found for:"), 1);
  EXPECT_EQ(count(text, "  Cell=2, x="), 1);
  EXPECT_EQ(count(text, "  Using nearest neighbor"), 1);
  // The operators then return that node's value.
  Array2<float> p(g.nxs, g.nys);
  for (int j = 1; j <= g.nys; ++j)
    for (int i = 1; i <= g.nxs; ++i) p(i, j) = 10.0f * i + j;
  Array1<float> out(3);
  INTERP_SCAL_CURV2TEL(g.nxs, g.nys, 3, 3, t.ij, t.wgt, kMiss, kMin, kMax, kFill, p, out);
  EXPECT_EQ(out(2), 63.0f);
}

TEST_F(MetGridTest, AGridWithoutCellsWarnsForEveryTargetAndLeavesThemWithoutCells) {
  const MetGrid g(4, 1, sheared);
  Targets t(2);
  sheared(1.0, 0.0, t.x(1), t.y(1));
  sheared(2.0, 0.0, t.x(2), t.y(2));
  INTERP_WINDGRID_SEARCH(g.nxs, g.nys, g.xg, g.yg, t.n, t.n, t.x, t.y, t.ij, t.wgt);
  EXPECT_EQ(count(diag_text(), "WARNING: No wind grid cell found for:"), 2);
  Array2<float> p(g.nxs, g.nys, 5.0f);
  Array1<float> out(2);
  INTERP_SCAL_CURV2TEL(g.nxs, g.nys, 2, 2, t.ij, t.wgt, kMiss, kMin, kMax, kFill, p, out);
  EXPECT_EQ(t.ij(1, 1), 0);
  EXPECT_EQ(out(1), kFill);
  EXPECT_EQ(out(2), kFill);
}

TEST_F(MetGridTest, TheListedSearchNotesEachWideningAndKeepsMissedCoefficients) {
  const MetGrid g(8, 8, curved);
  // Cells in a frame at (5, -3) turned by 90 degrees: local (x, y) lies at
  // global (5 - y, -3 + x).
  Array1<double> xl(3), yl(3);
  double gx, gy;
  curved(2.5, 2.5, gx, gy);
  xl(2) = gy + 3.0; yl(2) = 5.0 - gx;   // cell 2: inside, cell (3, 3)
  curved(2.5, 30.0, gx, gy);
  xl(3) = gy + 3.0; yl(3) = 5.0 - gx;   // cell 3: far outside
  Array1<int> list(2);
  list(1) = 2; list(2) = 3;
  Array2<int> ij(2, 2, 7);
  Array2<float> wgt(4, 2, 0.5f);
  INTERP_WINDGRID_SEARCH_LIST(g.nxs, g.nys, g.xg, g.yg, 2, 5.0, -3.0, 90.0, xl, yl, 2, list, ij,
                              wgt);
  EXPECT_EQ(ij(1, 1), 3);
  EXPECT_EQ(ij(2, 1), 3);
  EXPECT_NEAR(wgt(1, 1) + wgt(2, 1) + wgt(3, 1) + wgt(4, 1), 1.0, 1e-6);
  EXPECT_EQ(ij(1, 2), 7);  // missed: left as it was
  EXPECT_EQ(wgt(1, 2), 0.5f);
  const auto lines = lines_of(diag_text());
  std::vector<std::string> noted;
  for (const auto& l : lines)
    if (!l.empty()) noted.push_back(l);
  // From the 3 x 3 window around (3, 3) to the whole 7 x 7: three widenings.
  ASSERT_EQ(noted.size(), 4u);
  EXPECT_EQ(noted[0], "  Expanding search: 1 5 1 5");
  EXPECT_EQ(noted[1], "  Expanding search: 1 6 1 6");
  EXPECT_EQ(noted[2], "  Expanding search: 1 7 1 7");
  EXPECT_EQ(noted[3].rfind("  No wind grid cell found for VRX cell i,x,y = 2 ", 0), 0u);
}

TEST_F(MetGridTest, OperatorsSkipUnacceptableNodesAndRenormalise) {
  // One cell, nodes (1,1) (2,1) (1,2) (2,2); target weights 0.1 0.2 0.3 0.4.
  Array2<int> ij(2, 1);
  ij(1, 1) = 1; ij(2, 1) = 1;
  Array2<float> w(4, 1);
  w(curv_slot(1, 1), 1) = 0.1f; w(curv_slot(2, 1), 1) = 0.2f;
  w(curv_slot(1, 2), 1) = 0.3f; w(curv_slot(2, 2), 1) = 0.4f;
  struct Case {
    const char* what;
    float f11, f21, f12, f22, expect;
  };
  const Case cases[] = {
      {"all acceptable: plain weighted sum", 1, 2, 3, 4, 0.1f + 0.4f + 0.9f + 1.6f},
      {"undefined node skipped, weights renormalised", -999, 2, 3, 4, (0.4f + 0.9f + 1.6f) / 0.9f},
      {"within 0.001 of the marker", -999.0005f, 2, 3, 4, (0.4f + 0.9f + 1.6f) / 0.9f},
      {"three undefined: the fourth node's value", -999, -999, 7, -999, 7.0f},
      {"all undefined: fill", -999, -999, -999, -999, -555.0f},
      {"values at the bounds are not acceptable", -10, 10, 3, 5, (0.9f + 2.0f) / 0.7f},
  };
  for (const Case& k : cases) {
    Array2<float> p(2, 2);
    p(1, 1) = k.f11; p(2, 1) = k.f21; p(1, 2) = k.f12; p(2, 2) = k.f22;
    Array1<float> out(1);
    INTERP_SCAL_CURV2TEL(2, 2, 1, 1, ij, w, -999.0f, -10.0f, 10.0f, -555.0f, p, out);
    EXPECT_NEAR(out(1), k.expect, 1e-5) << k.what;
  }
  // No cell: (0, 0) and (i, 0) give fill.
  Array2<float> p(2, 2, 1.0f);
  Array1<float> out(1);
  for (int jj : {0, 1}) {
    Array2<int> none(2, 1, 0);
    none(2, 1) = 0;
    none(1, 1) = jj;
    INTERP_SCAL_CURV2TEL(2, 2, 1, 1, none, w, -999.0f, -10.0f, 10.0f, -555.0f, p, out);
    EXPECT_EQ(out(1), -555.0f);
  }
  // Vector: a node with a good u but an undefined v drops out of both.
  Array2<float> u(2, 2, 1.0f), v(2, 2, 2.0f);
  u(2, 2) = 5.0f;
  v(2, 2) = -999.0f;
  Array1<float> uo(1), vo(1);
  INTERP_VEC_CURV2TEL(2, 2, 1, 1, ij, w, -999.0f, -10.0f, 10.0f, -555.0f, u, uo, v, vo);
  EXPECT_FLOAT_EQ(uo(1), 1.0f);
  EXPECT_FLOAT_EQ(vo(1), 2.0f);
  // The combined routine follows the scalar or the vector form.
  Array1<float> a(1), b(1);
  INTERP_CURV2PTS(2, 2, 1, ij, w, -999.0f, -10.0f, 10.0f, -555.0f, u, a);
  EXPECT_FLOAT_EQ(a(1), 0.6f + 0.4f * 5.0f);
  INTERP_CURV2PTS(2, 2, 1, ij, w, -999.0f, -10.0f, 10.0f, -555.0f, u, a, &v, &b);
  EXPECT_FLOAT_EQ(a(1), 1.0f);
  EXPECT_FLOAT_EQ(b(1), 2.0f);
  // A target count beyond the coefficient arrays stops instead of reading
  // past them.
  EXPECT_FATAL(INTERP_SCAL_CURV2TEL(2, 2, 2, 2, ij, w, -999.0f, -10.0f, 10.0f, -555.0f, p, out),
               "INTERP_SCAL_CURV2TEL: arrays smaller");
}

TEST_F(MetGridTest, OperatorsGiveTheSameFieldsAtOneAndSeveralThreads) {
  const MetGrid g(40, 30, curved);
  std::mt19937 gen(11);
  std::uniform_real_distribution<double> ua(0.0, 39.0), ub(0.0, 29.0);
  Targets t(3000);
  for (int c = 1; c <= t.n; ++c) curved(ua(gen), ub(gen), t.x(c), t.y(c));
  INTERP_WINDGRID_SEARCH(g.nxs, g.nys, g.xg, g.yg, t.n, t.n, t.x, t.y, t.ij, t.wgt);
  Array2<float> u(g.nxs, g.nys), v(g.nxs, g.nys);
  for (int j = 1; j <= g.nys; ++j)
    for (int i = 1; i <= g.nxs; ++i) {
      u(i, j) = std::sin(0.3f * i) * std::cos(0.2f * j);
      v(i, j) = (i * 7 + j * 3) % 11 == 0 ? kMiss : 0.1f * i - 0.05f * j;
    }
  auto run = [&](int threads, Array1<float>& s, Array1<float>& uo, Array1<float>& vo) {
    const int saved = omp_get_max_threads();
    omp_set_num_threads(threads);
    INTERP_SCAL_CURV2TEL(g.nxs, g.nys, t.n, t.n, t.ij, t.wgt, kMiss, kMin, kMax, kFill, v, s);
    INTERP_VEC_CURV2TEL(g.nxs, g.nys, t.n, t.n, t.ij, t.wgt, kMiss, kMin, kMax, kFill, u, uo, v,
                        vo);
    omp_set_num_threads(saved);
  };
  Array1<float> s1(t.n), u1(t.n), v1(t.n), s4(t.n), u4(t.n), v4(t.n);
  run(1, s1, u1, v1);
  run(4, s4, u4, v4);
  EXPECT_EQ(s1.vec(), s4.vec());
  EXPECT_EQ(u1.vec(), u4.vec());
  EXPECT_EQ(v1.vec(), v4.vec());
}

}  // namespace
}  // namespace vrx::test
