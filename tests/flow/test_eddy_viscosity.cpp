// Eddy viscosity of the six turbulence models, the fringe of the wet area,
// face values, thread independence; the wall distance of the mixing length
// (pruned search against the plain one); the end-of-step level shift.
#include <omp.h>

#include <cmath>
#include <cstring>
#include <random>

#include "flow/flow_test_util.h"
#include "grid/grid_data.h"

namespace vrx::test {
namespace {

class EddyViscosity : public FlowTest {
 protected:
  // An all-wet basin with the reference fields: h 2 m, u* 0.02 m/s,
  // cfrict 0.003, speed 0.5 m/s, du/dy 1e-3 1/s.
  void reference_basin(int n, const std::string& extra = "") {
    make_basin(n, n, 10.0f, [](int, int) { return 2.0f; });
    testing::internal::CaptureStdout();
    init("HYDRO_TIMESTEP 60\nDURATION_RUN 1\nWATER_PONDING ON\n" + extra);
    testing::internal::GetCapturedStdout();
    for (int i = 1; i <= grid_sizes.NCELLS; ++i) {
      fric.ustar(i) = 0.02f;
      fric.cfrict(i) = 0.003f;
      flow.uv(i) = 0.5f;
      flow.duy(i) = 1.0e-3f;
    }
  }
};

TEST_F(EddyViscosity, SixModelsOnAnAllWetBasin) {
  struct Row {
    int model;
    float vis;
  } rows[] = {{0, 1.0e-6f}, {1, 2.011e-4f}, {2, 2.669e-3f}, {3, 4.809e-3f}, {4, 2.669e-3f}, {5, 6.669e-3f}};
  for (const auto& r : rows) {
    TearDown();
    SetUp();
    reference_basin(20, r.model == 4 ? "TURBULENCE_MODEL MIXING-LENGTH\n" : "");
    ASSERT_FLOAT_EQ(flow_settings.SUBGRID_COEF, 4.0f);
    flow_settings.TURBULENCE_MODEL = r.model;
    FLOW_EDDYVIS();
    for (int i = 1; i <= grid_sizes.NCELLS; ++i) {
      EXPECT_NEAR(flow.vis(i), r.vis, 1.5e-3f * r.vis) << r.model << " cell " << i;
      for (int k = 1; k <= grid.ncface(i); ++k) {
        const bool edge = grid.cell2cell(k, i) > grid_sizes.NCELLS;
        EXPECT_NEAR(flow.visk(k, i), edge ? 0.0f : flow.vis(i), 1e-6f * r.vis) << r.model;
      }
    }
  }
}

TEST_F(EddyViscosity, WavesAndTheUpperLimit) {
  reference_basin(6);
  // Waves: height 1 m, orbital velocity 0.4 m/s, dissipation 50 W/m^2.
  static std::vector<float> whgt, worb, wdiss, zero;
  const std::size_t nd = static_cast<std::size_t>(grid_sizes.NCELLS_D);
  whgt.assign(nd, 1.0f);
  worb.assign(nd, 0.4f);
  wdiss.assign(nd, 50.0f);
  zero.assign(nd, 0.0f);
  flow_hooks.run_mode = [] { return 3; };
  flow_hooks.wave_fields = [] {
    FLOW_WAVE_FIELDS f;
    f.Whgt = whgt.data();
    f.Worb = worb.data();
    f.wdiss = wdiss.data();
    f.Wper = f.Wang = f.Worbrep = zero.data();
    return f;
  };
  const float rho = flow_settings.WATER_DENSITY;
  const float W = 0.5f * 1.0f * 0.4f + 0.1f * 2.0f * std::pow(50.0f / rho, 0.33333f);
  flow_settings.TURBULENCE_MODEL = 2;
  FLOW_EDDYVIS();
  EXPECT_NEAR(flow.vis(8), 2.669e-3f + W, 1e-6f);
  flow_settings.TURBULENCE_MODEL = 0;
  FLOW_EDDYVIS();
  EXPECT_EQ(flow.vis(8), 1.0e-6f);  // no wave term, no limit
  // Limit below the constant: every model but the constant gives the limit.
  flow_hooks.run_mode = nullptr;
  flow_settings.EDDY_VISCOSITY_MAX = 1.0e-7f;
  for (int model = 0; model <= 5; ++model) {
    flow_settings.TURBULENCE_MODEL = model;
    FLOW_EDDYVIS();
    EXPECT_EQ(flow.vis(8), model == 0 ? 1.0e-6f : 1.0e-7f) << model;
  }
}

// An 8 x 8 basin with a dry cell, a rubble-mound cell, a west open boundary
// and fields that vary from cell to cell.
class EddyFringe : public FlowTest {
 protected:
  void setup() {
    make_basin(8, 8, 10.0f, [](int ix, int iy) { return ix == 5 && iy == 4 ? -1.0f : 1.0f + 0.1f * ix; });
    flow_hooks.BOUND_GHOST_COPY = [](Array1<float>& f) {
      for (int i = 1; i <= grid_sizes.NCELLS; ++i)
        if (grid.CELL_I(i) == 1) f(grid.cell2cell(4, i)) = f(i);
    };
    flow_hooks.STRUCT_EDDYVIS = [] {
      const int m = grid.CELL_FULL2ACT(3 + 8 * 2);  // column 2, row 2
      for (int k = 1; k <= grid.ncface(m); ++k) {
        flow.visk(k, m) = 0.0f;
        const int j = grid.cell2cell(k, m);
        flow.visk(grid.FACE_BACK(k, m), j) = 0.0f;
      }
    };
    testing::internal::CaptureStdout();
    init("HYDRO_TIMESTEP 60\nDURATION_RUN 1\nWATER_PONDING ON\n");
    testing::internal::GetCapturedStdout();
    for (int i = 1; i <= grid_sizes.NCELLS; ++i) {
      fric.ustar(i) = 0.01f + 0.001f * (i % 7);
      flow.dux(i) = 1e-3f * ((i * 5) % 3);
      flow.duy(i) = 2e-3f * ((i * 3) % 5);
      flow.dvx(i) = -1e-3f * (i % 4);
      flow.dvy(i) = 5e-4f * (i % 2);
    }
  }
};

TEST_F(EddyFringe, DryAndGhostFacesAndThreads) {
  std::vector<float> ref_vis, ref_visk;
  for (int threads : {1, 2, 8}) {
    TearDown();
    SetUp();
    omp_set_num_threads(threads);
    setup();
    FLOW_EDDYVIS();
    const int n = grid_sizes.NCELLS;
    for (int i = 1; i <= n; ++i)
      for (int k = 1; k <= grid.ncface(i); ++k) {
        const int j = grid.cell2cell(k, i);
        if (flow.iwet(i) == 0 || flow.iwet(j) == 0) {
          EXPECT_EQ(flow.visk(k, i), 0.0f);
        } else if (j <= n) {
          EXPECT_EQ(flow.visk(k, i), flow.visk(grid.FACE_BACK(k, i), j));
        }
      }
    const int m = cell(2, 2);
    for (int k = 1; k <= grid.ncface(m); ++k) EXPECT_EQ(flow.visk(k, m), 0.0f);
    // The dry cell and a west-edge cell take the mean across from them.
    const int dry = cell(5, 4);
    EXPECT_EQ(flow.iwet(dry), 0);
    // Its last writer is the wet cell north of it, across from the cell
    // north of that one.
    EXPECT_NEAR(flow.vis(dry), flow.vis(cell(5, 6)), 1e-6f * flow.vis(dry));
    const int west = cell(0, 3);
    EXPECT_EQ(flow.vis(grid.cell2cell(4, west)), flow.vis(west));
    EXPECT_NEAR(flow.vis(west), flow.vis(cell(1, 3)), 1e-12f);
    if (ref_vis.empty()) {
      ref_vis = flow.vis.vec();
      ref_visk.assign(flow.visk.data(), flow.visk.data() + flow.visk.n1() * flow.visk.n2());
    } else {
      EXPECT_EQ(flow.vis.vec(), ref_vis) << threads;
      EXPECT_TRUE(std::equal(ref_visk.begin(), ref_visk.end(), flow.visk.data())) << threads;
    }
  }
}

TEST_F(EddyFringe, NarrowWetCellTakesTheMeanOfItsWetNeighbours) {
  setup();
  // A wet cell between the dry cell and a second dry cell to its west.
  const int c = cell(4, 4);
  grid.zb(cell(3, 4)) = 1.0f;
  flow.p.assign(flow.p.size(), 0.0f);
  FLOW_WETDRY(0);
  ASSERT_EQ(flow.iwetedge(c), 1);
  FLOW_EDDYVIS();
  // The mean of its wet neighbours north and south (not at the fringe).
  const float C0 = flow_settings.EDDY_VISCOSITY_CONSTANT;
  const float expect = ((flow.vis(cell(4, 5)) - C0) + (flow.vis(cell(4, 3)) - C0)) / (2.0f + 1e-15f) + C0;
  EXPECT_NEAR(flow.vis(c), expect, 1e-3f * expect);
}

// ---- wall distance ---------------------------------------------------------

class WallDistance : public FlowTest {};

void expect_same_as_brute(const char* what) {
  Array1<float> fast(static_cast<std::size_t>(grid_sizes.NCELLS_D), -1.0f), slow = fast;
  FLOW_WETDRY_AUX(fast);
  FLOW_WETDRY_AUX_BRUTE(slow);
  for (int i = 1; i <= grid_sizes.NCELLS; ++i) {
    ASSERT_EQ(std::memcmp(&fast(i), &slow(i), sizeof(float)), 0) << what << " cell " << i << " "
                                                                 << fast(i) << " " << slow(i);
  }
}

TEST_F(WallDistance, PrunedSearchEqualsThePlainSearchBitwise) {
  make_basin(60, 60, 7.3f, [](int, int) { return 2.0f; });
  flow_settings.TURBULENCE_MODEL = 4;
  flow_clock.TIME_ORDER = 1;
  FLOW_ALLOC();
  std::mt19937 rng(12345);
  for (double fraction : {0.002, 0.05, 0.4}) {
    std::bernoulli_distribution dry(fraction);
    for (int i = 1; i <= grid_sizes.NCELLS_D; ++i) flow.iwet(i) = dry(rng) ? 0 : 1;
    expect_same_as_brute("random mask");
  }
  // No dry cell anywhere (ghosts included): 1e6.
  flow.iwet.assign(flow.iwet.size(), 1);
  Array1<float> d(static_cast<std::size_t>(grid_sizes.NCELLS_D), 0.0f);
  FLOW_WETDRY_AUX(d);
  for (int i = 1; i <= grid_sizes.NCELLS; ++i) EXPECT_EQ(d(i), 1.0e6f);
  // One dry ghost: the distance over the whole basin.
  flow.iwet(grid_sizes.NCELLS_D) = 0;
  expect_same_as_brute("single dry ghost");
}

TEST_F(WallDistance, TelescopingGrid) {
  make_tel(read_file(std::string(VRX_TEST_DATA) + "/grid_two_level.tel"));
  FLOW_ALLOC();
  for (int i = 1; i <= grid_sizes.NCELLS_D; ++i) flow.iwet(i) = i > grid_sizes.NCELLS || i == 5 ? 0 : 1;
  expect_same_as_brute("telescoping");
  // Cell 4 is 10 m from cell 5's centre, which is 10 m wide.
  Array1<float> d(static_cast<std::size_t>(grid_sizes.NCELLS_D), 0.0f);
  flow.iwet.assign(flow.iwet.size(), 1);
  flow.iwet(5) = 0;
  FLOW_WETDRY_AUX(d);
  EXPECT_FLOAT_EQ(d(4), 5.0f);
}

// ---- end of a step ---------------------------------------------------------

class LevelShift : public FlowTest {};

TEST_F(LevelShift, ThreeLevelSchemeAndDefaults) {
  for (bool three : {true, false}) {
    TearDown();
    SetUp();
    make_basin(5, 4, 10.0f, [](int, int) { return 2.0f; });
    testing::internal::CaptureStdout();
    init(std::string("HYDRO_TIMESTEP 60\nDURATION_RUN 1\nWATER_PONDING ON\n") +
         (three ? "TEMPORAL_SCHEME THREE-LEVEL\n" : ""));
    testing::internal::GetCapturedStdout();
    const int nd = grid_sizes.NCELLS_D;
    for (int i = 1; i <= nd; ++i) {
      flow.u(i) = 1.0f + i;
      flow.u1(i) = 0.5f * i;
      flow.p(i) = 3.0f * i;
      flow.pp(i) = flow.dppx(i) = flow.dppy(i) = 7.0f;
      flow.iwet(i) = i % 2;
      flow.flux(2, i) = -1.5f * i;
    }
    const std::vector<float> old_u1 = flow.u1.vec();
    flow_clock.HYDRO_TIMESTEP = 30.0f;
    FLOW_UPDATE();
    EXPECT_EQ(flow_clock.DT_PREV, 30.0f);
    EXPECT_EQ(flow.u1.vec(), flow.u.vec());
    EXPECT_EQ(flow.p1.vec(), flow.p.vec());
    EXPECT_EQ(flow.iwet1.vec(), flow.iwet.vec());
    for (int i = 1; i <= nd; ++i) {
      EXPECT_EQ(flow.flux1(2, i), -1.5f * i);
      EXPECT_EQ(flow.pp(i), 0.0f);
      EXPECT_EQ(flow.dppx(i), 0.0f);
      EXPECT_EQ(flow.dppy(i), 0.0f);
    }
    if (three) {
      EXPECT_EQ(flow.u2.vec(), old_u1);
    } else {
      EXPECT_TRUE(flow.u2.empty());
    }
  }
}

}  // namespace
}  // namespace vrx::test
