// The sediment step with a bed of three size classes (0.1, 0.3 and 1.0 mm)
// and five layers, set up by the program's own set-up, under a flow the test
// sets and holds: a closed basin keeping the mass of every class, an eroding
// channel whose surface coarsens over a layer stack that keeps its bottom,
// avalanching of a pit keeping the bed volume, and the same bits at every
// thread count.
#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "base/diag.h"
#include "base/run_files.h"
#include "boundary/boundary_data.h"
#include "coupling/steering.h"
#include "flow/flow.h"
#include "flow/flow_imp.h"
#include "flow/friction.h"
#include "grid/grid_data.h"
#include "program/flow_setup.h"
#include "sediment/sed_bedproc.h"
#include "sediment/sed_data.h"
#include "sediment/sed_drivers.h"
#include "sediment/sediment.h"
#include "solvers/solve.h"
#include "support/test_support.h"

namespace vrx {
namespace {

using uz = std::size_t;

const char* kGradedBed =
    "MULTIPLE_GRAIN_SIZES 3 0.1 0.3 1.0\nBED_LAYERS_MAX_NUMBER 5\n"
    "BED_LAYER_BEGIN\n  LAYER_ID 1\n  THICKNESS_CONSTANT 0.3\n  SIZE_CLASS_FRACTIONS 3 0.3 0.4 0.3\nBED_LAYER_END\n";

std::string cart(int nx, int ny, double dx, const std::function<double(int, int)>& depth) {
  std::string s = "GRID_VERSION 1.0\nGRID_ANGLE 0.0 'deg'\nGRID_ORIGIN_X 0 'm'\nGRID_ORIGIN_Y 0 'm'\n";
  s += "GRID_NUMBER_CELLS_X " + std::to_string(nx) + "\nGRID_NUMBER_CELLS_Y " + std::to_string(ny) + "\n";
  s += "GRID_RESOLUTION_X " + std::to_string(dx) + " m\nGRID_RESOLUTION_Y " + std::to_string(dx) + " m\n";
  s += "GRID_DEPTHS_BEGIN\n";
  char buf[64];
  for (int iy = 0; iy < ny; ++iy)
    for (int ix = 0; ix < nx; ++ix) {
      std::snprintf(buf, sizeof buf, "%.9g\n", depth(ix, iy));
      s += buf;
    }
  return s + "GRID_DEPTHS_END\n";
}

class SedGraded : public ::testing::Test {
 protected:
  int nx = 0, ny = 0;
  double dx = 0.0;
  void TearDown() override {
    omp_set_num_threads(1);
    diag_file_data = DIAG_FILE{};
  }
  void setup(int nx_, int ny_, double dx_, const std::function<double(int, int)>& depth, const std::string& cards,
             float dt = 60.0f) {
    nx = nx_, ny = ny_, dx = dx_;
    const std::string dir = test::make_temp_dir("sedgraded");
    test::write_file(dir + "/g.cart", cart(nx, ny, dx, depth));
    test::write_file(dir + "/case.vxcards", "GRID_FILE g.cart\nHYDRO_TIMESTEP " + std::to_string(dt) +
                                                " sec\nDURATION_RUN 1 hrs\nDURATION_RAMP 0 hrs\n"
                                                "MANNINGS_N_CONSTANT 0.025\nCALC_SEDIMENT_TRANSPORT ON\n" +
                                                std::string(kGradedBed) + cards + "END_PARAMETERS\n");
    run_files = RUN_FILES{};
    run_files.flow_path = dir + "/";
    run_files.flow_base = "case";
    run_files.control_file = dir + "/case.vxcards";
    run_files.mp_file = dir + "/case_mp.h5";
    diag_file_data = DIAG_FILE{};
    diag_file_data.diag_file = dir + "/VRX_DIAG.txt";
    // The class and layer records belong to one run (the defaults keep them).
    sed_layers.clear();
    sed_sizeclasses.clear();
    STEERING_DEFAULTS();
    steering.run_mode = 2;
    testing::internal::CaptureStdout();
    FLOW_SETUP();
    testing::internal::GetCapturedStdout();
    flow_clock.HYDRO_TIMESTEP = dt;
    flow_clock.TIME_ORDER = 1;
    flow_clock.TIME_HOURS = 0.0f;
    ASSERT_FALSE(sed_params.singlesize);
    ASSERT_EQ(sed_params.nsed, 3);
    ASSERT_EQ(sed_params.nlay, 5);
  }
  int id(int ix, int iy) const { return grid.CELL_FULL2ACT(uz(iy * nx + ix + 1)); }
  // Water at rest over the bed (level 0), every face closed.
  void still_water() {
    FLOW_STATE& f = flow;
    for (int i = 1; i <= grid_sizes.NCELLS_D; ++i) {
      f.p(uz(i)) = 0.0f;
      f.h(uz(i)) = f.h1(uz(i)) = -grid.zb(uz(i));
      f.iwet(uz(i)) = i <= grid_sizes.NCELLS;
      f.u(uz(i)) = f.v(uz(i)) = f.uv(uz(i)) = 0.0f;
    }
    f.iwet1 = f.iwet;  // held: as wet at the start of each step
    for (int i = 1; i <= grid_sizes.NCELLS; ++i)
      for (int k = 1; k <= grid.ncface(uz(i)); ++k) {
        f.flux(uz(k), uz(i)) = 0.0f;
        f.hk(uz(k), uz(i)) = f.h(uz(i));
        f.viskflow(uz(k), uz(i)) = 0.0f;
      }
    FRIC_EVAL();
  }
  // Unit discharge q along x at level 0 (the speed follows the bed).
  void channel_flow(float q) {
    FLOW_STATE& f = flow;
    const int n = grid_sizes.NCELLS;
    for (int i = 1; i <= grid_sizes.NCELLS_D; ++i) {
      f.p(uz(i)) = 0.0f;
      f.h(uz(i)) = f.h1(uz(i)) = -grid.zb(uz(i));
      f.iwet(uz(i)) = i <= n;
    }
    for (const CELLSTRING_TYPE& s : bnd.cellstrings)
      for (int j = 1; j <= s.ncells; ++j) f.iwet(uz(grid.cell2cell(uz(s.faces(uz(j))), uz(s.cells(uz(j)))))) = 1;
    f.iwet1 = f.iwet;  // held: as wet at the start of each step
    for (int i = 1; i <= n; ++i) {
      const uz I = uz(i);
      f.u(I) = q / f.h(I);
      f.v(I) = 0.0f;
      f.uv(I) = std::fabs(f.u(I));
      for (int k = 1; k <= grid.ncface(I); ++k) {
        f.flux(uz(k), I) = q * grid.dsx(uz(k), I);
        f.hk(uz(k), I) = f.h(I);
        f.viskflow(uz(k), I) = 0.0f;
      }
    }
    FRIC_EVAL();
  }
  // Inflow at the west column, outflow at the east column.
  void channel_strings() {
    bnd.cellstrings.clear();
    for (int ix : {0, nx - 1}) {
      CELLSTRING_TYPE s;
      s.id = ix == 0 ? BND_FLUX : BND_WSE;
      s.ncells = ny;
      s.cells.assign(uz(ny), 0);
      s.faces.assign(uz(ny), 0);
      for (int iy = 0; iy < ny; ++iy) {
        const int c = id(ix, iy);
        s.cells(uz(iy + 1)) = c;
        for (int k = 1; k <= grid.ncface(uz(c)); ++k)
          if (grid.cell2cell(uz(k), uz(c)) > grid_sizes.NCELLS &&
              (ix == 0 ? grid.dsx(uz(k), uz(c)) < 0.0f : grid.dsx(uz(k), uz(c)) > 0.0f))
            s.faces(uz(iy + 1)) = k;
      }
      bnd.cellstrings.push_back(s);
    }
    bnd.ncellstrings = static_cast<int>(bnd.cellstrings.size());
  }
  std::string step() {
    flow_clock.TIME_HOURS += flow_clock.HYDRO_TIMESTEP / 3600.0f;
    testing::internal::CaptureStdout();
    SED_IMP();
    const std::string o = testing::internal::GetCapturedStdout();
    flow.h1 = flow.h;
    SED_UPDATE();
    return o;
  }
  static double suspended_mass(int k) {
    double m = 0.0;
    for (int i = 1; i <= grid_sizes.NCELLS; ++i)
      m += double(grid.areap(uz(i))) * flow.h(uz(i)) * sed_cell.Ctk(uz(i), uz(k)) / sed_cell.btk(uz(i), uz(k));
    return m;
  }
  // Every layer of every active cell a distribution: fractions positive,
  // summing to 1.
  static void expect_distributions(const char* what) {
    const SED_CELL_DATA& c = sed_cell;
    for (int j = 1; j <= sed_params.nlay; ++j)
      for (int i = 1; i <= grid_sizes.NCELLS; ++i) {
        double s = 0.0;
        for (int k = 1; k <= sed_params.nsed; ++k) {
          const float f = c.pbk[uz(j - 1)](uz(i), uz(k));
          ASSERT_GT(f, 0.0f) << what << " layer " << j << " cell " << i << " class " << k;
          s += f;
        }
        ASSERT_NEAR(s, 1.0, 1e-6) << what << " layer " << j << " cell " << i;
      }
  }
};

// The set-up of the graded bed: the classes and their bounds, the mixing
// layer split off input layer 1, D50 and D90 of the surface handed to the
// bed friction, the run-time sorting arrays.
TEST_F(SedGraded, SetUpSplitsTheFirstLayerAndHandsTheSurfaceToTheFriction) {
  setup(4, 1, 10.0, [](int, int) { return 2.0; }, "MIXING_LAYER_FORMULATION CONSTANT\nMIXING_LAYER_THICKNESS 0.05\n");
  const SED_CELL_DATA& c = sed_cell;
  EXPECT_NEAR(sed_class.diam(2), 0.3e-3f, 1e-9f);
  EXPECT_NEAR(sed_class.bounds(2), std::sqrt(0.1e-3f * 0.3e-3f), 1e-9f);
  EXPECT_NEAR(c.db(1, 1), 0.05f, 1e-6f);
  EXPECT_NEAR(c.db(1, 2), 0.25f, 1e-6f);
  EXPECT_NEAR(c.pbk[0](1, 2), 0.4f, 1e-6f);
  EXPECT_GT(c.d50(1), sed_class.bounds(2));
  EXPECT_LT(c.d50(1), sed_class.bounds(3));
  EXPECT_GT(c.d90(1), c.d50(1));
  EXPECT_EQ(fric_sed.d50(1), c.d50(1));
  EXPECT_EQ(c.dzbk.n2(), 3u);
  EXPECT_EQ(c.pbkex(1, 3), c.pbk1(1, 3));
  EXPECT_EQ(sed_params.pbk_err, 0.0f);
}

// A closed basin with a divergence-free gyre (face fluxes from a stream
// function at the corners): every step, for every class, the change of its
// suspended mass and its own bed change cancel.
TEST_F(SedGraded, ClosedBasinKeepsEveryClass) {
  setup(20, 20, 25.0, [](int, int) { return 2.0; },
        "TRANSPORT_FORMULA VAN_RIJN\nSEDIMENT_MAX_ITERATIONS 40\nMORPH_ACCEL_FACTOR 10\n", 30.0f);
  const double L = nx * dx;
  auto psi = [&](int jx, int jy) {
    return static_cast<float>(300.0 * std::sin(3.14159265 * jx * dx / L) * std::sin(3.14159265 * jy * dx / L));
  };
  FLOW_STATE& f = flow;
  for (int i = 1; i <= grid_sizes.NCELLS_D; ++i) {
    f.h(uz(i)) = f.h1(uz(i)) = 2.0f;
    f.iwet(uz(i)) = i <= grid_sizes.NCELLS;
    f.p(uz(i)) = 0.0f;
  }
  f.iwet1 = f.iwet;
  for (int iy = 0; iy < ny; ++iy)
    for (int ix = 0; ix < nx; ++ix) {
      const uz I = uz(id(ix, iy));
      float fe = 0, fw = 0, fn = 0, fs = 0;
      for (int k = 1; k <= grid.ncface(I); ++k) {
        float F = 0.0f;
        switch (grid.FACE_DIR(uz(k), I)) {
          case 1: F = fn = -(psi(ix + 1, iy + 1) - psi(ix, iy + 1)); break;
          case 2: F = fe = psi(ix + 1, iy + 1) - psi(ix + 1, iy); break;
          case 3: F = fs = psi(ix + 1, iy) - psi(ix, iy); break;
          default: F = fw = -(psi(ix, iy + 1) - psi(ix, iy)); break;
        }
        f.flux(uz(k), I) = F;
        f.hk(uz(k), I) = 2.0f;
        f.viskflow(uz(k), I) = 0.5f;
      }
      f.u(I) = 0.5f * (fe - fw) / (2.0f * float(dx));
      f.v(I) = 0.5f * (fn - fs) / (2.0f * float(dx));
      f.uv(I) = std::hypot(f.u(I), f.v(I));
    }
  FRIC_EVAL();
  const float bulk = sed_params.SEDIMENT_DENSITY * sed_params.ONE_MINUS_POROSITY;
  double before[4] = {0, suspended_mass(1), suspended_mass(2), suspended_mass(3)};
  double exchanged[4] = {0, 0, 0, 0};
  for (int s = 0; s < 20; ++s) {
    step();
    for (int i = 1; i <= grid_sizes.NCELLS; ++i) {
      const uz I = uz(i);
      for (int k = 1; k <= 3; ++k) sed_cell.Ctk(I, uz(k)) *= f.h(I) / 2.0f;
      f.h(I) = f.h1(I) = 2.0f;
      f.p(I) = flow_settings.GRAVITY * (grid.zb(I) + 2.0f);
    }
    sed_cell.Ctk1 = sed_cell.Ctk;
    for (int k = 1; k <= 3; ++k) {
      const double after = suspended_mass(k);
      double bed = 0.0;
      for (int i = 1; i <= grid_sizes.NCELLS; ++i)
        bed += double(grid.areap(uz(i))) * bulk * sed_cell.dzbk(uz(i), uz(k)) / sed_params.MORPH_ACCEL_FACTOR;
      exchanged[k] += std::fabs(bed);
      ASSERT_NEAR((after - before[k] + bed) / std::max(after, 1e-3), 0.0, 1e-6)
          << "class " << k << ", step " << s << ": suspended " << after << " kg, bed " << bed << " kg";
      before[k] = after;
    }
  }
  for (int k = 1; k <= 3; ++k) EXPECT_GT(exchanged[k], 0.0) << "class " << k << " took part";
  expect_distributions("basin");
}

// Clear water entering a channel erodes its upstream end: there each class
// leaves in its own share, the coarse fraction of the surface grows and D50
// with it; the bottom of every layer
// stack stays where it was, and every layer stays a distribution.
TEST_F(SedGraded, ErodingChannelCoarsensItsSurfaceOverAFixedStackBottom) {
  setup(20, 1, 20.0, [](int, int) { return 2.0; },
        "TRANSPORT_FORMULA VAN_RIJN\nSEDIMENT_INFLOW_BC CLEAR_WATER\nMORPH_ACCEL_FACTOR 20\n", 60.0f);
  channel_strings();
  const SED_CELL_DATA& c = sed_cell;
  auto stack_bottom = [&](int i) {
    double b = grid.zb(uz(i));
    for (int j = 1; j <= 5; ++j) b -= c.db(uz(i), uz(j));
    return b;
  };
  std::vector<double> bottom0;
  for (int i = 1; i <= grid_sizes.NCELLS; ++i) bottom0.push_back(stack_bottom(i));
  const int in = id(0, 0);
  const float d50_0 = c.d50(uz(in)), coarse0 = c.pbk[0](uz(in), 3);
  std::string out;
  for (int s = 0; s < 15; ++s) {
    channel_flow(2.0f);
    std::vector<float> before(3);
    for (int k = 1; k <= 3; ++k) before[uz(k - 1)] = c.pbk[0](uz(in), uz(k));
    out = step();
    // In the first step (layer 2 below as the surface) a class that leaves
    // the bed in a larger share than it holds at the surface becomes rarer
    // there, and the other way round.
    for (int k = 1; k <= 3 && s == 0; ++k) {
      const float share = c.dzbk(uz(in), uz(k)) / c.dzb(uz(in));
      const float was = before[uz(k - 1)], now = c.pbk[0](uz(in), uz(k));
      if (std::fabs(share - was) > 1e-3f) {
        EXPECT_EQ(now < was, share > was) << "class " << k << ": share " << share << ", " << was << " -> " << now;
      }
    }
  }
  // The 1 mm class is the slowest to leave: the surface coarsens.
  EXPECT_LT(grid.zb(uz(in)), -2.05f) << "the inlet erodes";
  EXPECT_GT(c.pbk[0](uz(in), 3), coarse0 + 0.05f);
  EXPECT_GT(c.d50(uz(in)), 1.1f * d50_0);
  EXPECT_EQ(fric_sed.d50(uz(in)), c.d50(uz(in)));
  EXPECT_EQ(sed_bed_work.bottom_repeats, 0);
  for (int i = 1; i <= grid_sizes.NCELLS; ++i) EXPECT_NEAR(stack_bottom(i), bottom0[uz(i - 1)], 1e-5) << i;
  expect_distributions("channel");
  // The progress header with its fraction column, and the statistics line
  // with the largest fraction change.
  EXPECT_NE(out.find(" Sediment: iter     Ctk_res       pbk_err\n"), std::string::npos) << out;
  EXPECT_NE(out.find(", dpbk("), std::string::npos) << out;
}

// A channel that erodes under a strong flow and fills again under a weak
// one, over hundreds of steps: every layer of every cell keeps fractions
// that sum to 1 to within a few roundings of a 4-byte fraction at every
// step, however often layer 2 takes up and gives back the mixing layer's
// material.
TEST_F(SedGraded, LayerFractionsSumToOneAtEveryStep) {
  for (const char* cards : {"TRANSPORT_FORMULA VAN_RIJN\nSEDIMENT_INFLOW_BC CLEAR_WATER\nMORPH_ACCEL_FACTOR 20\n",
                            "TRANSPORT_FORMULA LUNDCIRP\nMORPH_ACCEL_FACTOR 10\n"}) {
    setup(20, 1, 20.0, [](int ix, int) { return 2.0 - 0.02 * ix; }, cards, 60.0f);
    channel_strings();
    const SED_CELL_DATA& c = sed_cell;
    for (int s = 0; s < 500; ++s) {
      channel_flow(s % 20 < 10 ? 2.0f : 0.8f);
      step();
      for (int j = 1; j <= sed_params.nlay; ++j)
        for (int i = 1; i <= grid_sizes.NCELLS; ++i) {
          double sum = 0.0;
          for (int k = 1; k <= 3; ++k) sum += c.pbk[uz(j - 1)](uz(i), uz(k));
          ASSERT_NEAR(sum, 1.0, 1e-6) << cards << "step " << s + 1 << ", layer " << j << ", cell " << i;
        }
    }
  }
}

// A graded step ends once its concentrations have converged and its surface
// fractions change from one iteration to the next only by the rounding of a
// 4-byte fraction (clear water sorting the inlet's surface gently); it does
// not run on to the iteration limit while the fractions flip by one unit in
// their last place.
TEST_F(SedGraded, StepsEndOnceTheFractionsChangeOnlyByRounding) {
  setup(20, 1, 20.0, [](int, int) { return 2.0; },
        "TRANSPORT_FORMULA VAN_RIJN\nSEDIMENT_INFLOW_BC CLEAR_WATER\nMORPH_ACCEL_FACTOR 1\n", 60.0f);
  channel_strings();
  const int itmax = sed_params.SEDIMENT_MAX_ITERATIONS;
  for (int s = 0; s < 6; ++s) {
    channel_flow(1.0f);
    step();
    EXPECT_LT(sed_step.iterations, itmax) << "step " << s;
    EXPECT_LE(sed_step.Ctk_res, sed_params.SED_RESIDUAL_TOLERANCE) << "step " << s;
    EXPECT_LE(sed_params.pbk_err, 0x1p-24f) << "step " << s;
  }
}

// Still water over a flat bed with a pit of steep flanks, avalanching on:
// after one step no face is steeper than the angle of repose, the bed
// volume is kept, the classes' changes add up to the bed change, and cells
// away from the pit are unchanged.
TEST_F(SedGraded, AvalanchingInARunKeepsTheBedVolume) {
  auto depth = [](int ix, int iy) { return (ix >= 4 && ix <= 5 && iy >= 4 && iy <= 5) ? 4.0 : 2.0; };
  std::vector<float> zb1thread, dzbk1thread;
  for (const int threads : {1, 4}) {
    omp_set_num_threads(threads);
    setup(10, 10, 1.0, depth,
          "USE_AVALANCHING ON\nREPOSE_ANGLE 32 deg\nAVALANCHE_RELAX 0.5\nAVALANCHE_MAX_ITERATIONS 1000\n", 10.0f);
    flow_settings.NUM_THREADS = threads;
    still_water();
    std::vector<float> zb0(grid.zb.vec().begin(), grid.zb.vec().begin() + grid_sizes.NCELLS);
    step();
    double net = 0.0, moved = 0.0;
    for (int i = 1; i <= grid_sizes.NCELLS; ++i) {
      const double d = double(grid.zb(uz(i))) - zb0[uz(i - 1)];
      net += grid.areap(uz(i)) * d;
      moved += grid.areap(uz(i)) * std::fabs(d) / 2.0;
      float sk = 0.0f;
      for (int k = 1; k <= 3; ++k) sk += sed_cell.dzbk(uz(i), uz(k));
      EXPECT_NEAR(sk, sed_cell.dzb(uz(i)), 1e-6f) << i;
    }
    ASSERT_GT(moved, 0.1);
    EXPECT_NEAR(net / moved, 0.0, 1e-6);
    const float tanr = std::tan(32.0f * 0.01745329f);
    for (int i = 1; i <= grid_sizes.NCELLS; ++i)
      for (int k = 1; k <= grid.ncface(uz(i)); ++k) {
        const int nb = grid.cell2cell(uz(k), uz(i));
        if (nb < 1 || nb > grid_sizes.NCELLS) continue;
        EXPECT_LE(std::fabs(grid.zb(uz(i)) - grid.zb(uz(nb))) / dx, tanr + 1e-4) << i << " " << nb;
      }
    EXPECT_EQ(grid.zb(uz(id(0, 0))), zb0[uz(id(0, 0) - 1)]) << "far from the pit";
    expect_distributions("avalanche");
    const std::vector<float> dzbk(sed_cell.dzbk.data(), sed_cell.dzbk.data() + sed_cell.dzbk.n1() * 3);
    if (threads == 1) {
      zb1thread = grid.zb.vec();
      dzbk1thread = dzbk;
    } else {
      EXPECT_EQ(std::memcmp(zb1thread.data(), grid.zb.data(), zb1thread.size() * sizeof(float)), 0);
      EXPECT_EQ(std::memcmp(dzbk1thread.data(), dzbk.data(), dzbk.size() * sizeof(float)), 0);
    }
  }
}

// Within a step the iterations change only the concentrations and the bed
// terms: the face coefficients, the storage terms and the dry cells' wet
// neighbours that the first iteration formed for each class are those a
// fresh assembly forms after the last one, and each class solves with
// incomplete factors of its own matrix instead of refactorising after every
// other class.
TEST_F(SedGraded, IterationsReuseEachClassSystemAndFactors) {
  setup(19, 3, 20.0, [](int ix, int) { return 2.0 + 0.02 * ix; },
        "TRANSPORT_FORMULA VAN_RIJN\nSEDIMENT_INFLOW_BC CLEAR_WATER\nMORPH_ACCEL_FACTOR 20\n");
  channel_strings();
  channel_flow(1.5f);
  // A dry patch in the middle row (and 57 cells: 14 groups of four and one).
  for (int ix = 8; ix <= 10; ++ix) flow.iwet(uz(id(ix, 1))) = flow.iwet1(uz(id(ix, 1))) = 0;
  const int n = grid_sizes.NCELLS, nf = grid_sizes.NMAXFACES, ns = sed_params.nsed;
  SED_STEP_STATE& s = sed_step;
  for (int st = 0; st < 2; ++st) {
    flow_clock.TIME_HOURS += flow_clock.HYDRO_TIMESTEP / 3600.0f;
    testing::internal::CaptureStdout();
    SED_STEP_PREPARE();
    const long f0 = solver.factorisations;
    const int iterations = SED_STEP_ITERATE();
    testing::internal::GetCapturedStdout();
    ASSERT_GT(iterations, 2);
    EXPECT_LE(solver.factorisations - f0, 2 * ns) << "step " << st << ", " << iterations << " iterations";
    ASSERT_FALSE(s.keep_faces);
    for (int k = 1; k <= ns; ++k) {
      auto system = [&](bool kept) {
        s.phi.vec().assign(sed_cell.Ctk.data() + uz(k - 1) * sed_cell.Ctk.n1(),
                           sed_cell.Ctk.data() + uz(k) * sed_cell.Ctk.n1());
        s.keep_faces = s.dry_pairs_kept = kept;
        COEFFSOURCESINK_C(flow_settings.ADVECTION_SCHEME_CODE, k);
        s.keep_faces = s.dry_pairs_kept = false;
        std::vector<float> out(flow.acoef.data(), flow.acoef.data() + uz(nf) * uz(n));
        out.insert(out.end(), flow.su.data(), flow.su.data() + n);
        out.insert(out.end(), flow.sp.data(), flow.sp.data() + n);
        out.insert(out.end(), s.phi.data(), s.phi.data() + s.phi.size());
        return out;
      };
      const std::vector<float> fresh = system(false), kept = system(true);
      ASSERT_EQ(fresh.size(), kept.size());
      EXPECT_EQ(std::memcmp(fresh.data(), kept.data(), fresh.size() * sizeof(float)), 0)
          << "class " << k << ", step " << st;
      // The dry cells took a wet neighbour's concentration.
      EXPECT_EQ(s.phi(uz(id(9, 1))), sed_cell.Ctk(uz(id(9, 0)), uz(k)));
    }
    testing::internal::CaptureStdout();
    SED_STEP_FINISH(iterations);
    testing::internal::GetCapturedStdout();
    flow.h1 = flow.h;
    SED_UPDATE();
  }
}

// The graded step gives the same bits at 1 and several threads, on a grid
// large enough (4200 cells) that its cell loops run in parallel.
TEST_F(SedGraded, SameBitsAtEveryThreadCount) {
  std::vector<std::vector<float>> ref;
  for (const int threads : {1, 2, 8}) {
    omp_set_num_threads(threads);
    setup(70, 60, 20.0, [](int ix, int) { return 2.0 + 0.02 * ix; },
          "TRANSPORT_FORMULA VAN_RIJN\nSEDIMENT_INFLOW_BC CLEAR_WATER\nUSE_AVALANCHING ON\nMORPH_ACCEL_FACTOR 20\n");
    flow_settings.NUM_THREADS = threads;
    channel_strings();
    for (int s = 0; s < 4; ++s) {
      channel_flow(1.5f);
      step();
    }
    auto v2 = [](const Array2<float>& a) { return std::vector<float>(a.data(), a.data() + a.n1() * a.n2()); };
    const SED_CELL_DATA& c = sed_cell;
    std::vector<std::vector<float>> now{v2(c.Ctk), grid.zb.vec(), c.dzb.vec(), v2(c.dzbk), v2(c.pbk[0]),
                                        v2(c.pbk[1]), v2(c.pbk[4]), v2(c.db), c.d50.vec(), c.d90.vec()};
    if (ref.empty()) {
      ref = now;
      continue;
    }
    for (uz a = 0; a < ref.size(); ++a) {
      ASSERT_EQ(ref[a].size(), now[a].size());
      EXPECT_EQ(std::memcmp(ref[a].data(), now[a].data(), ref[a].size() * sizeof(float)), 0)
          << "array " << a << " at " << threads << " threads";
    }
  }
}

}  // namespace
}  // namespace vrx

