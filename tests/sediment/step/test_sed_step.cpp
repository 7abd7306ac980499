// The sediment step of one grain size on small grids set up by the program's
// own set-up, with a flow the test sets and holds: clear water picking up
// sediment toward capacity, an equilibrium channel, a trench moving with
// the flow, a closed basin keeping its sediment, the same bits at every
// thread count, and the bed's rounding remainder.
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
#include "sediment/sed_data.h"
#include "sediment/sed_drivers.h"
#include "sediment/sed_init.h"
#include "sediment/sediment.h"
#include "support/test_support.h"

namespace vrx {
namespace {

using uz = std::size_t;

std::string step_cart(int nx, int ny, double dx, const std::function<double(int, int)>& depth) {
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

class SedStep : public ::testing::Test {
 protected:
  int nx = 0, ny = 0;
  double dx = 0.0;
  void TearDown() override {
    omp_set_num_threads(1);
    diag_file_data = DIAG_FILE{};
  }
  // Sets up a run of nx x ny cells of side dx (depth(ix, iy) below datum)
  // with the sediment cards given, through the program's set-up.
  void setup(int nx_, int ny_, double dx_, const std::function<double(int, int)>& depth,
             const std::string& sed_cards, float dt = 60.0f) {
    nx = nx_, ny = ny_, dx = dx_;
    const std::string dir = test::make_temp_dir("sedstep");
    test::write_file(dir + "/g.cart", step_cart(nx, ny, dx, depth));
    test::write_file(dir + "/case.vxcards", "GRID_FILE g.cart\nHYDRO_TIMESTEP " + std::to_string(dt) +
                                                " sec\nDURATION_RUN 1 hrs\nDURATION_RAMP 0 hrs\n"
                                                "MANNINGS_N_CONSTANT 0.025\nCALC_SEDIMENT_TRANSPORT ON\n"
                                                "CONSTANT_GRAIN_SIZE 0.2 mm\n" +
                                                sed_cards + "END_PARAMETERS\n");
    run_files = RUN_FILES{};
    run_files.flow_path = dir + "/";
    run_files.flow_base = "case";
    run_files.control_file = dir + "/case.vxcards";
    run_files.mp_file = dir + "/case_mp.h5";
    diag_file_data = DIAG_FILE{};
    diag_file_data.diag_file = dir + "/VRX_DIAG.txt";
    STEERING_DEFAULTS();
    steering.run_mode = 2;  // flow alone
    testing::internal::CaptureStdout();
    FLOW_SETUP();
    testing::internal::GetCapturedStdout();
    flow_clock.HYDRO_TIMESTEP = dt;
    flow_clock.TIME_ORDER = 1;
    flow_clock.TIME_HOURS = 0.0f;
  }
  int id(int ix, int iy) const { return grid.CELL_FULL2ACT(uz(iy * nx + ix + 1)); }
  // A flow of unit discharge q (m^2/s) along x at level 0: depth from the
  // bed, speed q / h, face fluxes q ds through the x faces.
  void channel_flow(float q) {
    FLOW_STATE& f = flow;
    const int n = grid_sizes.NCELLS;
    for (int i = 1; i <= grid_sizes.NCELLS_D; ++i) {
      f.p(uz(i)) = 0.0f;
      f.h(uz(i)) = f.h1(uz(i)) = -grid.zb(uz(i));
      f.iwet(uz(i)) = i <= n;  // ghosts behind walls are dry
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
  // The boundary cell strings of a channel: inflow at the west column,
  // outflow at the east column.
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
  // One step of the held flow: the sediment step, then the level shift.
  void step() {
    flow_clock.TIME_HOURS += flow_clock.HYDRO_TIMESTEP / 3600.0f;
    testing::internal::CaptureStdout();
    SED_IMP();
    const std::string o = testing::internal::GetCapturedStdout();
    if (std::getenv("SEDSTEP_SHOW")) std::fputs(o.c_str(), stderr);
    flow.h1 = flow.h;
    SED_UPDATE();
  }
  // Suspended mass, kg (8-byte sum).
  static double suspended_mass() {
    double m = 0.0;
    for (int i = 1; i <= grid_sizes.NCELLS; ++i)
      m += double(grid.areap(uz(i))) * flow.h(uz(i)) * sed_cell.Ctk(uz(i), 1) / sed_cell.btk(uz(i), 1);
    return m;
  }
};

// Clear water over an erodible bed, upwind, no diffusion, beta = 1, frozen
// bed: the steady concentration of the n-th cell downstream of the inlet is
// the exact solution of the discrete upwind balance, C*(1 - (1 + dx/L)^-n),
// and rises toward the capacity.
TEST_F(SedStep, ClearWaterPicksUpSedimentTowardCapacity) {
  setup(40, 1, 10.0, [](int, int) { return 2.0; },
        "TRANSPORT_FORMULA VAN_RIJN\nSEDIMENT_INFLOW_BC CLEAR_WATER\nADVECTION_SCHEME UPWIND\n"
        "SEDIMENT_CONSTANT_MIX_COEFFICIENT 0.0\n"
        "TOTAL_LOAD_CORR_FACTOR_CONSTANT 1.0\nADAPTATION_LENGTH_TOTAL 50 m\nMORPH_START_TIME 1000 hrs\n"
        "BEDSLOPE_DIFFUSION_COEFFICIENT 0\n",
        1000.0f);
  channel_strings();
  channel_flow(2.0f);
  for (int s = 0; s < 12; ++s) step();
  const double L = 50.0;
  const float Cstar = sed_cell.CtstarP(uz(id(nx / 2, 0)), 1);
  ASSERT_GT(Cstar, 0.0f);
  for (int n = 1; n <= nx; ++n) {
    const int c = id(n - 1, 0);
    EXPECT_FLOAT_EQ(sed_cell.CtstarP(uz(c), 1), Cstar) << "uniform capacity";
    const double want = Cstar * (1.0 - std::pow(1.0 + dx / L, -n));
    EXPECT_NEAR(sed_cell.Ctk(uz(c), 1) / want, 1.0, 1e-4) << "cell " << n;
  }
  EXPECT_GT(sed_cell.Ctk(uz(id(nx - 1, 0)), 1), 0.99f * Cstar);
  EXPECT_EQ(sed_cell.dzb(uz(id(0, 0))), 0.0f) << "frozen bed";
}

// A uniform channel fed at capacity is in equilibrium: concentration equals
// capacity and the bed stays.
TEST_F(SedStep, UniformChannelAtCapacityHoldsItsBed) {
  for (const char* formula : {"VAN_RIJN", "SOULSBY"}) {
    setup(30, 2, 20.0, [](int, int) { return 2.0; },
          std::string("TRANSPORT_FORMULA ") + formula + "\nSEDIMENT_INFLOW_BC CAPACITY\n");
    channel_strings();
    channel_flow(2.0f);
    for (int s = 0; s < 20; ++s) step();
    for (int i = 1; i <= grid_sizes.NCELLS; ++i) {
      EXPECT_NEAR(sed_cell.Ctk(uz(i), 1) / sed_cell.Ctkstar(uz(i), 1), 1.0, 1e-3) << formula << " cell " << i;
      EXPECT_LE(std::fabs(sed_cell.dzb(uz(i))), 1e-5f) << formula << " cell " << i;
    }
  }
}

// A Gaussian trench in a channel fed at capacity, the discharge held: the
// deficit of the bed (the run without the trench minus the run with it)
// moves downstream at the celerity of a small bed wave, M dq / ((1 - n)
// rho_s dzb), with q the transport far upstream and at the trench's centre
// (a shallow trench, 2 cm in 2 m of water, so that the chord dq/dzb is the
// slope of the transport against the bed within a few per cent).
TEST_F(SedStep, TrenchMigratesInTheFlowDirection) {
  const int n = 100, steps = 60;
  const double dxs = 20.0, x0 = 600.0, sig = 100.0, dt = 120.0;
  for (const float M : {1.0f, 10.0f}) {
    double cel = 0.0;
    auto run = [&](double depth_of_trench) {
      setup(n, 1, dxs,
            [&](int ix, int) { return 2.0 + depth_of_trench * std::exp(-0.5 * std::pow(((ix + 0.5) * dxs - x0) / sig, 2)); },
            "TRANSPORT_FORMULA VAN_RIJN\nSEDIMENT_INFLOW_BC CAPACITY\nMORPH_ACCEL_FACTOR " + std::to_string(M) + "\n",
            static_cast<float>(dt));
      channel_strings();
      std::vector<double> zb0(static_cast<uz>(n));
      for (int ix = 0; ix < n; ++ix) zb0[uz(ix)] = grid.zb(uz(id(ix, 0)));
      for (int s = 0; s < steps; ++s) {
        channel_flow(2.0f);  // the speed follows the bed
        step();
        if (s == 0 && depth_of_trench > 0.0) {
          const uz mid = uz(id(static_cast<int>(x0 / dxs), 0)), up = uz(id(2, 0));
          const double qm = flow.u(mid) * flow.h(mid) * sed_cell.Ctk(mid, 1);
          const double qu = flow.u(up) * flow.h(up) * sed_cell.Ctk(up, 1);
          cel = M * (qu - qm) / (1590.0 * (zb0[2] - zb0[uz(x0 / dxs)]));
        }
      }
      std::vector<double> zb(static_cast<uz>(n));
      for (int ix = 0; ix < n; ++ix) zb[uz(ix)] = grid.zb(uz(id(ix, 0)));
      return std::make_pair(zb0, zb);
    };
    const auto ref = run(0.0), tr = run(0.02);
    auto centroid = [&](const std::vector<double>& a, const std::vector<double>& b) {
      double m = 0.0, mx = 0.0;
      for (int ix = 0; ix < n; ++ix) {
        const double d = a[uz(ix)] - b[uz(ix)];
        m += d;
        mx += d * (ix + 0.5) * dxs;
      }
      return mx / m;
    };
    const double c0 = centroid(ref.first, tr.first), c1 = centroid(ref.second, tr.second);
    ASSERT_GT(cel, 0.0);
    EXPECT_NEAR((c1 - c0) / (cel * steps * dt), 1.0, 0.1)
        << "M " << M << ": centroid from " << c0 << " to " << c1 << " m, celerity " << cel << " m/s";
  }
}

// A closed basin with a divergence-free gyre (face fluxes from a stream
// function at the corners): every step the change of the suspended mass and
// the bed's mass change cancel, with the bed-slope diffusion on, under both
// time schemes and two morphological factors.
TEST_F(SedStep, ClosedBasinKeepsItsSediment) {
  for (const float M : {1.0f, 10.0f})
    for (const int order : {1, 2}) {
      setup(40, 40, 25.0, [](int, int) { return 2.0; },
            "TRANSPORT_FORMULA VAN_RIJN\nMORPH_ACCEL_FACTOR " + std::to_string(M) + "\nSEDIMENT_MAX_ITERATIONS 40\n" +
                (order == 2 ? "IMPLICIT_WEIGHTING_FACTOR 1.0\n" : ""),
            30.0f);
      const double L = nx * dx;
      auto psi = [&](int jx, int jy) {
        return static_cast<float>(600.0 * std::sin(3.14159265 * jx * dx / L) * std::sin(3.14159265 * jy * dx / L));
      };
      FLOW_STATE& f = flow;
      for (int i = 1; i <= grid_sizes.NCELLS_D; ++i) {
        f.h(uz(i)) = f.h1(uz(i)) = 2.0f;
        f.iwet(uz(i)) = i <= grid_sizes.NCELLS;  // ghosts behind walls are dry
        f.p(uz(i)) = 0.0f;
      }
      f.iwet1 = f.iwet;
      if (order == 2) {
        ASSERT_FALSE(sed_cell.Ctk2.empty());
        flow.h2 = flow.h1;
        flow_clock.TIME_ORDER = 2;
        flow_clock.TIME_COEF_NEW = 1.5f;
        flow_clock.TIME_COEF_OLD = 2.0f;
        flow_clock.TIME_COEF_OLDER = 0.5f;
      }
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
      // The water starts at its capacity (as a hot start without
      // concentrations does); from clear water the first step's account is
      // held by the linear solver's rounding floor to a few 1e-6 of the
      // step's exchange.
      SED_HOTSTART_CAPACITIES();
      sed_cell.Ctk = sed_cell.CtstarP;
      sed_cell.Ctk1 = sed_cell.Ctk;
      if (order == 2) sed_cell.Ctk2 = sed_cell.Ctk;
      const float bulk = sed_params.SEDIMENT_DENSITY * sed_params.ONE_MINUS_POROSITY;
      // The change of the stored mass as the time scheme forms it:
      // S - S1, or c0 S - c1 S1 + c2 S2 with three levels.
      const double c0 = order == 2 ? 1.5 : 1.0, c1 = order == 2 ? 2.0 : 1.0, c2 = order == 2 ? 0.5 : 0.0;
      double before = suspended_mass(), before2 = before;
      for (int s = 0; s < 30; ++s) {
        step();
        // The water follows the bed at 2 m, its load h C kept: the held flow
        // keeps its continuity (every depth level equal, no net flux).
        for (int i = 1; i <= grid_sizes.NCELLS; ++i) {
          const uz I = uz(i);
          sed_cell.Ctk(I, 1) *= f.h(I) / 2.0f;
          f.h(I) = f.h1(I) = 2.0f;
          f.p(I) = flow_settings.GRAVITY * (grid.zb(I) + 2.0f);
        }
        if (order == 2) flow.h2 = flow.h1;
        sed_cell.Ctk1 = sed_cell.Ctk;
        const double after = suspended_mass();
        double bed = 0.0;
        for (int i = 1; i <= grid_sizes.NCELLS; ++i)
          bed += double(grid.areap(uz(i))) * bulk * sed_cell.dzb(uz(i)) / M;
        ASSERT_NEAR((c0 * after - c1 * before + c2 * before2 + bed) / after, 0.0, 1e-6)
            << "M " << M << ", scheme " << order << ", step " << s << ": suspended " << after;
        before2 = before;
        before = after;
      }
      EXPECT_GT(before, 0.0);
    }
}

// The step gives the same bits at 1 and several threads, on a grid large
// enough (4200 cells) that its cell loops run in parallel.
TEST_F(SedStep, SameBitsAtEveryThreadCount) {
  std::vector<std::vector<float>> ref;
  for (const int threads : {1, 2, 8}) {
    omp_set_num_threads(threads);
    setup(70, 60, 20.0, [](int ix, int) { return 2.0 + 0.02 * ix; },
          "TRANSPORT_FORMULA VAN_RIJN\nSEDIMENT_INFLOW_BC CLEAR_WATER\nADVECTION_SCHEME HLPA\n");
    flow_settings.NUM_THREADS = threads;
    channel_strings();
    channel_flow(1.5f);
    for (int s = 0; s < 4; ++s) step();
    const Array2<float>& C = sed_cell.Ctk;
    auto v2 = [](const Array2<float>& a) { return std::vector<float>(a.data(), a.data() + a.n1() * a.n2()); };
    std::vector<std::vector<float>> now{std::vector<float>(C.data(), C.data() + C.n1() * C.n2()), grid.zb.vec(),
                                        sed_cell.dzb.vec(), flow.h.vec(), v2(sed_cell.CtstarP), v2(sed_cell.btk)};
    if (ref.empty()) {
      ref = now;
      continue;
    }
    for (uz a = 0; a < ref.size(); ++a)
      EXPECT_EQ(std::memcmp(ref[a].data(), now[a].data(), ref[a].size() * sizeof(float)), 0)
          << "array " << a << " at " << threads << " threads";
  }
}

}  // namespace
}  // namespace vrx

namespace vrx {
namespace {

// The bed change of one grain size: zero at capacity, rising above it,
// eroding below it, and proportional to the morphological factor.
TEST_F(SedStep, BedChangeFollowsTheImbalanceAndTheMorphologicalFactor) {
  setup(3, 1, 10.0, [](int, int) { return 2.0; }, "");
  SED_CELL_DATA& c = sed_cell;
  const float C[3] = {0.5f, 0.7f, 0.3f};
  for (int i = 1; i <= 3; ++i) {
    c.alphat(uz(i)) = 2.0f;
    c.Ctk(uz(i), 1) = C[i - 1];
    c.Ctkstar(uz(i), 1) = 0.5f;
    c.Sb(uz(i), 1) = 0.0f;
  }
  sed_params.MORPH_ACCEL_FACTOR = 1.0f;
  BEDCHANGE();
  const float d1[3] = {c.dzb(1), c.dzb(2), c.dzb(3)};
  EXPECT_EQ(d1[0], 0.0f);
  EXPECT_GT(d1[1], 0.0f);
  EXPECT_LT(d1[2], 0.0f);
  EXPECT_FLOAT_EQ(d1[1], 2.0f * sed_class.wsfall(1) * 0.2f * 60.0f / 0.6f / 2650.0f);
  sed_params.MORPH_ACCEL_FACTOR = 10.0f;
  BEDCHANGE();
  for (int i = 2; i <= 3; ++i) EXPECT_FLOAT_EQ(c.dzb(uz(i)), 10.0f * d1[i - 1]);
}

// The capacity limit by the material available: skipped without exchange
// (a dry cell, alphat 0), the concentration alone where no bed is left
// above the hard bottom, and never a NaN.
TEST_F(SedStep, CapacityLimitHasNoNaNWithoutExchangeOrBed) {
  setup(3, 1, 10.0, [](int, int) { return 2.0; }, "");
  channel_flow(1.0f);
  SED_CELL_DATA& c = sed_cell;
  for (int i = 1; i <= 3; ++i) {
    c.CtstarP(uz(i), 1) = 2.0f;
    c.Ctk(uz(i), 1) = 0.4f;
    c.alphat(uz(i)) = 1.0f;
  }
  c.alphat(1) = 0.0f;                  // no exchange
  c.hardbot(2) = grid.zb(2) + 0.1f;    // bed below its hard bottom
  sed_step.phi.vec() = std::vector<float>(c.Ctk.data(), c.Ctk.data() + c.Ctk.n1());
  COEFFSOURCESINK_C(1, 1);
  EXPECT_EQ(c.CtstarP(1, 1), 2.0f);
  EXPECT_FLOAT_EQ(c.CtstarP(2, 1), 0.4f);  // what the water holds, no more
  EXPECT_EQ(c.CtstarP(3, 1), 2.0f);        // 0.5 m of bed gives far more
  BEDCHANGE();
  for (int i = 1; i <= 3; ++i) {
    EXPECT_FALSE(std::isnan(c.Ctkstar(uz(i), 1))) << i;
    EXPECT_FALSE(std::isnan(c.dzb(uz(i)))) << i;
  }
  EXPECT_EQ(c.dzb(1), 0.0f);
}

// A dry cell between wet cells carries the concentration of its
// lowest-numbered wet neighbour and takes no part in their equations; its
// own equation averages its wet neighbours.
TEST_F(SedStep, DryCellTakesItsLowestNumberedWetNeighbour) {
  setup(3, 1, 10.0, [](int, int) { return 2.0; }, "");
  channel_flow(0.5f);
  flow.iwet(2) = flow.iwet1(2) = 0;
  sed_step.phi.assign(uz(grid_sizes.NCELLS_D), 0.0f);
  sed_step.phi(1) = 0.3f;
  sed_step.phi(3) = 0.9f;
  COEFFSOURCESINK_C(1, 1);
  EXPECT_EQ(sed_step.phi(2), 0.3f);
  for (int k = 1; k <= 4; ++k) {
    const int nb1 = grid.cell2cell(uz(k), 1), nb3 = grid.cell2cell(uz(k), 3);
    if (nb1 == 2) {
      EXPECT_EQ(flow.acoef(uz(k), 1), 0.0f);
    }
    if (nb3 == 2) {
      EXPECT_EQ(flow.acoef(uz(k), 3), 0.0f);
    }
    const int nb = grid.cell2cell(uz(k), 2);
    EXPECT_EQ(flow.acoef(uz(k), 2), nb <= 3 ? 1.0f : 0.0f) << k;
  }
  EXPECT_EQ(flow.su(2), 0.0f);
  EXPECT_EQ(flow.sp(2), 0.0f);
}

// A given inflow rate (kg/s) is spread over the wet inflow faces by their
// flow: the faces together bring the rate.
TEST_F(SedStep, InflowRateIsDeliveredThroughTheInflowFaces) {
  setup(4, 3, 10.0, [](int, int) { return 2.0; },
        "SEDIMENT_INFLOW_BC INFLOW_RATE\nSEDIMENT_INFLOW_TRANSPORT_RATE 5.0\n");
  channel_strings();
  channel_flow(1.0f);
  const CELLSTRING_TYPE& in = bnd.cellstrings[0];
  flow.flux(uz(in.faces(2)), uz(in.cells(2))) *= 2.0f;  // more water through one face
  SED_INFLOW_CHECK();
  double q = 0.0;
  const CELLSTRING_TYPE& s = bnd.cellstrings[0];
  for (int j = 1; j <= s.ncells; ++j) {
    const uz i = uz(s.cells(uz(j))), k = uz(s.faces(uz(j)));
    const uz g = uz(grid.cell2cell(k, i));
    q += double(sed_cell.pbk[0](i, 1) * sed_cell.CtstarP(g, 1)) * std::fabs(flow.flux(k, i));
  }
  EXPECT_NEAR(q, 5.0, 5.0e-6);
}

// A slow bed: 1e-7 m per step at 10 m depth is below the spacing of a
// 4-byte bed there; the carried remainder makes 1e4 steps add up to 1 mm.
TEST_F(SedStep, SlowBedChangesAddUp) {
  setup(3, 1, 10.0, [](int, int) { return 10.0; }, "");
  channel_flow(0.0f);
  sed_params.MORPH_ACTIVE = true;
  testing::internal::CaptureStdout();
  for (int s = 0; s < 10000; ++s) {
    for (int i = 1; i <= 3; ++i) sed_cell.dzb(uz(i)) = -1.0e-7f;
    SED_STEP_FINISH(1);
    SED_UPDATE();
  }
  testing::internal::GetCapturedStdout();
  EXPECT_NEAR(grid.zb(2), -10.001, 2.0e-6);
}

// A redone step starts from the previous level: bed, concentrations and
// correction factors restored, the bed slopes with them.
TEST_F(SedStep, RestoreGivesThePreviousLevelBack) {
  setup(6, 1, 10.0, [](int, int) { return 2.0; }, "SEDIMENT_INFLOW_BC CLEAR_WATER\n");
  channel_strings();
  channel_flow(2.0f);
  step();
  const std::vector<float> zb = grid.zb.vec(), slope = grid.dzbx.vec();
  const Array2<float> C = sed_cell.Ctk, b = sed_cell.btk;
  flow_clock.TIME_HOURS += flow_clock.HYDRO_TIMESTEP / 3600.0f;
  testing::internal::CaptureStdout();
  SED_IMP();
  testing::internal::GetCapturedStdout();
  ASSERT_NE(grid.zb.vec(), zb);
  SED_RESTORE();
  EXPECT_EQ(grid.zb.vec(), zb);
  EXPECT_EQ(grid.dzbx.vec(), slope);
  EXPECT_EQ(std::memcmp(sed_cell.Ctk.data(), C.data(), C.n1() * sizeof(float)), 0);
  EXPECT_EQ(std::memcmp(sed_cell.btk.data(), b.data(), b.n1() * sizeof(float)), 0);
}

// Before the start of the bed change, or with a morphological factor of 0,
// the bed stands; the step's texts: the progress line, and a large bed
// change at a wet cell reported with the cell's listing.
TEST_F(SedStep, BedStandsUntilMorphologyStartsAndLargeChangesAreReported) {
  for (const std::string cards : {"MORPH_START_TIME 1 hrs\n", "MORPH_ACCEL_FACTOR 0\n"}) {
    setup(6, 1, 10.0, [](int, int) { return 2.0; }, "SEDIMENT_INFLOW_BC CLEAR_WATER\n" + cards);
    channel_strings();
    channel_flow(2.0f);
    const std::vector<float> zb = grid.zb.vec();
    for (int s = 0; s < 3; ++s) step();
    EXPECT_EQ(grid.zb.vec(), zb) << cards;
    EXPECT_EQ(sed_cell.dzb(1), 0.0f) << cards;
    EXPECT_FALSE(sed_params.MORPH_ACTIVE);
  }
  EXPECT_EQ(sed_progress_line(10, 2.1843e-7f, 0.0f), "            10    2.1843E-07 ");
  EXPECT_EQ(sed_header_line(), " Sediment: iter      Ctk_res");

  setup(6, 1, 10.0, [](int, int) { return 2.0; }, "");
  channel_flow(1.0f);
  sed_params.MORPH_ACTIVE = true;
  sed_cell.dzb.assign(sed_cell.dzb.size(), 0.0f);
  sed_cell.dzb(4) = 1.2f;  // above half the depth
  testing::internal::CaptureStdout();
  SED_STEP_FINISH(1);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("WARNING: Large bed change\n"), std::string::npos) << out;
  EXPECT_NE(out.find(" id = 4 ks = 1\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Column = 4  Row = 1"), std::string::npos) << out;
  EXPECT_NE(out.find(" dzb(i) = 1.2"), std::string::npos) << out;
  EXPECT_FLOAT_EQ(grid.zb(4), -0.8f);  // reported, and applied
}

// A face coefficient beyond 1e20 stops the run, naming the problem, with
// the cell's solver report before it.
TEST_F(SedStep, HugeCoefficientStopsTheRun) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  setup(3, 1, 10.0, [](int, int) { return 2.0; }, "");
  channel_flow(1.0f);
  sed_step.phi.assign(uz(grid_sizes.NCELLS_D), 0.0f);
  flow.flux(1, 2) = -1.0e21f;
  EXPECT_FATAL(COEFFSOURCESINK_C(1, 1), "ERROR: Problem calculating transport capacity");
}

// The same channel with a trench 0.1 m deep (sigma 100 m), the transport
// taken from the model's own total-load field (qtx): the celerity
// M (q_ref - q_trench) / ((1 - n) rho_s (zb_ref - zb_trench)), with the
// reference run's transport and bed at the trench's deepest cell at the
// same time, averaged over the run, gives the speed of the deficit's
// centroid within 10 %; the exact form of the same balance, the integrals
// of the transport deficit and of the bed deficit over the channel, gives
// it within 3 % (the chord at one cell carries the curvature of the
// transport against the depth, the integral does not).
TEST_F(SedStep, DeepTrenchMovesAtTheCelerityOfItsOwnTransport) {
  const int n = 100, steps = 60;
  const double dxs = 20.0, x0 = 600.0, sig = 100.0, dt = 120.0, bulk = 1590.0;
  for (const float M : {1.0f, 10.0f}) {
    std::vector<std::vector<double>> q_ref, zb_ref;  // per step, per cell
    double chord = 0.0, integral = 0.0;
    std::vector<double> start_ref, start_tr, end_ref, end_tr;
    for (const double depth_of_trench : {0.0, 0.1}) {
      setup(n, 1, dxs,
            [&](int ix, int) { return 2.0 + depth_of_trench * std::exp(-0.5 * std::pow(((ix + 0.5) * dxs - x0) / sig, 2)); },
            "TRANSPORT_FORMULA VAN_RIJN\nSEDIMENT_INFLOW_BC CAPACITY\nMORPH_ACCEL_FACTOR " + std::to_string(M) + "\n",
            static_cast<float>(dt));
      channel_strings();
      auto bed = [&] {
        std::vector<double> z(static_cast<uz>(n));
        for (int ix = 0; ix < n; ++ix) z[uz(ix)] = grid.zb(uz(id(ix, 0)));
        return z;
      };
      (depth_of_trench > 0.0 ? start_tr : start_ref) = bed();
      for (int s = 0; s < steps; ++s) {
        channel_flow(2.0f);
        step();
        std::vector<double> q(static_cast<uz>(n));
        for (int ix = 0; ix < n; ++ix) q[uz(ix)] = sed_cell.qtx(uz(id(ix, 0)));
        const std::vector<double> z = bed();
        if (depth_of_trench == 0.0) {
          q_ref.push_back(q);
          zb_ref.push_back(z);
          continue;
        }
        const std::vector<double>&qr = q_ref[uz(s)], &zr = zb_ref[uz(s)];
        uz deepest = 0;
        double dq = 0.0, dz = 0.0;
        for (uz ix = 0; ix < uz(n); ++ix) {
          if (zr[ix] - z[ix] > zr[deepest] - z[deepest]) deepest = ix;
          dq += qr[ix] - q[ix];
          dz += zr[ix] - z[ix];
        }
        chord += M * (qr[deepest] - q[deepest]) / (bulk * (zr[deepest] - z[deepest])) / steps;
        integral += M * dq / (bulk * dz) / steps;
      }
      (depth_of_trench > 0.0 ? end_tr : end_ref) = bed();
    }
    auto centroid = [&](const std::vector<double>& a, const std::vector<double>& b) {
      double m = 0.0, mx = 0.0;
      for (int ix = 0; ix < n; ++ix) {
        const double d = a[uz(ix)] - b[uz(ix)];
        m += d;
        mx += d * (ix + 0.5) * dxs;
      }
      return mx / m;
    };
    const double c0 = centroid(start_ref, start_tr), c1 = centroid(end_ref, end_tr);
    const double speed = (c1 - c0) / (steps * dt);
    ASSERT_GT(chord, 0.0);
    EXPECT_NEAR(speed / chord, 1.0, 0.1) << "M " << M << ": centroid " << c0 << " -> " << c1 << " m, celerity " << chord;
    EXPECT_NEAR(speed / integral, 1.0, 0.03) << "M " << M << ": speed " << speed << ", integral form " << integral;
  }
}
// Clear water entering a channel erodes its upstream reach. A hard bottom
// 5 cm below the bed of that reach stops the erosion there (the bed never
// more than 1 mm below it), while the reach downstream goes on eroding.
TEST_F(SedStep, HardBottomStopsClearWaterErosion) {
  const int n = 40, reach = 3, steps = 40;
  for (const bool hard : {false, true}) {
    setup(n, 1, 20.0, [](int, int) { return 2.0; },
          "TRANSPORT_FORMULA VAN_RIJN\nSEDIMENT_INFLOW_BC CLEAR_WATER\nMORPH_ACCEL_FACTOR 10\n", 60.0f);
    channel_strings();
    std::vector<float> zb0(static_cast<uz>(n));
    for (int ix = 0; ix < n; ++ix) zb0[uz(ix)] = grid.zb(uz(id(ix, 0)));
    if (hard) {
      sed_cell.hardbot_id.clear();
      for (int ix = 0; ix < reach; ++ix) {
        sed_cell.hardbot(uz(id(ix, 0))) = zb0[uz(ix)] - 0.05f;
        sed_cell.hardbot_id.push_back(id(ix, 0));
      }
      sed_params.USE_HARDBOTTOM = true;
    }
    std::vector<float> before_last(static_cast<uz>(n));
    for (int s = 0; s < steps; ++s) {
      if (s == steps - 5)
        for (int ix = 0; ix < n; ++ix) before_last[uz(ix)] = grid.zb(uz(id(ix, 0)));
      channel_flow(2.0f);
      step();
    }
    for (int ix = 0; ix < reach; ++ix) {
      const float z = grid.zb(uz(id(ix, 0)));
      if (hard) {
        EXPECT_GE(z, zb0[uz(ix)] - 0.051f) << "cell " << ix << ": at most 1 mm below the hard bottom";
      } else {
        EXPECT_LT(z, zb0[uz(ix)] - 0.06f) << "cell " << ix << ": the reach erodes past the hard bottom's depth";
      }
    }
    if (hard) {
      for (int ix = reach; ix < reach + 4; ++ix)
        EXPECT_LT(grid.zb(uz(id(ix, 0))), before_last[uz(ix)] - 1e-4f) << "cell " << ix << " erodes on";
    }
  }
}
// A concentration system that cannot be solved (a source that is not a
// number in one cell, put in by the structures' terms just before the
// solve) stops the step: the solver's report of the cell, then the message
// naming the class and the cell by its full-grid id, exit status 1.
TEST_F(SedStep, UnsolvableConcentrationStopsTheRun) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  setup(6, 1, 10.0, [](int, int) { return 2.0; }, "TRANSPORT_FORMULA VAN_RIJN\n");
  channel_strings();
  channel_flow(1.0f);
  static int bad_cell = 0;
  bad_cell = id(3, 0);
  sed_hooks.STRUCT_SED_TERMS = [](int) { flow.su(uz(bad_cell)) = std::nanf(""); };
  flow_clock.TIME_HOURS += flow_clock.HYDRO_TIMESTEP / 3600.0f;
  EXPECT_FATAL(SED_IMP(), "Sediment Iteration: .*ERROR: Sediment concentration could not be solved\n"
                          "  Size class: 1\n  Cell: 4\n");
  sed_hooks.STRUCT_SED_TERMS = nullptr;
}

}  // namespace
}  // namespace vrx
