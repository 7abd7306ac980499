// The sediment drivers on small grids: capacities, hiding, adaptation,
// total-load correction and bed-slope diffusion over the cells, with the
// flow, friction and wave fields set by hand.
#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <numeric>
#include <vector>

#include "boundary/boundary_data.h"
#include "flow/flow.h"
#include "flow/friction.h"
#include "grid/grid_data.h"
#include "interp/interp.h"
#include "sediment/sed_data.h"
#include "sediment/sed_drivers.h"
#include "sediment/sed_formulas.h"

namespace vrx {
namespace {

using uz = std::size_t;

// Wave fields of the tests, per cell.
std::vector<float> w_hgt, w_per, w_ang, w_orb, w_orbrep, w_diss, w_len;
int run_mode_value = 2;
int run_mode() { return run_mode_value; }
FLOW_WAVE_FIELDS wave_fields() {
  FLOW_WAVE_FIELDS f;
  f.Whgt = w_hgt.data();
  f.Wper = w_per.data();
  f.Wang = w_ang.data();
  f.Worb = w_orb.data();
  f.Worbrep = w_orbrep.data();
  f.wdiss = w_diss.data();
  f.Wlen = w_len.data();
  return f;
}

// nx by ny square cells of side dx: slots 1 north, 2 east, 3 south, 4 west,
// one ghost beyond each boundary face; every array the drivers read, at
// rest, one class of 0.25 mm.
void make_grid(int nx, int ny, float dx, int nsed = 1) {
  grid_sizes = GRID_SIZES{};
  grid = GRID_ARRAYS{};
  const int n = nx * ny, nd = n + 2 * nx + 2 * ny;
  grid_sizes.NCELLS = grid_sizes.NCELLS_FULL = n;
  grid_sizes.NCELLS_D = nd;
  grid_sizes.NMAXFACES = 4;
  grid.cell2cell.assign(4, uz(nd), 0);
  grid.FACE_BACK.assign(4, uz(nd), 0);
  grid.ncface.assign(uz(nd), 0);
  grid.dsxy.assign(4, uz(nd), 1.0f);
  grid.areap.assign(uz(nd), dx * dx);
  grid.zb.assign(uz(nd), 0.0f);
  grid.dzbx.assign(uz(nd), 0.0f);
  grid.dzby.assign(uz(nd), 0.0f);
  grid.CELL_ACT2FULL.assign(uz(nd), 0);
  int g = n;
  const int ddx[4] = {0, 1, 0, -1}, ddy[4] = {1, 0, -1, 0}, back[4] = {3, 4, 1, 2};
  for (int iy = 0; iy < ny; ++iy)
    for (int ix = 0; ix < nx; ++ix) {
      const int id = iy * nx + ix + 1;
      grid.CELL_ACT2FULL(uz(id)) = id;
      grid.ncface(uz(id)) = 4;
      for (int k = 0; k < 4; ++k) {
        const int jx = ix + ddx[k], jy = iy + ddy[k];
        grid.FACE_BACK(uz(k + 1), uz(id)) = back[k];
        if (jx >= 0 && jx < nx && jy >= 0 && jy < ny) {
          grid.cell2cell(uz(k + 1), uz(id)) = jy * nx + jx + 1;
        } else {
          grid.cell2cell(uz(k + 1), uz(id)) = ++g;
          grid.ncface(uz(g)) = 1;
          grid.cell2cell(1, uz(g)) = id;
          grid.FACE_BACK(1, uz(g)) = k + 1;
        }
      }
    }
  // Each face owned once: north and east faces, and every face to a ghost.
  grid.FACE_OWN_COUNT.assign(uz(nd), 0);
  grid.FACE_OWN_LIST.assign(4, uz(nd), 0);
  for (int i = 1; i <= n; ++i)
    for (int k = 1; k <= 4; ++k)
      if (k <= 2 || grid.cell2cell(uz(k), uz(i)) > n) grid.FACE_OWN_LIST(uz(++grid.FACE_OWN_COUNT(uz(i))), uz(i)) = k;
  interp_lib.FACE_WEIGHTS.assign(4, uz(nd), 0.5f);
  bnd = BOUNDARY_DATA{};
  flow = FLOW_STATE{};
  flow.iwet.assign(uz(nd), 1);
  flow.h.assign(uz(nd), 5.0f);
  flow.u.assign(uz(nd), 1.0f);
  flow.v.assign(uz(nd), 0.0f);
  flow.uv.assign(uz(nd), 1.0f);
  flow_settings = FLOW_SETTINGS{};
  flow_settings.WATER_VISCOSITY_KINEMATIC = 1e-6f;
  fric = FRICTION_STATE{};
  fric.taub.assign(uz(nd), 2.0f);
  fric.cfrict.assign(uz(nd), 0.0025f);
  fric.coefman.assign(uz(nd), 0.025f);
  fric.uelwc.assign(uz(nd), 1.0f);
  fric.ustar.assign(uz(nd), std::sqrt(2.0f / 1025.0f));
  flow_hooks = FLOW_HOOKS{};
  flow_hooks.run_mode = run_mode;
  flow_hooks.wave_fields = wave_fields;
  run_mode_value = 2;
  for (auto* w : {&w_hgt, &w_per, &w_ang, &w_orb, &w_orbrep, &w_diss, &w_len}) w->assign(uz(nd), 0.0f);
  SED_DEFAULTS();
  sed_params.sedtrans = true;
  sed_params.nsed = nsed;
  sed_params.singlesize = nsed == 1;
  sed_params.SPECIFIC_GRAVITY = 2650.0f / 1025.0f;
  sed_params.DSTAR_FACTOR = SED_DSTAR(9.81f, 1e-6f, sed_params.SPECIFIC_GRAVITY, 1.0f);
  sed_class = SED_CLASS_DATA{};
  for (Array1<float>* a : {&sed_class.diam, &sed_class.dstar, &sed_class.wsfall, &sed_class.taucr, &sed_class.thetacr,
                           &sed_class.corey})
    a->assign(uz(nsed), 0.0f);
  for (int k = 1; k <= nsed; ++k) {
    const float d = 0.25e-3f * std::pow(2.0f, float(k - 1));
    sed_class.diam(uz(k)) = d;
    sed_class.dstar(uz(k)) = sed_params.DSTAR_FACTOR * d;
    sed_class.wsfall(uz(k)) = FALLVEL_SOULSBY(1e-6f, d, sed_class.dstar(uz(k)), 0.0f);
    sed_class.thetacr(uz(k)) = SHIELDSCR_SOULSBY(sed_class.dstar(uz(k)));
    sed_class.taucr(uz(k)) = sed_class.thetacr(uz(k)) * (2650.0f - 1025.0f) * 9.81f * d;
    sed_class.corey(uz(k)) = 0.7f;
  }
  sed_cell = SED_CELL_DATA{};
  SED_CELL_DATA& c = sed_cell;
  for (Array1<float>* a : {&c.d50, &c.d90, &c.dzb, &c.zb1, &c.alphat, &c.rs, &c.vLtot, &c.vLbed, &c.vLsus})
    a->assign(uz(nd), 0.0f);
  c.d50.vec().assign(uz(nd), 0.25e-3f);
  c.d90.vec().assign(uz(nd), 0.25e-3f);
  c.alphat.vec().assign(uz(nd), 1.0f);
  c.rs.vec().assign(uz(nd), 1.0f);
  c.vLtot.vec().assign(uz(nd), 10.0f);
  c.vLbed.vec().assign(uz(nd), 10.0f);
  c.vLsus.vec().assign(uz(nd), 10.0f);
  for (Array2<float>* a : {&c.CtstarP, &c.rsk, &c.epsvk, &c.Crefk, &c.btk, &c.bsk, &c.ubk, &c.Sb, &c.qbk, &c.varsigma,
                           &c.Ctk, &c.QwsP, &c.Qws})
    a->assign(uz(nd), uz(nsed), 0.0f);
  c.varsigma.assign(uz(nd), uz(nsed), 1.0f);
  c.pbk.assign(1, Array2<float>(uz(nd), uz(nsed), 1.0f / float(nsed)));
}

float cap(int i, int k = 1) { return sed_cell.CtstarP(uz(i), uz(k)); }
float rsk(int i, int k = 1) { return sed_cell.rsk(uz(i), uz(k)); }

TEST(SedCapacityDrivers, ReferenceCellOfEachFormula) {
  make_grid(3, 1, 10.0f);
  struct Row { int formula; float cap, rsk; };
  for (const Row& r : {Row{SED_VANRIJN, 0.1263f, 0.936f}, Row{SED_SOULSBY, 0.1387f, 0.853f},
                       Row{SED_LUNDTOVA, 0.2657f, 0.9585f}, Row{SED_WATANABE, 0.04832f, -1.0f},
                       Row{SED_WU, 0.01055f, 0.860f}}) {
    sed_params.TRANSPORT_FORMULA = r.formula;
    SED_CAPACITY();
    EXPECT_NEAR(cap(2), r.cap, 0.0001f * r.cap + 0.00005f) << r.formula;
    if (r.rsk >= 0.0f) {
      EXPECT_NEAR(rsk(2), r.rsk, 0.0005f) << r.formula;
    }
  }
  EXPECT_NEAR(sed_cell.epsvk(2, 1), 0.0522f, 0.0001f);
  // Waves: run mode 3, orbital velocities 0.5 m/s, period 8 s, along the current.
  run_mode_value = 3;
  w_orb.assign(w_orb.size(), 0.5f);
  w_orbrep.assign(w_orbrep.size(), 0.5f);
  w_per.assign(w_per.size(), 8.0f);
  sed_params.TRANSPORT_FORMULA = SED_VANRIJN;
  SED_CAPACITY();
  EXPECT_NEAR(cap(2), 0.3071f, 0.0001f);
  sed_params.TRANSPORT_FORMULA = SED_SOULSBY;
  SED_CAPACITY();
  EXPECT_NEAR(cap(2), 0.4555f, 0.0001f);
}

TEST(SedCapacityDrivers, DryCellsLimitsAndZeroOrbitalVelocity) {
  make_grid(3, 1, 10.0f);
  flow.iwet(1) = 0;
  for (int f = 1; f <= 5; ++f) {
    sed_params.TRANSPORT_FORMULA = f;
    sed_cell.rsk.assign(sed_cell.rsk.n1(), 1, 0.5f);
    SED_CAPACITY();
    EXPECT_EQ(cap(1), 0.0f) << f;
    EXPECT_EQ(rsk(1), f == SED_WU ? 0.0f : 1.0f) << f;
  }
  // Watanabe counts a crawling current as dry.
  make_grid(3, 1, 10.0f);
  sed_params.TRANSPORT_FORMULA = SED_WATANABE;
  flow.uv(1) = 1e-4f;
  flow.uv(2) = 1.1e-4f;
  SED_CAPACITY();
  EXPECT_EQ(rsk(1), 1.0f);
  EXPECT_GT(cap(2), 0.0f);
  // 0.06 m of fast water: the capacity is cut to 200 kg/m^3.
  make_grid(3, 1, 10.0f);
  flow.h(2) = 0.06f;
  flow.uv(2) = flow.u(2) = 3.0f;
  for (int f : {SED_VANRIJN, SED_SOULSBY}) {
    sed_params.TRANSPORT_FORMULA = f;
    SED_CAPACITY();
    EXPECT_EQ(cap(2), 200.0f) << f;
  }
  // Run mode 3 without orbital motion is the current form (Soulsby exactly).
  make_grid(3, 1, 10.0f);
  for (int f = 1; f <= 5; ++f) {
    sed_params.TRANSPORT_FORMULA = f;
    run_mode_value = 2;
    SED_CAPACITY();
    const float c2 = cap(2);
    run_mode_value = 3;
    w_per.assign(w_per.size(), 8.0f);
    SED_CAPACITY();
    if (f == SED_SOULSBY) {
      EXPECT_EQ(cap(2), c2);
    } else if (f != SED_WU) {
      EXPECT_NEAR(cap(2), c2, 1e-3f * c2) << f;
    }
  }
}

TEST(SedCapacityDrivers, LundTovaWaveInducedRates) {
  make_grid(3, 1, 10.0f);
  sed_params.TRANSPORT_FORMULA = SED_LUNDTOVA;
  sed_params.WAVE_INDUCED_SED_TRANS = true;
  SED_CAPACITY();  // run mode 2: the potential wave-induced rate stays 0
  EXPECT_EQ(sed_cell.QwsP(2, 1), 0.0f);
  run_mode_value = 3;
  // A tiny wave: no return flow, so the rate is the asymmetry term alone.
  w_hgt.assign(w_hgt.size(), 0.2f);
  w_orb.assign(w_orb.size(), 0.3f);
  w_orbrep.assign(w_orbrep.size(), 0.3f);
  w_per.assign(w_per.size(), 8.0f);
  w_len.assign(w_len.size(), 1.0e6f);  // a phase speed so large the return flow is below 1e-4 m/s
  SED_CAPACITY();
  const LT_STRESSES t = LUNDTOVA_STRESSES(9.81f, 5.0f, 1.0f, 0.3f, 8.0f, 0.0f, 2650.0f, 1025.0f, 0.25e-3f);
  const float qab = LUNDTOVA_ASYMMETRY(9.81f, 5.0f, 0.2f / std::sqrt(2.0f), 8.0f, 0.3f, 2650.0f, 1025.0f, 0.25e-3f, t.fw,
                                       sed_class.taucr(1), t.taucwmp, t.taucwp);
  EXPECT_NEAR(sed_cell.QwsP(2, 1), 2650.0f * qab, 1e-6f * std::fabs(2650.0f * qab) + 1e-12f);
  EXPECT_NE(qab, 0.0f);
}

TEST(SedCapacityDrivers, BitwiseEqualAtAnyThreadCount) {
  make_grid(60, 60, 10.0f, 3);
  run_mode_value = 3;
  for (int i = 1; i <= grid_sizes.NCELLS; ++i) {
    flow.h(uz(i)) = 0.5f + 0.002f * float(i);
    flow.uv(uz(i)) = flow.u(uz(i)) = 0.2f + 0.0005f * float(i % 997);
    w_orb[uz(i - 1)] = w_orbrep[uz(i - 1)] = 0.3f + 0.0001f * float(i % 313);
    w_per[uz(i - 1)] = 8.0f;
    w_hgt[uz(i - 1)] = 1.0f;
    w_len[uz(i - 1)] = 40.0f;
    w_ang[uz(i - 1)] = 0.001f * float(i % 1000);
  }
  sed_params.WAVE_INDUCED_SED_TRANS = true;
  sed_params.HIDING_EXPOSURE_FORMULA = HIDEXP_WU;
  sed_params.HIDING_EXPOSURE_COEFFICIENT = 0.6f;
  for (int f = 1; f <= 5; ++f) {
    sed_params.TRANSPORT_FORMULA = f;
    std::vector<std::vector<float>> out;
    for (int nt : {1, 2, 8}) {
      omp_set_num_threads(nt);
      SED_HOTSTART_CAPACITIES();
      const float* p = sed_cell.CtstarP.data();
      std::vector<float> v(p, p + sed_cell.CtstarP.n1() * 3);
      v.insert(v.end(), sed_cell.QwsP.data(), sed_cell.QwsP.data() + sed_cell.QwsP.n1() * 3);
      out.push_back(v);
    }
    EXPECT_EQ(out[0], out[1]) << f;
    EXPECT_EQ(out[0], out[2]) << f;
  }
  omp_set_num_threads(omp_get_num_procs());
}

TEST(SedHidingDrivers, LimitsAndNeutralFactor) {
  make_grid(2, 1, 10.0f, 2);
  // Class 1 of 0.25 mm, class 2 of 0.5 mm; cell 1 all class 2 so dk/dm = 1/2 and 1.
  sed_cell.pbk[0](1, 1) = 0.0f;
  sed_cell.pbk[0](1, 2) = 1.0f;
  sed_params.HIDING_EXPOSURE_FORMULA = HIDEXP_EGIAZAROFF;
  SED_HIDING();
  EXPECT_NEAR(sed_cell.varsigma(1, 2), 1.0f, 1e-5f);
  EXPECT_GT(sed_cell.varsigma(1, 1), 1.0f);
  // dk/dm = 1/19 divides by zero: the maximum; an empty mixing layer: the minimum.
  sed_class.diam(1) = 0.5e-3f / 19.0f;
  sed_cell.pbk[0](2, 1) = sed_cell.pbk[0](2, 2) = 0.0f;
  SED_HIDING();
  EXPECT_EQ(sed_cell.varsigma(1, 1), 100.0f);
  EXPECT_EQ(sed_cell.varsigma(2, 2), 0.01f);
  // No law: the factor is 1 again at every step, so a Dey factor never accumulates.
  sed_params.HIDING_EXPOSURE_FORMULA = HIDEXP_NONE;
  sed_params.REPOSE_ANGLE = std::tan(32.0f * 0.01745329f);
  grid.dzbx.vec().assign(grid.dzbx.size(), 0.1f);
  for (int step = 0; step < 3; ++step) {
    SED_HIDING();
    BEDSLOPECOR_DEY();
  }
  EXPECT_FLOAT_EQ(sed_cell.varsigma(1, 1), BEDSLOPE_DEY_FN(0.1f, 0.0f, sed_params.REPOSE_ANGLE));
  // Parker against the cell's median: a class twice the median gives 0.660.
  sed_params.HIDING_EXPOSURE_FORMULA = HIDEXP_PARKER;
  sed_params.HIDING_EXPOSURE_COEFFICIENT = 0.6f;
  sed_class.diam(1) = 0.25e-3f;
  SED_HIDING();
  EXPECT_NEAR(sed_cell.varsigma(1, 2), 0.660f, 0.0005f);
}

TEST(SedAdaptationDriver, EveryMethodOnFiveCells) {
  make_grid(5, 1, 10.0f);
  flow.iwet(5) = 0;
  flow.uv(4) = flow.u(4) = 0.0f;
  sed_cell.dzb(1) = 0.0f;
  sed_cell.dzb(2) = 0.01f;
  const float ws = sed_class.wsfall(1), lmin = 0.25f;
  const int nd = grid_sizes.NCELLS_D;
  ADAPTCOEF();  // defaults: constant length 10 m
  EXPECT_FLOAT_EQ(sed_cell.alphat(1), 1.0f * 5.0f / (10.0f * ws));
  EXPECT_EQ(sed_cell.alphat(4), 0.0f);
  EXPECT_EQ(sed_cell.alphat(5), 0.0f);
  EXPECT_EQ(sed_cell.alphat(uz(nd)), 1.0f);  // ghosts keep their first value
  sed_params.ADAPTATION_METHOD_TOTAL = 2;  // a time: still active without current
  ADAPTCOEF();
  EXPECT_FLOAT_EQ(sed_cell.alphat(4), 5.0f / (ws * 2.0f));
  sed_params.ADAPTATION_METHOD_TOTAL = 4;  // erosion length where dzb = 0, deposition where it rises
  ADAPTCOEF();
  EXPECT_FLOAT_EQ(sed_cell.alphat(1), 5.0f / (ws * 10.0f));
  EXPECT_FLOAT_EQ(sed_cell.alphat(2), 5.0f / (ws * 5.0f));
  // Total method 6 on the first step (rs = 1) takes the suspended length.
  sed_params.ADAPTATION_METHOD_TOTAL = 6;
  sed_params.ADAPTATION_METHOD_BED = 5;
  sed_params.ADAPTATION_METHOD_SUSPENDED = 2;
  flow.h(3) = 0.1f;
  ADAPTCOEF();
  EXPECT_FLOAT_EQ(sed_cell.vLtot(1), sed_cell.vLsus(1));
  EXPECT_FLOAT_EQ(sed_cell.vLsus(1), 2.0f);           // uv T
  EXPECT_FLOAT_EQ(sed_cell.vLsus(4), lmin);           // no current
  EXPECT_FLOAT_EQ(sed_cell.vLbed(1), 50.0f);          // depth factor 10
  sed_params.ADAPTATION_METHOD_BED = 2;
  sed_params.ADAPTATION_METHOD_TOTAL = 5;
  ADAPTCOEF();
  EXPECT_FLOAT_EQ(sed_cell.vLbed(1), 2.0f);
  EXPECT_FLOAT_EQ(sed_cell.vLtot(1), 2.0f);
  for (int m : {5, 6}) {
    sed_params.ADAPTATION_METHOD_SUSPENDED = m;
    ADAPTCOEF();
    for (int i = 1; i <= 5; ++i) {
      const float a = flow.uv(uz(i)) * flow.h(uz(i)) / (sed_cell.vLsus(uz(i)) * ws);
      if (sed_cell.vLsus(uz(i)) > lmin) {
        EXPECT_GE(a, 0.1f * 0.999f);
        EXPECT_LE(a, 30.0f * 1.001f);
      }
    }
  }
  for (int m : {7, 8}) {
    sed_params.ADAPTATION_METHOD_SUSPENDED = m;
    ADAPTCOEF();
    EXPECT_FLOAT_EQ(sed_cell.vLsus(4), lmin) << m;
  }
}

TEST(SedCorrection, TableRowsAndLookup) {
  struct Row { int i, j; float v; };
  BTK_TABLES_INIT(1);
  for (const Row& r : {Row{1, 1, 0.999f}, Row{1, 2, 0.966f}, Row{1, 11, 0.763f}, Row{1, 100, 0.492f},
                       Row{10, 100, 0.601f}, Row{60, 5, 0.991f}, Row{60, 100, 0.835f}, Row{120, 100, 0.999f}})
    EXPECT_NEAR(btk_table_entry(r.i, r.j), r.v, 0.0005f) << r.i << "," << r.j;
  // An inner point returns its entry; the edges saturate.
  EXPECT_NEAR(BTK_TABLE_EXP(0.006f, 4.05f), 0.991f, 0.0006f);
  EXPECT_NEAR(BTK_TABLE_EXP(0.00001f, 1.02f), btk_table_entry(1, 2), 1e-6f);
  EXPECT_NEAR(BTK_TABLE_EXP(0.0001f, 100.0f), btk_table_entry(1, 100), 1e-6f);
  EXPECT_NEAR(BTK_TABLE_EXP(0.0001f, 250.0f), btk_table_entry(1, 100), 1e-6f);
  BTK_TABLES_INIT(2);
  for (const Row& r : {Row{1, 1, 0.998f}, Row{1, 11, 0.844f}, Row{1, 21, 0.612f}, Row{1, 41, 0.435f},
                       Row{1, 100, 0.414f}, Row{10, 100, 0.595f}, Row{60, 21, 0.979f}, Row{60, 100, 0.864f}})
    EXPECT_NEAR(btk_table_entry(r.i, r.j), r.v, 0.0005f) << r.i << "," << r.j;
  for (int i = 116; i <= 120; ++i)
    for (int j = 1; j <= 100; ++j) ASSERT_EQ(btk_table_entry(i, j), 1.0f);
  EXPECT_NEAR(BTK_TABLE_ROUSE(0.0001f, 6.0f), btk_table_entry(1, 100), 1e-6f);
  BTK_TABLES_FREE();
}

TEST(SedCorrection, CellFactors) {
  make_grid(3, 1, 10.0f);
  BTK_TABLES_INIT(1);
  flow.iwet(3) = 0;
  sed_cell.epsvk.assign(sed_cell.epsvk.n1(), 1, 0.05f);
  sed_cell.rsk(1, 1) = 1.0f;
  sed_cell.rsk(2, 1) = 0.0f;
  BTKLOGEXP();
  EXPECT_FLOAT_EQ(sed_cell.btk(1, 1), sed_cell.bsk(1, 1));
  const float bb = sed_floor(sed_cap(sed_cell.ubk(2, 1) / 1.0f, 1.0f), 0.2f);
  EXPECT_FLOAT_EQ(sed_cell.btk(2, 1), bb);
  EXPECT_EQ(sed_cell.btk(3, 1), 1.0f);
  EXPECT_EQ(sed_cell.bsk(3, 1), 1.0f);
  EXPECT_EQ(sed_cell.ubk(3, 1), 0.0f);
  // No transport stage and no suspension: 0.2.
  fric.taub.vec().assign(fric.taub.size(), 0.01f);
  BTKLOGEXP();
  EXPECT_FLOAT_EQ(sed_cell.btk(2, 1), 0.2f);
  BTK_TABLES_FREE();
}

// Bed-slope diffusion on a closed 30 x 30 basin with a Gaussian bump.
TEST(SedBedSlopeDiffusion, ConservesAndFlowsDownSlope) {
  make_grid(30, 30, 10.0f);
  const int n = grid_sizes.NCELLS;
  sed_params.BEDSLOPE_DIFFUSION_COEFFICIENT = 0.1f;
  sed_cell.rsk.assign(sed_cell.rsk.n1(), 1, 0.0f);
  sed_cell.Ctk.assign(sed_cell.Ctk.n1(), 1, 0.02f);
  for (int iy = 0; iy < 30; ++iy)
    for (int ix = 0; ix < 30; ++ix) {
      const float r2 = float((ix - 15) * (ix - 15) + (iy - 15) * (iy - 15));
      sed_cell.zb1(uz(iy * 30 + ix + 1)) = -5.0f + 2.0f * std::exp(-r2 / 20.0f);
    }
  grid.zb.vec() = sed_cell.zb1.vec();
  std::vector<std::vector<float>> runs;
  for (int nt : {1, 2, 8}) {
    omp_set_num_threads(nt);
    BEDSLOPE();
    runs.emplace_back(sed_cell.Sb.data(), sed_cell.Sb.data() + n);
  }
  omp_set_num_threads(omp_get_num_procs());
  EXPECT_EQ(runs[0], runs[1]);
  EXPECT_EQ(runs[0], runs[2]);
  double sum = 0, mag = 0;
  for (int i = 1; i <= n; ++i) {
    sum += double(sed_cell.Sb(uz(i), 1)) * grid.areap(uz(i));
    mag += std::fabs(double(sed_cell.Sb(uz(i), 1))) * grid.areap(uz(i));
  }
  EXPECT_LT(std::fabs(sum), 1e-6 * mag);
  EXPECT_LT(sed_cell.Sb(uz(15 * 30 + 16), 1), 0.0f);  // crest
  EXPECT_GT(sed_cell.Sb(uz(15 * 30 + 22), 1), 0.0f);  // foot
  // An exposed hard bottom on the crest gives nothing away.
  sed_cell.hardbot.assign(uz(grid_sizes.NCELLS_D), -INFINITY);
  const int crest = 15 * 30 + 16;
  sed_cell.hardbot(uz(crest)) = grid.zb(uz(crest));
  sed_cell.hardbot_id = {crest};
  BEDSLOPE();
  EXPECT_EQ(sed_cell.Sb(uz(crest), 1), 0.0f);
  // A flat bed: no source; an open boundary face carries nothing.
  sed_cell.zb1.vec().assign(sed_cell.zb1.size(), -5.0f);
  CELLSTRING_TYPE cs;
  cs.ncells = 1;
  cs.cells.assign(1, 1);
  cs.faces.assign(1, 3);  // south face of cell 1, to a ghost
  bnd.cellstrings.push_back(cs);
  sed_cell.zb1(uz(grid.cell2cell(3, 1))) = 10.0f;
  BEDSLOPE();
  for (int i = 1; i <= n; ++i) ASSERT_EQ(sed_cell.Sb(uz(i), 1), 0.0f) << i;
}

TEST(SedPercentile, MixingLayerDiameters) {
  make_grid(2, 1, 10.0f, 2);
  sed_class.bounds.assign(3, 0.0f);
  sed_class.bounds(1) = 0.1e-3f;
  sed_class.bounds(2) = 0.2e-3f;
  sed_class.bounds(3) = 0.4e-3f;
  sed_class.logdiamlim.assign(3, 0.0f);
  for (uz k = 1; k <= 3; ++k) sed_class.logdiamlim(k) = std::log(sed_class.bounds(k));
  sed_class.diam(1) = std::sqrt(0.02e-6f);
  sed_class.diam(2) = std::sqrt(0.08e-6f);
  sed_cell.pbk[0](1, 1) = 1.0f;
  sed_cell.pbk[0](1, 2) = 0.0f;
  Array1<float> d(uz(grid_sizes.NCELLS_D), 0.0f);
  SEDPERCENTILE(50, d);
  EXPECT_NEAR(d(1), sed_class.diam(1), 1e-9f);
  SEDPERCENTILE(100, d);
  EXPECT_NEAR(d(2), 0.4e-3f, 1e-9f);
}

}  // namespace
}  // namespace vrx

