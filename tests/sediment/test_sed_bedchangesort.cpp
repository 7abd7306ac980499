// The sorting bed change on cells without geometry: the single-size limit,
// the equilibrium state, the class balances of the mixing layer at the
// converged state, fractions that stay a distribution whatever the fluxes,
// the exchange composition by the direction of the mixing layer's bottom,
// and results independent of the thread count.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <tuple>
#include <vector>

#include "flow/flow.h"
#include "grid/grid_data.h"
#include "sediment/bedproc_fixture.h"
#include "sediment/sed_bedproc.h"
#include "sediment/sed_data.h"

namespace vrx::test {
namespace {

using uz = std::size_t;
using Sort = BedProc;

// One class of fraction 1 gives the single-size bed change: the deposit of
// the adaptation flux towards capacity plus the bed source, over the bulk
// density, times the morphological time step.
TEST_F(Sort, OneClassEqualsTheSingleSizeBedChange) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> U01(0.0f, 1.0f);
  for (int row = 1; row <= 20; ++row) {
    make_cells(1);
    state(1);
    sed_params.MORPH_ACCEL_FACTOR = 5.0f;
    flow_clock.HYDRO_TIMESTEP = 3.0f;
    SED_CELL_DATA& c = sed_cell;
    c.Ctk(1, 1) = 2.0f * U01(rng);
    c.CtstarP(1, 1) = c.Ctkstar(1, 1) = 2.0f * U01(rng);
    c.Sb(1, 1) = 1.0e-3f * (U01(rng) - 0.5f);
    c.alphat(1) = 0.2f + U01(rng);
    sed_class.wsfall(1) = 0.001f + 0.05f * U01(rng);
    c.db(1, 1) = 0.005f + 0.05f * U01(rng);
    c.db1(1, 1) = 0.005f + 0.05f * U01(rng);
    c.dzb(1) = 0.01f * (U01(rng) - 0.5f);
    BEDCHANGESORT();
    const float F = sed_params.MORPH_ACCEL_FACTOR * flow_clock.HYDRO_TIMESTEP / sed_params.ONE_MINUS_POROSITY /
                    sed_params.SEDIMENT_DENSITY;
    const float want = (c.alphat(1) * sed_class.wsfall(1) * (c.Ctk(1, 1) - c.Ctkstar(1, 1)) + c.Sb(1, 1)) * F;
    EXPECT_NEAR(c.dzb(1), want, 2.0e-5f * std::fabs(want) + 1.0e-12f) << "row " << row;
    EXPECT_NEAR(c.dzbk(1, 1), c.dzb(1), 1.0e-6f * std::fabs(want) + 1.0e-12f) << "row " << row;
    EXPECT_EQ(c.pbk[0](1, 1), 1.0f);
  }
}

// Fractions at pbk1, concentration at capacity, no bed source and an
// unchanged mixing layer: nothing moves.
TEST_F(Sort, EquilibriumGivesNoChange) {
  make_cells(3);
  state(3);
  SED_CELL_DATA& c = sed_cell;
  const float p[3] = {0.2f, 0.3f, 0.5f}, cap[3] = {1.5f, 0.6f, 0.1f};
  for (int i = 1; i <= 3; ++i)
    for (int k = 1; k <= 3; ++k) {
      c.pbk[0](uz(i), uz(k)) = c.pbk1(uz(i), uz(k)) = p[k - 1];
      c.CtstarP(uz(i), uz(k)) = cap[k - 1] * float(i);
      c.Ctkstar(uz(i), uz(k)) = c.Ctk(uz(i), uz(k)) = c.CtstarP(uz(i), uz(k)) * p[k - 1];
    }
  sed_params.pbk_err = 0.0f;
  BEDCHANGESORT();
  for (int i = 1; i <= 3; ++i) {
    EXPECT_EQ(c.dzb(uz(i)), 0.0f);
    for (int k = 1; k <= 3; ++k) {
      EXPECT_EQ(c.dzbk(uz(i), uz(k)), 0.0f);
      EXPECT_EQ(c.pbk[0](uz(i), uz(k)), p[k - 1]);
    }
  }
  EXPECT_EQ(sed_params.pbk_err, 0.0f);

  // Every cell dry: bed change 0, fractions untouched, pbk_err as set.
  for (int i = 1; i <= 3; ++i) {
    flow.iwet(uz(i)) = 0;
    c.dzb(uz(i)) = 0.3f;
    c.Ctk(uz(i), 1) = 9.0f;
    c.dzbk(uz(i), 2) = 0.1f;
  }
  sed_params.pbk_err = 0.0f;
  BEDCHANGESORT();
  EXPECT_EQ(sed_params.pbk_err, 0.0f);
  for (int i = 1; i <= 3; ++i) {
    EXPECT_EQ(c.dzb(uz(i)), 0.0f);
    for (int k = 1; k <= 3; ++k) {
      EXPECT_EQ(c.dzbk(uz(i), uz(k)), 0.0f);
      EXPECT_EQ(c.pbk[0](uz(i), uz(k)), p[k - 1]);
    }
  }
}

// Iterated to its fixed point (as the coupling iterations do), the call
// satisfies both balances of every class: the class deposit follows the
// capacity of the new surface fraction, and the class mass of the mixing
// layer changes by the class deposit less what crosses its bottom. The
// class changes add up to the bed change.
TEST_F(Sort, ConvergedStateConservesEachClass) {
  struct Case {
    const char* name;
    float delta, delta1;  // mixing-layer thickness now and before
    float conc_factor;    // concentration over the capacity of the fractions at entry
  };
  const Case cases[] = {
      {"deposition, layer unchanged", 0.02f, 0.02f, 1.6f},
      {"erosion, layer unchanged", 0.02f, 0.02f, 0.3f},
      {"erosion, layer thickening", 0.03f, 0.02f, 0.5f},
      {"deposition, layer thinning", 0.015f, 0.02f, 1.4f},
  };
  for (const Case& cs : cases) {
    SCOPED_TRACE(cs.name);
    make_cells(1);
    state(3);
    sed_params.MORPH_ACCEL_FACTOR = 10.0f;
    SED_CELL_DATA& c = sed_cell;
    const float p1[3] = {0.25f, 0.35f, 0.4f}, p2[3] = {0.1f, 0.3f, 0.6f}, cap[3] = {2.0f, 0.8f, 0.2f};
    c.db(1, 1) = cs.delta;
    c.db1(1, 1) = cs.delta1;
    c.alphat(1) = 0.5f;
    for (int k = 1; k <= 3; ++k) {
      c.pbk[0](1, uz(k)) = c.pbk1(1, uz(k)) = p1[k - 1];
      c.pbk[1](1, uz(k)) = p2[k - 1];
      c.CtstarP(1, uz(k)) = cap[k - 1];
      c.Ctkstar(1, uz(k)) = cap[k - 1] * p1[k - 1];
      c.Ctk(1, uz(k)) = cs.conc_factor * cap[k - 1] * p1[k - 1];
      c.Sb(1, uz(k)) = 1.0e-5f * float(k - 2);
    }
    for (int it = 0; it < 200; ++it) {
      sed_params.pbk_err = 0.0f;
      BEDCHANGESORT();
    }
    EXPECT_LT(sed_params.pbk_err, 1.0e-6f);
    const float T = 10.0f * flow_clock.HYDRO_TIMESTEP, R = 2650.0f * 0.6f;
    const float dz = c.dzb(1), E = dz - cs.delta + cs.delta1;
    float sum = 0.0f;
    for (int k = 1; k <= 3; ++k) {
      const float p = c.pbk[0](1, uz(k)), dzk = c.dzbk(1, uz(k)), ps = c.pbkex(1, uz(k));
      EXPECT_EQ(ps, E >= 0.0f ? p1[k - 1] : p2[k - 1]);
      const float deposit = T * (0.5f * 0.02f * (c.Ctk(1, uz(k)) - p * cap[k - 1]) + c.Sb(1, uz(k))) / R;
      EXPECT_NEAR(dzk, deposit, 1.0e-4f * std::fabs(dz) + 1.0e-9f) << "class " << k;
      const float layer = cs.delta * p - cs.delta1 * p1[k - 1] - ps * ((cs.delta - cs.delta1) - dz);
      EXPECT_NEAR(dzk, layer, 1.0e-4f * std::fabs(dz) + 1.0e-8f) << "class " << k;
      sum += dzk;
    }
    EXPECT_NEAR(sum, dz, 1.0e-6f * std::fabs(dz) + 1.0e-10f);
    EXPECT_NE(dz, 0.0f);
  }
}

// Whatever the fluxes, after every call the fractions of a wet cell are
// positive, finite and sum to 1; a class absent from the surface on entry
// (fraction 0) gives finite values; a dry cell changes nothing.
TEST_F(Sort, FractionsStayADistribution) {
  const int n = 400;
  make_cells(n);
  state(4);
  sed_params.MORPH_ACCEL_FACTOR = 50.0f;
  flow_clock.HYDRO_TIMESTEP = 30.0f;
  SED_CELL_DATA& c = sed_cell;
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> U01(0.0f, 1.0f);
  for (int i = 1; i <= n; ++i) {
    float s = 0.0f, s2 = 0.0f;
    for (int k = 1; k <= 4; ++k) {
      // Every fourth cell starts without class 2 at its surface.
      const float p = (i % 4 == 0 && k == 2) ? 0.0f : U01(rng);
      c.pbk[0](uz(i), uz(k)) = p;
      s += p;
      c.pbk[1](uz(i), uz(k)) = 0.05f + U01(rng);
      s2 += c.pbk[1](uz(i), uz(k));
    }
    for (int k = 1; k <= 4; ++k) {
      c.pbk[0](uz(i), uz(k)) /= s;
      c.pbk1(uz(i), uz(k)) = c.pbk[0](uz(i), uz(k));
      c.pbk[1](uz(i), uz(k)) /= s2;
      c.CtstarP(uz(i), uz(k)) = 20.0f * U01(rng);
      c.Ctkstar(uz(i), uz(k)) = c.CtstarP(uz(i), uz(k)) * c.pbk[0](uz(i), uz(k));
      // Concentrations far from capacity either way, large bed sources.
      c.Ctk(uz(i), uz(k)) = 30.0f * U01(rng) * U01(rng);
      c.Sb(uz(i), uz(k)) = 0.05f * (U01(rng) - 0.5f);
    }
    c.alphat(uz(i)) = 2.0f * U01(rng);
    c.db(uz(i), 1) = 0.001f + 0.05f * U01(rng);
    c.db1(uz(i), 1) = 0.001f + 0.05f * U01(rng);
    flow.iwet(uz(i)) = i % 9 == 0 ? 0 : 1;
  }
  const Array2<float> start = c.pbk[0];
  for (int it = 0; it < 10; ++it) {
    BEDCHANGESORT();
    for (int i = 1; i <= n; ++i) {
      float s = 0.0f;
      for (int k = 1; k <= 4; ++k) {
        const float p = c.pbk[0](uz(i), uz(k));
        ASSERT_TRUE((std::isfinite(p) && p > 0.0f) || (flow.iwet(uz(i)) == 0 && p == start(uz(i), uz(k))))
            << "cell " << i << " class " << k << " iteration " << it << ": " << p;
        ASSERT_TRUE(std::isfinite(c.dzbk(uz(i), uz(k))));
        s += p;
      }
      if (flow.iwet(uz(i)) != 0) {
        ASSERT_NEAR(s, 1.0f, 1.0e-6f) << "cell " << i;
      } else {
        ASSERT_EQ(c.dzb(uz(i)), 0.0f);
        for (int k = 1; k <= 4; ++k) ASSERT_EQ(c.pbk[0](uz(i), uz(k)), start(uz(i), uz(k)));
      }
      ASSERT_TRUE(std::isfinite(c.dzb(uz(i))));
    }
  }
}

// The exchange with layer 2 takes the previous surface composition when the
// bottom of the mixing layer rises or stays (E >= 0), layer 2's when it sinks.
TEST_F(Sort, ExchangeCompositionFollowsTheBottomOfTheMixingLayer) {
  struct Case {
    float dzb, delta, delta1;
    bool from_surface;
  };
  const Case cases[] = {
      {0.0f, 0.02f, 0.02f, true},     // E = 0
      {0.001f, 0.02f, 0.02f, true},   // bed rises
      {-0.001f, 0.02f, 0.02f, false}, // bed falls
      {0.0f, 0.03f, 0.02f, false},    // layer thickens: its bottom sinks
      {0.01f, 0.03f, 0.02f, true},    // E exactly 0 again
  };
  for (const Case& cs : cases) {
    make_cells(1);
    state(2);
    SED_CELL_DATA& c = sed_cell;
    c.pbk1(1, 1) = c.pbk[0](1, 1) = 0.7f;
    c.pbk1(1, 2) = c.pbk[0](1, 2) = 0.3f;
    c.pbk[1](1, 1) = 0.2f;
    c.pbk[1](1, 2) = 0.8f;
    c.dzb(1) = cs.dzb;
    c.db(1, 1) = cs.delta;
    c.db1(1, 1) = cs.delta1;
    BEDCHANGESORT();
    EXPECT_EQ(c.pbkex(1, 1), cs.from_surface ? 0.7f : 0.2f) << cs.dzb << " " << cs.delta;
    EXPECT_EQ(c.pbkex(1, 2), cs.from_surface ? 0.3f : 0.8f);
  }
}

// A cell whose bed a structure holds after the sorting bed change: its
// mixing layer keeps the class balance of a bed that neither deposits nor
// erodes (dzbk = 0), so an unchanged layer keeps its previous fractions and
// a layer that thickens or thins exchanges only through its bottom.
TEST_F(Sort, HeldBedKeepsAConsistentSurface) {
  struct Case {
    const char* name;
    float delta, delta1;
  };
  const Case cases[] = {{"layer unchanged", 0.02f, 0.02f},
                        {"layer thickening", 0.03f, 0.02f},
                        {"layer thinning", 0.015f, 0.02f}};
  for (const Case& cs : cases) {
    SCOPED_TRACE(cs.name);
    make_cells(1);
    state(3);
    sed_params.MORPH_ACCEL_FACTOR = 10.0f;
    SED_CELL_DATA& c = sed_cell;
    const float p1[3] = {0.25f, 0.35f, 0.4f}, p2[3] = {0.1f, 0.3f, 0.6f}, cap[3] = {2.0f, 0.8f, 0.2f};
    c.db(1, 1) = cs.delta;
    c.db1(1, 1) = cs.delta1;
    c.alphat(1) = 0.5f;
    for (int k = 1; k <= 3; ++k) {
      c.pbk[0](1, uz(k)) = c.pbk1(1, uz(k)) = p1[k - 1];
      c.pbk[1](1, uz(k)) = p2[k - 1];
      c.CtstarP(1, uz(k)) = cap[k - 1];
      c.Ctk(1, uz(k)) = 0.1f * cap[k - 1] * p1[k - 1];  // strong erosion, mostly of the fines
    }
    BEDCHANGESORT();
    ASSERT_LT(c.dzb(1), 0.0f);
    ASSERT_NE(c.pbk[0](1, 1), p1[0]);
    // The structure zeroes the bed change and holds the composition.
    c.dzb(1) = 0.0f;
    for (int k = 1; k <= 3; ++k) c.dzbk(1, uz(k)) = 0.0f;
    SED_COMPOSITION_HOLD(1);
    float sum = 0.0f;
    for (int k = 1; k <= 3; ++k) {
      const float p = c.pbk[0](1, uz(k)), ps = c.pbkex(1, uz(k));
      EXPECT_EQ(ps, cs.delta <= cs.delta1 ? p1[k - 1] : p2[k - 1]) << "class " << k;
      EXPECT_NEAR(cs.delta * p, cs.delta1 * p1[k - 1] + ps * (cs.delta - cs.delta1), 1.0e-8f) << "class " << k;
      if (cs.delta == cs.delta1) {
        EXPECT_EQ(p, p1[k - 1]) << "class " << k;
      }
      sum += p;
    }
    EXPECT_NEAR(sum, 1.0f, 1.0e-6f);
  }
}

// Bitwise the same at 1, 2 and 8 threads.
TEST_F(Sort, ResultsDoNotDependOnTheThreadCount) {
  const int n = 5000;
  auto run = [&](int threads) {
    make_cells(n);
    state(5);
    SED_CELL_DATA& c = sed_cell;
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> U01(0.0f, 1.0f);
    for (int i = 1; i <= n; ++i) {
      for (int k = 1; k <= 5; ++k) {
        c.pbk[0](uz(i), uz(k)) = c.pbk1(uz(i), uz(k)) = 0.2f;
        c.pbk[1](uz(i), uz(k)) = 0.2f;
        c.CtstarP(uz(i), uz(k)) = 3.0f * U01(rng);
        c.Ctkstar(uz(i), uz(k)) = 0.2f * c.CtstarP(uz(i), uz(k));
        c.Ctk(uz(i), uz(k)) = U01(rng);
      }
      c.db(uz(i), 1) = 0.01f + 0.02f * U01(rng);
      flow.iwet(uz(i)) = i % 13 == 0 ? 0 : 1;
    }
    Threads t(threads);
    sed_params.pbk_err = 0.0f;
    for (int it = 0; it < 3; ++it) BEDCHANGESORT();
    return std::make_tuple(c.dzb.vec(), std::vector<float>(c.dzbk.data(), c.dzbk.data() + c.dzbk.n1() * c.dzbk.n2()),
                           std::vector<float>(c.pbk[0].data(), c.pbk[0].data() + c.pbk[0].n1() * c.pbk[0].n2()),
                           sed_params.pbk_err);
  };
  const auto one = run(1);
  EXPECT_GT(std::get<3>(one), 0.0f);
  for (int threads : {2, 8}) {
    const auto many = run(threads);
    EXPECT_TRUE(one == many) << threads << " threads";
  }
}

}  // namespace
}  // namespace vrx::test