namespace vrx {
namespace {

// Before the bed may change (MORPH_START_TIME ahead) the surface and the
// layers stay as set up, however strongly the flow picks up sediment.
TEST_F(SedGraded, FrozenBedKeepsItsLayersAndSurface) {
  setup(10, 1, 20.0, [](int, int) { return 2.0; },
        "TRANSPORT_FORMULA VAN_RIJN\nSEDIMENT_INFLOW_BC CLEAR_WATER\nMORPH_START_TIME 1000 hrs\n");
  channel_strings();
  const SED_CELL_DATA& c = sed_cell;
  auto v2 = [](const Array2<float>& a) { return std::vector<float>(a.data(), a.data() + a.n1() * a.n2()); };
  std::vector<std::vector<float>> before;
  for (int j = 0; j < 5; ++j) before.push_back(v2(c.pbk[uz(j)]));
  before.push_back(v2(c.db));
  for (int s = 0; s < 3; ++s) {
    channel_flow(2.0f);
    step();
  }
  ASSERT_GT(c.Ctk(uz(id(nx - 1, 0)), 1), 0.0f) << "the water picked up sediment";
  for (int j = 0; j < 5; ++j) EXPECT_EQ(v2(c.pbk[uz(j)]), before[uz(j)]) << "layer " << j + 1;
  EXPECT_EQ(v2(c.db), before[5]);
  EXPECT_EQ(c.pbk1.n1(), c.pbk[0].n1());
  EXPECT_EQ(v2(c.pbk1), before[0]);
}

// The progress header and lines of a bed of several classes: the fraction
// column with the sorting coupled to the concentrations, none without it;
// a bed of one class never has it.
TEST(SedGradedTexts, ProgressColumnsFollowTheCoupling) {
  const SED_PARAMS saved = sed_params;
  const struct {
    int nsed;
    bool coupling;
    const char* header;
    const char* line;
  } rows[] = {
      {3, true, " Sediment: iter     Ctk_res       pbk_err", "            12    2.1843E-07    3.5000E-03 "},
      {3, false, " Sediment: iter      Ctk_res", "            12    2.1843E-07 "},
      {1, true, " Sediment: iter      Ctk_res", "            12    2.1843E-07 "},
  };
  for (const auto& r : rows) {
    sed_params.nsed = r.nsed;
    sed_params.SEDIMENT_COUPLING = r.coupling;
    EXPECT_EQ(sed_header_line(), r.header) << r.nsed << " classes, coupling " << r.coupling;
    EXPECT_EQ(sed_progress_line(12, 2.1843e-7f, 3.5e-3f), r.line) << r.nsed << " classes, coupling " << r.coupling;
  }
  sed_params = saved;
}

}  // namespace
}  // namespace vrx