namespace vrx {
namespace {

TEST(SedBedSlopeCorrections, BailardOnFlatSlopingAndSteepBeds) {
  make_grid(3, 1, 10.0f);
  sed_params.TRANSPORT_FORMULA = SED_VANRIJN;
  sed_params.BEDSLOPE_BEDLOAD_COEFFICIENT = 1.6f;
  sed_params.BEDSLOPE_SUSPENDED_COEFFICIENT = 0.02f;
  SED_CAPACITY();
  const float c0 = cap(2), r0 = rsk(2);
  BEDSLOPECOR_BAILARD();  // flat: unchanged
  EXPECT_FLOAT_EQ(cap(2), c0);
  EXPECT_NEAR(rsk(2), r0, 1e-6f);
  // Up-slope lowers both parts, down-slope raises them.
  for (float sl : {0.05f, -0.05f}) {
    SED_CAPACITY();
    grid.dzbx(2) = sl;
    BEDSLOPECOR_BAILARD();
    const float ws = sed_class.wsfall(1);
    const float cs = (1.0f - 0.02f * sl / ws) * r0 * c0, cb = (1.0f - r0) * (1.0f - 1.6f * sl) * c0;
    EXPECT_NEAR(cap(2), cs + cb, 1e-6f * c0);
    EXPECT_NEAR(rsk(2), cs / (cs + cb), 1e-6f);
  }
  // Steeper than the correction holds for: no negative capacity.
  SED_CAPACITY();
  grid.dzbx(2) = 3.0f;
  BEDSLOPECOR_BAILARD();
  EXPECT_GE(cap(2), 0.0f);
  EXPECT_TRUE(std::isfinite(rsk(2)));
  // A slow cell is left alone.
  SED_CAPACITY();
  flow.uv(2) = 0.0001f;
  const float slow = cap(2);
  BEDSLOPECOR_BAILARD();
  EXPECT_EQ(cap(2), slow);
}

TEST(SedCapacityDrivers, WatanabeWithoutBedLoadScale) {
  make_grid(3, 1, 10.0f);
  sed_params.TRANSPORT_FORMULA = SED_WATANABE;
  SED_CAPACITY();
  const float full = cap(2), r = rsk(2);
  sed_params.BED_LOAD_SCALE_FACTOR = 0.0f;
  SED_CAPACITY();
  EXPECT_NEAR(cap(2), full * r, 1e-6f * full);  // the suspended share of the Watanabe total
  EXPECT_EQ(rsk(2), r);                         // the split itself is unscaled
}

TEST(SedSettings, DefaultsAndPercentileSlots) {
  sed_params.nsed = 4;
  sed_params.SED_FLUX_PATHS = {"a"};
  SED_DEFAULTS();
  EXPECT_EQ(sed_params.nsed, 0);
  EXPECT_TRUE(sed_params.singlesize);
  EXPECT_EQ(sed_params.HIDING_EXPOSURE_FORMULA, -1);
  EXPECT_EQ(sed_params.BEDSLOPE_TRANSPORT_FORMULATION, -1);
  EXPECT_EQ(sed_params.SED_FLUX_PATHS.size(), 1u);  // cell-string paths are not settings
  EXPECT_EQ(sed_params.PERCENTILE_SLOT[50], 8);
  EXPECT_EQ(sed_params.PERCENTILE_SLOT[16], 3);
  EXPECT_EQ(sed_params.PERCENTILE_SLOT[95], 13);
  EXPECT_EQ(sed_params.PERCENTILE_SLOT[45], 0);
  EXPECT_EQ(sed_params.PERCENTILE_SLOT[99], 0);
  sed_params.SED_FLUX_PATHS.clear();
}

}  // namespace
}  // namespace vrx

