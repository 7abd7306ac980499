// The bed layers below the mixing layer, five layers of two classes: layer 2
// taking up the movement of the mixing layer's bottom, split, merge and
// shift at the thickness limits, the class material of the stack changing
// by exactly what crossed the mixing layer's bottom, an emptied layer 2, dry
// cells, and results independent of the thread count.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>
#include <vector>

#include "flow/flow.h"
#include "sediment/bedproc_fixture.h"
#include "sediment/sed_bedproc.h"
#include "sediment/sed_data.h"

namespace vrx::test {
namespace {

using uz = std::size_t;
using Grad = BedProc;
constexpr int N = 5;

// Fractions of class 1 in the previous surface and in layers 2..5 (class 2
// the rest).
constexpr float kSurf = 0.7f;
constexpr std::array<float, 6> kLayer = {0.0f, 0.0f, 0.4f, 0.5f, 0.2f, 0.9f};

struct Case {
  const char* name;
  std::array<float, 6> t;     // previous thicknesses of layers 2..5 (index = layer)
  float E;                    // rise of the bottom of the mixing layer
  std::array<float, 6> want;  // thicknesses of layers 2..5 after the call
  bool bottom_repeated;       // the stack gains the bottom layer once more
};

// Class material (thickness times fraction) of layers 2..5 of cell 1.
std::array<double, 3> material(const Array2<float>& db, const std::vector<Array2<float>>& pbk) {
  std::array<double, 3> m{};
  for (int l = 2; l <= N; ++l)
    for (int k = 1; k <= 2; ++k) m[uz(k)] += double(db(1, uz(l))) * double(pbk[uz(l - 1)](1, uz(k)));
  return m;
}

TEST_F(Grad, LayersFollowTheMixingLayerBottom) {
  // Lmin 0.05, Lmax 0.5.
  const Case cases[] = {
      {"within the limits", {0, 0, 0.2f, 0.2f, 0.3f, 1.0f}, 0.1f, {0, 0, 0.3f, 0.2f, 0.3f, 1.0f}, false},
      {"no movement", {0, 0, 0.2f, 0.2f, 0.3f, 1.0f}, 0.0f, {0, 0, 0.2f, 0.2f, 0.3f, 1.0f}, false},
      {"sinking within the limits", {0, 0, 0.2f, 0.2f, 0.3f, 1.0f}, -0.1f, {0, 0, 0.1f, 0.2f, 0.3f, 1.0f}, false},
      {"at the largest thickness", {0, 0, 0.4f, 0.2f, 0.3f, 1.0f}, 0.1f, {0, 0, 0.5f, 0.2f, 0.3f, 1.0f}, false},
      {"at the smallest thickness", {0, 0, 0.1f, 0.2f, 0.3f, 1.0f}, -0.05f, {0, 0, 0.05f, 0.2f, 0.3f, 1.0f}, false},
      // Split: layer 2 of E, layer 3 the old layer 2, layer 4 the old 3,
      // the old 4 and 5 merged.
      {"split, E above Lmin", {0, 0, 0.45f, 0.2f, 0.3f, 1.0f}, 0.1f, {0, 0, 0.1f, 0.45f, 0.2f, 1.3f}, false},
      // E at Lmin: two equal halves.
      {"split, E at Lmin", {0, 0, 0.48f, 0.2f, 0.3f, 1.0f}, 0.05f, {0, 0, 0.265f, 0.265f, 0.2f, 1.3f}, false},
      // Merge with layer 3, the stack up, a thick bottom layer halved.
      {"merge over a thick bottom", {0, 0, 0.1f, 0.2f, 0.3f, 0.6f}, -0.08f, {0, 0, 0.22f, 0.3f, 0.3f, 0.3f}, false},
      // The same over a thin bottom layer: the bottom layer repeated.
      {"merge over a thin bottom", {0, 0, 0.1f, 0.2f, 0.3f, 0.4f}, -0.08f, {0, 0, 0.22f, 0.3f, 0.4f, 0.4f}, true},
  };
  for (const Case& cs : cases) {
    SCOPED_TRACE(cs.name);
    make_cells(1);
    state(2, N);
    sed_params.BED_LAYERS_MIN_THICKNESS = 0.05f;
    sed_params.dbmax = 0.5f;
    SED_CELL_DATA& c = sed_cell;
    for (int l = 2; l <= N; ++l) {
      c.db1(1, uz(l)) = c.db(1, uz(l)) = cs.t[uz(l)];
      c.pbk[uz(l - 1)](1, 1) = kLayer[uz(l)];
      c.pbk[uz(l - 1)](1, 2) = 1.0f - kLayer[uz(l)];
    }
    c.db(1, 1) = c.db1(1, 1) = 0.02f;
    c.dzb(1) = cs.E;
    // The exchanged material: the previous surface (bottom rising), or
    // layer 2's own (sinking).
    const float ex = cs.E >= 0.0f ? kSurf : kLayer[2];
    c.pbkex(1, 1) = ex;
    c.pbkex(1, 2) = 1.0f - ex;
    const auto before = material(c.db, c.pbk);
    BEDGRAD();
    for (int l = 2; l <= N; ++l) EXPECT_NEAR(c.db(1, uz(l)), cs.want[uz(l)], 1.0e-6f) << "layer " << l;
    EXPECT_EQ(c.db(1, 1), 0.02f);
    const auto after = material(c.db, c.pbk);
    for (int k = 1; k <= 2; ++k) {
      const double exk = k == 1 ? ex : 1.0 - ex;
      const double bottom = cs.bottom_repeated ? double(cs.t[N]) * (k == 1 ? kLayer[N] : 1.0 - kLayer[N]) : 0.0;
      EXPECT_NEAR(after[uz(k)] - before[uz(k)], double(cs.E) * exk + bottom, 2.0e-7) << "class " << k;
    }
    for (int l = 2; l <= N; ++l) EXPECT_NEAR(c.pbk[uz(l - 1)](1, 1) + c.pbk[uz(l - 1)](1, 2), 1.0f, 1.0e-6f);
    // A sinking bottom within the limits thins layer 2 without changing it.
    if (cs.E <= 0.0f && cs.t[2] + cs.E >= 0.05f) {
      EXPECT_NEAR(c.pbk[1](1, 1), kLayer[2], 1.0e-6f);
    }
    EXPECT_EQ(sed_bed_work.bottom_repeats, cs.bottom_repeated ? 1 : 0);
    SED_BED_WORK_RESET();
  }
}

TEST_F(Grad, SplitAndShiftMoveTheCompositions) {
  make_cells(2);
  state(2, N);
  sed_params.BED_LAYERS_MIN_THICKNESS = 0.05f;
  sed_params.dbmax = 0.5f;
  SED_CELL_DATA& c = sed_cell;
  // Cell 1 splits (E at Lmin), cell 2 merges over a thin bottom layer.
  const float t1[6] = {0, 0, 0.48f, 0.2f, 0.3f, 1.0f}, t2[6] = {0, 0, 0.1f, 0.2f, 0.3f, 0.4f};
  for (int l = 2; l <= N; ++l)
    for (int i = 1; i <= 2; ++i) {
      c.db1(uz(i), uz(l)) = i == 1 ? t1[l] : t2[l];
      c.pbk[uz(l - 1)](uz(i), 1) = kLayer[uz(l)];
      c.pbk[uz(l - 1)](uz(i), 2) = 1.0f - kLayer[uz(l)];
    }
  c.dzb(1) = 0.05f;
  c.pbkex(1, 1) = kSurf;
  c.pbkex(1, 2) = 1.0f - kSurf;
  c.dzb(2) = -0.08f;
  c.pbkex(2, 1) = kLayer[2];
  c.pbkex(2, 2) = 1.0f - kLayer[2];
  BEDGRAD();
  auto P = [&](int i, int l) { return c.pbk[uz(l - 1)](uz(i), 1); };
  // Split: layers 2 and 3 the same mixture of old layer 2 and the surface.
  const float mix = (kSurf * 0.05f + kLayer[2] * 0.48f) / 0.53f;
  EXPECT_NEAR(P(1, 2), mix, 1e-6f);
  EXPECT_EQ(P(1, 3), P(1, 2));
  EXPECT_EQ(P(1, 4), kLayer[3]);
  EXPECT_NEAR(P(1, 5), (kLayer[4] * 0.3f + kLayer[5] * 1.0f) / 1.3f, 1e-6f);
  // Merge: layer 2 with layer 3 and the stack up by one.
  EXPECT_NEAR(P(2, 2), (kLayer[2] * 0.02f + kLayer[3] * 0.2f) / 0.22f, 1e-6f);
  EXPECT_EQ(P(2, 3), kLayer[4]);
  EXPECT_EQ(P(2, 4), kLayer[5]);
  EXPECT_EQ(P(2, 5), kLayer[5]);
}

// A step whose movement of the mixing layer's bottom removes more than
// layer 2 holds takes up the layers below first: no layer ends without
// thickness, every fraction is a number in 0..1 and each layer sums to 1.
TEST_F(Grad, EmptiedLayerTwoTakesUpTheLayersBelow) {
  const float losses[] = {-0.06f, -0.1f, -0.3f, -0.75f, -5.0f};
  for (const float E : losses) {
    SCOPED_TRACE(E);
    make_cells(1);
    state(2, N);
    sed_params.BED_LAYERS_MIN_THICKNESS = 0.05f;
    sed_params.dbmax = 0.5f;
    SED_CELL_DATA& c = sed_cell;
    const float t[6] = {0, 0, 0.06f, 0.1f, 0.2f, 0.3f};
    for (int l = 2; l <= N; ++l) {
      c.db1(1, uz(l)) = t[l];
      c.pbk[uz(l - 1)](1, 1) = kLayer[uz(l)];
      c.pbk[uz(l - 1)](1, 2) = 1.0f - kLayer[uz(l)];
    }
    // A mixing layer of unchanged thickness: E is the bed change itself.
    c.db(1, 1) = c.db1(1, 1) = 0.0f;
    c.dzb(1) = E;
    c.pbkex(1, 1) = kLayer[2];
    c.pbkex(1, 2) = 1.0f - kLayer[2];
    BEDGRAD();
    for (int l = 2; l <= N; ++l) {
      EXPECT_GT(c.db(1, uz(l)), 0.0f) << "layer " << l;
      EXPECT_TRUE(std::isfinite(c.db(1, uz(l))));
      float s = 0.0f;
      for (int k = 1; k <= 2; ++k) {
        const float p = c.pbk[uz(l - 1)](1, uz(k));
        EXPECT_TRUE(p >= 0.0f && p <= 1.0f) << "layer " << l << " class " << k << ": " << p;
        s += p;
      }
      EXPECT_NEAR(s, 1.0f, 1e-6f) << "layer " << l;
    }
    EXPECT_EQ(sed_bed_work.layer2_refills, 1);
    SED_BED_WORK_RESET();
  }
}

// A dry cell returns to the previous step's thickness in every layer,
// the mixing layer included, and keeps its fractions.
TEST_F(Grad, DryCellKeepsThePreviousStack) {
  make_cells(1);
  state(2, N);
  SED_CELL_DATA& c = sed_cell;
  flow.iwet(1) = 0;
  for (int l = 1; l <= N; ++l) {
    c.db1(1, uz(l)) = 0.1f * float(l);
    c.db(1, uz(l)) = 9.0f;
  }
  c.dzb(1) = 0.3f;
  const auto pbk = c.pbk;
  BEDGRAD();
  for (int l = 1; l <= N; ++l) {
    EXPECT_EQ(c.db(1, uz(l)), 0.1f * float(l));
    EXPECT_EQ(c.pbk[uz(l - 1)].n1(), pbk[uz(l - 1)].n1());
    for (int k = 1; k <= 2; ++k) EXPECT_EQ(c.pbk[uz(l - 1)](1, uz(k)), pbk[uz(l - 1)](1, uz(k)));
  }
}

// The largest surface-fraction change of the step, with its sign and cell:
// dry cells left out, the first cell on ties; the previous level taken
// from the step by the update, and the step's surface put back by the
// restore and by a frozen bed.
TEST_F(Grad, FractionChangeAndLevels) {
  make_cells(4);
  state(2, N);
  SED_CELL_DATA& c = sed_cell;
  int cell = 0;
  float d = 1.0f;
  SED_FRACTION_CHANGE_MAX(cell, d);
  EXPECT_EQ(cell, 1);
  EXPECT_EQ(d, 0.0f);
  const float now[4] = {0.5f, 0.6f, 0.3f, 0.9f};  // class 1 at the surface, pbk1 0.5
  for (int i = 1; i <= 4; ++i) {
    c.pbk[0](uz(i), 1) = now[i - 1];
    c.pbk[0](uz(i), 2) = 1.0f - now[i - 1];
  }
  flow.iwet(4) = 0;
  SED_FRACTION_CHANGE_MAX(cell, d);
  EXPECT_EQ(cell, 3);  // 0.5 - 0.3 = 0.2 beats 0.5 - 0.6 = -0.1; cell 4 is dry
  EXPECT_FLOAT_EQ(d, 0.2f);
  c.db(2, 3) = 0.7f;
  SED_LAYERS_UPDATE();
  EXPECT_EQ(c.pbk1(3, 1), 0.3f);
  EXPECT_EQ(c.db1(2, 3), 0.7f);
  c.pbk[0](3, 1) = 0.8f;
  c.db(2, 3) = 0.1f;
  SED_LAYERS_RESTORE();
  EXPECT_EQ(c.pbk[0](3, 1), 0.3f);
  EXPECT_EQ(c.db(2, 3), 0.7f);
  c.pbk[0](3, 1) = 0.8f;
  c.db(2, 3) = 0.1f;
  SED_COMPOSITION_FREEZE();
  EXPECT_EQ(c.pbk[0](3, 1), 0.3f);
  EXPECT_EQ(c.db(2, 3), 0.1f);
}

TEST_F(Grad, ResultsDoNotDependOnTheThreadCount) {
  const int n = 6000;
  auto run = [&](int threads) {
    make_cells(n);
    state(3, 6);
    SED_CELL_DATA& c = sed_cell;
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> U01(0.0f, 1.0f);
    for (int i = 1; i <= n; ++i) {
      for (int l = 2; l <= 6; ++l) {
        c.db1(uz(i), uz(l)) = 0.02f + 0.6f * U01(rng);
        for (int k = 1; k <= 3; ++k) c.pbk[uz(l - 1)](uz(i), uz(k)) = 1.0f / 3.0f;
      }
      for (int k = 1; k <= 3; ++k) c.pbkex(uz(i), uz(k)) = k == 1 ? 0.5f : 0.25f;
      c.dzb(uz(i)) = 0.4f * (U01(rng) - 0.5f);
      flow.iwet(uz(i)) = i % 17 == 0 ? 0 : 1;
    }
    Threads t(threads);
    BEDGRAD();
    std::vector<float> out(c.db.data(), c.db.data() + c.db.n1() * c.db.n2());
    for (const auto& p : c.pbk) out.insert(out.end(), p.data(), p.data() + p.n1() * p.n2());
    return out;
  };
  const auto one = run(1);
  for (int threads : {2, 8}) EXPECT_TRUE(one == run(threads)) << threads << " threads";
}

}  // namespace
}  // namespace vrx::test