namespace vrx {
namespace {

TEST(SedCapacityDrivers, GuardedDivisors) {
  // A cell without a Manning coefficient counts all of its stress as grain stress.
  make_grid(3, 1, 10.0f);
  sed_params.TRANSPORT_FORMULA = SED_WU;
  SED_CAPACITY();
  fric.coefman(2) = 0.0f;
  SED_CAPACITY();
  const float d50 = 0.25e-3f, r = std::pow(d50, 1.0f / 6.0f) / 20.0f / 0.025f;
  EXPECT_TRUE(std::isfinite(cap(2)));
  EXPECT_GT(cap(2), 0.0f);
  EXPECT_GT(r, 0.0f);
  // LUND-TOVA with a negative dissipation under the cube root: finite mixing.
  make_grid(3, 1, 10.0f);
  run_mode_value = 3;
  sed_params.TRANSPORT_FORMULA = SED_LUNDTOVA;
  w_diss.assign(w_diss.size(), -1.0e9f);
  w_per.assign(w_per.size(), 8.0f);
  SED_CAPACITY();
  EXPECT_EQ(sed_cell.epsvk(2, 1), 1.0e-6f);
  EXPECT_TRUE(std::isfinite(cap(2)));
}

}  // namespace
}  // namespace vrx

namespace vrx {
namespace {

TEST(SedBed, MixingLayerForms) {
  make_grid(3, 1, 10.0f);
  sed_cell.db.assign(uz(grid_sizes.NCELLS_D), 2, -1.0f);
  sed_params.SUBMERGED_GRAVITY = (2650.0f / 1025.0f - 1.0f) * 9.81f;
  sed_cell.d50.vec().assign(sed_cell.d50.size(), 0.2e-3f);
  MIXING_LAYER();  // run mode 2
  EXPECT_NEAR(sed_cell.db(1, 1), 0.0142857f, 1e-7f);
  EXPECT_EQ(sed_cell.db(1, 2), -1.0f);                               // deeper layers untouched
  EXPECT_EQ(sed_cell.db(uz(grid_sizes.NCELLS_D), 1), -1.0f);        // ghosts untouched
  const float nowave = sed_cell.db(2, 1);
  // Waves without orbital motion: the no-wave thickness.
  run_mode_value = 3;
  w_per.assign(w_per.size(), 8.0f);
  MIXING_LAYER();
  EXPECT_NEAR(sed_cell.db(2, 1), nowave, 1e-7f);
  // A mobility number of exactly 10: half of 0.22 A.
  const float ub = std::sqrt(10.0f * sed_params.SUBMERGED_GRAVITY * 0.2e-3f);
  w_orb.assign(w_orb.size(), ub);
  MIXING_LAYER();
  EXPECT_NEAR(sed_cell.db(2, 1), std::fmin(0.5f * 0.22f * ub * 8.0f / 6.2831855f, 0.5f), 1e-6f);
  MIXING_LAYER(false);  // the set-up's call: no waves yet
  EXPECT_NEAR(sed_cell.db(2, 1), nowave, 1e-7f);
  // Constant: 0.01 m, or twice a coarse grain.
  sed_params.MIXING_LAYER_FORMULATION = true;
  sed_cell.d50(3) = 10e-3f;
  MIXING_LAYER();
  EXPECT_FLOAT_EQ(sed_cell.db(2, 1), 0.01f);
  EXPECT_FLOAT_EQ(sed_cell.db(3, 1), 0.02f);
}

TEST(SedBed, HardBottomLimitAndGhostCopy) {
  make_grid(3, 1, 10.0f, 2);
  sed_cell.hardbot.assign(uz(grid_sizes.NCELLS_D), -INFINITY);
  sed_cell.hardbot(2) = -2.0f;
  sed_cell.hardbot_id = {2};
  sed_cell.zb1(2) = -1.5f;
  sed_cell.CtstarP.assign(sed_cell.CtstarP.n1(), 2, 1.0f);
  sed_cell.dzb(2) = -0.5f;  // ends exactly on the hard bottom: left alone
  SED_HARDBOTTOM_LIMIT();
  EXPECT_EQ(cap(2, 1), 1.0f);
  sed_cell.dzb(2) = -0.75f;
  for (int it = 0; it < 3; ++it) SED_HARDBOTTOM_LIMIT();
  EXPECT_FLOAT_EQ(cap(2, 1), 0.7f * 0.7f * 0.7f);
  EXPECT_FLOAT_EQ(cap(2, 2), 0.7f * 0.7f * 0.7f);
  EXPECT_EQ(cap(1, 1), 1.0f);
  // Every string's ghosts take the bed and bed change of their cells.
  CELLSTRING_TYPE cs;
  cs.ncells = 3;
  cs.cells.assign(3, 0);
  cs.faces.assign(3, 1);  // north faces
  for (int j = 1; j <= 3; ++j) {
    cs.cells(uz(j)) = j;
    grid.zb(uz(j)) = -float(j);
    sed_cell.dzb(uz(j)) = 0.1f * float(j);
  }
  bnd.cellstrings.push_back(cs);
  SED_BOUND_BEDCOPY();
  for (int j = 1; j <= 3; ++j) {
    const int g = grid.cell2cell(1, uz(j));
    EXPECT_GT(g, grid_sizes.NCELLS);
    EXPECT_EQ(grid.zb(uz(g)), -float(j));
    EXPECT_EQ(sed_cell.dzb(uz(g)), 0.1f * float(j));
    EXPECT_EQ(grid.zb(uz(j)), -float(j));
  }
}

}  // namespace
}  // namespace vrx
