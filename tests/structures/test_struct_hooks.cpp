// The structure hooks on a small basin: discharges and their derivatives,
// gates on their schedules, the terms of the momentum, pressure-correction,
// sediment and salinity systems, the bed at structures, the step record and
// the vegetation drag.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "base/diag.h"
#include "flow/flow_test_util.h"
#include "grid/grid_data.h"
#include "structures/struct_test_util.h"
#include "structures/structures.h"

namespace vrx {
namespace {

using test::read_structure_cards;

// A 3 x 3 basin of 10 m cells, 2 m deep; the structure cell is the centre.
class StructureHooks : public test::FlowTest {
 protected:
  void SetUp() override {
    FlowTest::SetUp();
    make_basin(3, 3, 10.0f, [](int, int) { return 2.0f; });
    init();
    for (int i = 1; i <= grid_sizes.NCELLS_D; ++i) {
      flow.h(i) = 2.0f;
      flow.iwet(i) = 1;
      flow.p(i) = 0.0f;
    }
  }
  void TearDown() override {
    STRUCT_DEFAULTS();
    FlowTest::TearDown();
  }
  int C() const { return cell(1, 1); }
  int E() const { return cell(2, 1); }
  int W() const { return cell(0, 1); }
  int N() const { return cell(1, 2); }
  int S() const { return cell(1, 0); }
  // Face of cell c towards direction dir (1 N, 2 E, 3 S, 4 W).
  static int face(int c, int dir) {
    for (int k = 1; k <= grid.ncface(c); ++k)
      if (grid.FACE_DIR(k, c) == dir) return k;
    return 0;
  }
  void set_level(int c, float eta) { flow.p(c) = eta * flow_settings.GRAVITY; }
  void clear_system() {
    for (int i = 1; i <= grid_sizes.NCELLS_D; ++i) {
      flow.su(i) = flow.sv(i) = flow.sp(i) = flow.spu(i) = flow.spv(i) = 0.0f;
      for (int k = 1; k <= grid_sizes.NMAXFACES; ++k) flow.acoef(k, i) = 3.0f;
    }
  }
  // A METH `meth` gate or weir across the centre cell, facing east.
  void gate(int meth, const std::string& schedule = "4 0") {
    read_structure_cards("TIDE_GATE 1 1 5 1 2 0.6 0.5 1 -2 " + std::to_string(meth) +
                         "\nTIDE_GATE_OPERATION_SCHEDULE " + schedule + "\n");
    STRUCT_INIT();
  }
  void weir(int meth) {
    read_structure_cards("WEIR 1 1 5 1 2 1 0.6 0.5 0 " + std::to_string(meth) + "\n");
    STRUCT_INIT();
  }
};

// ---- discharges ------------------------------------------------------------------------
TEST_F(StructureHooks, WeirDischargeAndDerivatives) {
  weir(1);
  const STRUCTURE_SET& s = structures;
  const float g = flow_settings.GRAVITY, sg = flow_settings.gravsqrt;
  struct Case {
    float west, east, q, dup, ddown;
  };
  const float H = 0.5f, K = 0.6f * sg * std::sqrt(H);
  const float Ex = std::exp(-8.5f * 0.4f / H);
  const Case cases[] = {
      // equal levels: no flow, finite derivatives
      {0.5f, 0.5f, 0.0f, 8.5f * H * K / H, -8.5f * H * K / H},
      // a free weir approaches C sqrt(g) H^1.5
      {0.5f, -5.0f, 0.6f * sg * std::pow(H, 1.5f), 1.5f * K, 0.0f},
      // submerged: the smooth factor 1 - exp(-8.5 D / H)
      {0.5f, 0.1f, (1 - Ex) * H * K, 1.5f * (1 - Ex) * K + 8.5f * Ex * (H - 0.4f) * H * K / (H * H),
       -8.5f * Ex * H * K / H},
      // upstream at the crest: nothing
      {0.0f, -1.0f, 0.0f, 0.0f, 0.0f},
  };
  (void)g;
  for (const Case& c : cases) {
    set_level(W(), c.west);
    set_level(E(), c.east);
    STRUCT_FLUX();
    EXPECT_NEAR(s.WEIR_CELL_FLUX(1), c.q, 1e-4f * (1 + c.q)) << c.west << " " << c.east;
    EXPECT_NEAR(s.WEIR_CELL_DFLUX_UP(1), c.dup, 1e-3f * (1 + std::fabs(c.dup))) << c.west << " " << c.east;
    EXPECT_NEAR(s.WEIR_CELL_DFLUX_DOWN(1), c.ddown, 1e-3f * (1 + std::fabs(c.ddown))) << c.west << " " << c.east;
  }
  // Reversed: negative, with the backward coefficient.
  set_level(W(), -5.0f);
  set_level(E(), 0.5f);
  STRUCT_FLUX();
  EXPECT_NEAR(s.WEIR_CELL_FLUX(1), -0.5f * sg * std::pow(H, 1.5f), 1e-4f);
  // A dry neighbour on either side stops it.
  flow.iwet(E()) = 0;
  STRUCT_FLUX();
  EXPECT_EQ(s.WEIR_CELL_FLUX(1), 0.0f);
  EXPECT_EQ(s.WEIR_CELL_DFLUX_UP(1), 0.0f);
}

TEST_F(StructureHooks, GateOrificeDischarge) {
  gate(1);
  STRUCT_WETDRY();
  const STRUCTURE_SET& s = structures;
  const float g = flow_settings.GRAVITY, r2g = std::sqrt(2 * g);
  // Upstream 1 m over the gate cell's bed (-2): an opening of the depth
  // itself below OPEN_HEIGHT; deeper, an orifice of OPEN_HEIGHT.
  struct Case {
    float west, east, q;
  } cases[] = {
      {-1.2f, -1.4f, 0.8f / 1.0f * 0.6f * 1.0f * r2g * 1.0f * std::sqrt(0.2f)},
      {1.0f, 0.8f, 0.6f * r2g * std::sqrt(0.2f)},
      {0.8f, 1.0f, -0.5f * r2g * std::sqrt(0.2f)},
  };
  for (const Case& c : cases) {
    set_level(W(), c.west);
    set_level(E(), c.east);
    STRUCT_FLUX();
    EXPECT_NEAR(s.TIDE_GATE_CELL_FLUX(1), c.q, 1e-4f) << c.west;
  }
  // At equal levels the derivative stays bounded.
  set_level(W(), 1.0f);
  set_level(E(), 1.0f);
  STRUCT_FLUX();
  EXPECT_EQ(s.TIDE_GATE_CELL_FLUX(1), 0.0f);
  EXPECT_LT(s.TIDE_GATE_CELL_DFLUX_UP(1), 1e3f);
  // Closed: nothing.
  structures.TIDE_GATE_CELL_OPEN(1) = 0;
  set_level(E(), 0.0f);
  STRUCT_FLUX();
  EXPECT_EQ(s.TIDE_GATE_CELL_FLUX(1), 0.0f);
}

TEST_F(StructureHooks, CulvertRegimesAndEnds) {
  read_structure_cards("CULVERT 1 4 6 2 1 2 1 -3 -3 20 0.5 0.5 0.5 0.5 0.04 0.02 0 180\n");
  STRUCT_INIT();
  STRUCTURE_SET& s = structures;
  const float g = flow_settings.GRAVITY;
  const auto settle = [&] {
    for (int k = 0; k < 40; ++k) STRUCT_FLUX();
  };
  // Full flow between 1.0 and 0.5: A sqrt(2 g D / K), K = 1.6.
  set_level(W(), 1.0f);
  set_level(E(), 0.5f);
  settle();
  EXPECT_NEAR(s.CULVERT_FLUX(1), 2.0f * std::sqrt(2 * g * 0.5f / 1.6f), 1e-4f);
  // The flap gate stops the reverse flow at once.
  set_level(W(), 0.5f);
  set_level(E(), 1.0f);
  STRUCT_FLUX();
  EXPECT_EQ(s.CULVERT_FLUX(1), 0.0f);
  // Critical flow over a free outlet, and nothing below the threshold.
  set_level(W(), -2.1f);
  set_level(E(), -3.5f);
  settle();
  EXPECT_NEAR(s.CULVERT_FLUX(1), 2.0f * std::sqrt(g) * std::pow(0.6666f * 0.9f, 1.5f), 1e-3f);
  set_level(W(), -3.0f + 0.04f);
  STRUCT_FLUX();
  EXPECT_EQ(s.CULVERT_FLUX(1), 0.0f);
  // A dry end: no discharge, the barrel velocity kept.
  set_level(W(), 1.0f);
  set_level(E(), 0.5f);
  flow.iwet(E()) = 0;
  STRUCT_FLUX();
  EXPECT_EQ(s.CULVERT_FLUX(1), 0.0f);
  EXPECT_GT(s.CULVERT_VELOCITY(1), 1.0f);
  // Regime 2 needs the head over the outlet's crown: an outlet invert 0.9 m
  // above the inlet's, reverse flow, gives part-full flow instead of NaN.
  read_structure_cards("CULVERT 1 4 6 2 0 2 1 -1 -2 20 0.5 0.5 0.5 0.5 0.04 0.02 0 180\n");
  STRUCT_INIT();
  flow.iwet(E()) = 1;
  set_level(W(), -0.6f);
  set_level(E(), -0.3f);
  STRUCT_FLUX();
  EXPECT_TRUE(std::isfinite(s.CULVERT_FLUX(1)));
  EXPECT_LT(s.CULVERT_FLUX(1), 0.0f);
}

// ---- schedules and wet flags ---------------------------------------------------------
TEST_F(StructureHooks, GatesOpenByTheirSchedules) {
  struct Case {
    std::string schedule;
    float hours;
    int open;
  } cases[] = {
      {"1 3 0 12 6", 0.0f, 1},  {"1 3 0 12 6", 6.0f, 1},   {"1 3 0 12 6", 6.5f, 0},
      {"1 3 0 12 6", 12.0f, 1}, {"1 3 10 12 6", 1.0f, 1},  {"2 4 10 2 30 5", 10.0f, 1},
      {"2 4 10 2 30 5", 12.0f, 1}, {"2 4 10 2 30 5", 12.5f, 0}, {"2 4 10 2 30 5", 35.0f, 1},
      {"4 0", 3.0f, 1},
  };
  for (const Case& c : cases) {
    gate(1, c.schedule);
    flow_clock.TIME_HOURS = c.hours;
    flow_clock.TIME_SEC = c.hours * 3600.0f;
    STRUCT_WETDRY();
    EXPECT_EQ(structures.TIDE_GATE_CELL_OPEN(1), c.open) << c.schedule << " at " << c.hours;
    EXPECT_EQ(flow.iwet(C()), 0);  // METH 1 cells stay dry
  }
  // Ebb: open while the back side stands higher.
  gate(1, "3 0");
  set_level(W(), 1.2f);
  set_level(E(), 1.0f);
  STRUCT_WETDRY();
  EXPECT_EQ(structures.TIDE_GATE_CELL_OPEN(1), 1);
  set_level(W(), 1.0f);
  STRUCT_WETDRY();
  EXPECT_EQ(structures.TIDE_GATE_CELL_OPEN(1), 0);
}

TEST_F(StructureHooks, Meth2CellsWetByTheirNeighbours) {
  gate(2);
  // The gate cell's bed is -2: a neighbour exactly MIN_DEPTH above it leaves it dry.
  for (int c : {W(), E(), N(), S()}) set_level(c, -2.0f + flow_settings.MIN_DEPTH);
  STRUCT_WETDRY();
  EXPECT_EQ(flow.iwet(C()), 0);
  set_level(N(), -1.0f);
  STRUCT_WETDRY();
  EXPECT_EQ(flow.iwet(C()), 1);
  // Copy of the ponding seeds: the cell's own value, wet neighbours set.
  Array1<int> src(static_cast<std::size_t>(grid_sizes.NCELLS_D), 0), dst = src;
  for (int i = 1; i <= grid_sizes.NCELLS_D; ++i) dst(i) = 7;
  src(N()) = 1;
  src(C()) = 1;
  STRUCT_COPY_VALUES(src, dst);
  EXPECT_EQ(dst(N()), 1);
  EXPECT_EQ(dst(S()), 7);
  EXPECT_EQ(dst(C()), 1);
}

// ---- momentum and pressure correction -----------------------------------------------------
TEST_F(StructureHooks, Meth1JetAndCouplingsInTheMomentumEquations) {
  gate(1);
  STRUCT_WETDRY();
  structures.TIDE_GATE_CELL_FLUX(1) = 0.5f;
  clear_system();
  STRUCT_BOUND_UV();
  EXPECT_FLOAT_EQ(flow.su(E()), 10.0f * 0.25f / 2.0f);
  EXPECT_FLOAT_EQ(flow.su(W()), 0.0f);
  for (int c : {E(), W()}) {
    EXPECT_FLOAT_EQ(flow.spu(c), -5.0f);
    EXPECT_FLOAT_EQ(flow.spv(c), -3.0f);
  }
  for (int c : {N(), S()}) {
    EXPECT_FLOAT_EQ(flow.spv(c), -5.0f);
    EXPECT_FLOAT_EQ(flow.spu(c), -3.0f);
    EXPECT_FLOAT_EQ(flow.sv(c), 0.0f);
  }
  EXPECT_EQ(flow.acoef(face(E(), 4), E()), 0.0f);
  EXPECT_EQ(flow.acoef(face(N(), 3), N()), 0.0f);
  // Continuity: the upstream neighbour loses q ds, the downstream one gains
  // it; the derivative both sides share couples them through the gate cell,
  // twice the derivative on each face (the two in series pass it once), and
  // the gate cell holds no water.
  clear_system();
  structures.TIDE_GATE_CELL_DFLUX_UP(1) = 0.3f;
  structures.TIDE_GATE_CELL_DFLUX_DOWN(1) = -0.3f;
  STRUCT_BOUND_PP();
  const float g = flow_settings.GRAVITY;
  EXPECT_FLOAT_EQ(flow.su(W()), -5.0f);
  EXPECT_FLOAT_EQ(flow.su(E()), 5.0f);
  EXPECT_FLOAT_EQ(flow.sp(W()), 0.0f);
  EXPECT_FLOAT_EQ(flow.sp(E()), 0.0f);
  const float link = 2.0f * 0.3f * 10.0f / g;
  EXPECT_FLOAT_EQ(flow.acoef(face(W(), 2), W()), link);
  EXPECT_FLOAT_EQ(flow.acoef(face(C(), 4), C()), link);
  EXPECT_FLOAT_EQ(flow.acoef(face(E(), 4), E()), link);
  EXPECT_FLOAT_EQ(flow.acoef(face(C(), 2), C()), link);
  EXPECT_EQ(flow.su(C()), 0.0f);
  EXPECT_LT(flow.sp(C()), 0.0f);
  EXPECT_GT(flow.sp(C()), -1e-4f * link);
  EXPECT_FLOAT_EQ(flow.su(N()), 0.0f);
  // A free weir's discharge follows its upstream level alone: that side
  // takes its derivative on its diagonal, and nothing couples the sides.
  clear_system();
  structures.TIDE_GATE_CELL_DFLUX_DOWN(1) = 0.0f;
  STRUCT_BOUND_PP();
  EXPECT_FLOAT_EQ(flow.sp(W()), -0.3f * 10.0f / g);
  EXPECT_FLOAT_EQ(flow.sp(E()), 0.0f);
  EXPECT_EQ(flow.acoef(face(W(), 2), W()), 0.0f);
  // A closed gate adds nothing.
  structures.TIDE_GATE_CELL_OPEN(1) = 0;
  clear_system();
  STRUCT_BOUND_UV();
  STRUCT_BOUND_PP();
  EXPECT_EQ(flow.su(E()), 0.0f);
  EXPECT_EQ(flow.spu(E()), 0.0f);
}

TEST_F(StructureHooks, Meth2ResistanceAndCulvertJet) {
  weir(2);
  clear_system();
  for (int i = 1; i <= grid_sizes.NCELLS_D; ++i) flow.uv(i) = 0.5f;
  STRUCT_BOUND_UV();
  const float g = flow_settings.GRAVITY;
  // Equal levels: the forward coefficient, n = 1 x 0.6.
  const float R = 0.5f * 100.0f * g * 0.36f / std::pow(2.0f, 0.33333f);
  EXPECT_NEAR(flow.spu(E()), -R, 1e-4f * R);
  EXPECT_NEAR(flow.spv(W()), -R, 1e-4f * R);
  EXPECT_EQ(flow.spu(N()), 0.0f);
  // Culvert jet out of the sea end at 90 degrees: all in sv.
  read_structure_cards("CULVERT 1 4 6 2 0 2 1 -3 -3 20 0.5 0.5 0.5 0.5 0.04 0.02 0 90\n");
  STRUCT_INIT();
  structures.CULVERT_FLUX(1) = 2.0f;
  structures.CULVERT_VELOCITY(1) = 1.0f;
  clear_system();
  STRUCT_BOUND_UV();
  EXPECT_NEAR(flow.su(E()), 0.0f, 1e-5f);
  EXPECT_FLOAT_EQ(flow.sv(E()), 2.0f);
  EXPECT_FLOAT_EQ(flow.spu(E()), -2.0f);
}

TEST_F(StructureHooks, RubbleMoundDragStorageAndViscosity) {
  // Two adjacent one-cell mounds: each cell its own drag, no half drag
  // from the other; outside neighbours half of it.
  read_structure_cards("RUBBLE_MOUND 2 1 2 5 6 1 0.4 3 1 0.4 3\n");
  STRUCT_INIT();
  clear_system();
  // The drag takes the speed of the flow through the cell's faces (a
  // uniform 0.2 m/s eastward), not the cell velocity.
  for (int i = 1; i <= grid_sizes.NCELLS; ++i) {
    flow.uv(i) = 0.1f;
    for (int k = 1; k <= grid.ncface(i); ++k) flow.flux(k, i) = 0.2f * 2.0f * grid.ds(k, i) * grid.fnx(k, i);
  }
  STRUCT_BOUND_UV();
  const STRUCTURE_SET& s = structures;
  const float g = flow_settings.GRAVITY;
  const float K = (s.FORCHHEIMER_A(1) + s.FORCHHEIMER_B(1) * 0.2f) * g * 2.0f * 100.0f;
  EXPECT_NEAR(flow.spu(C()), -K, 1e-4f * K);
  EXPECT_NEAR(flow.spu(E()), -K, 1e-4f * K);
  EXPECT_NEAR(flow.spv(W()), -0.5f * K, 1e-4f * K);
  EXPECT_NEAR(flow.spu(N()), -0.5f * K, 1e-4f * K);
  // Solid storage: (1 - porosity) of A / (g dt).
  clear_system();
  flow_clock.TIME_ORDER = 1;
  flow.p(C()) = 0.2f;
  flow.p1(C()) = 0.1f;
  STRUCT_BOUND_PP();
  const float f = 100.0f / (flow_clock.HYDRO_TIMESTEP * g) * 0.6f;
  EXPECT_NEAR(flow.sp(C()), f, 1e-5f * f);
  EXPECT_NEAR(flow.su(C()), 0.1f * f, 1e-5f);
  // No turbulent viscosity on either side of a mound cell's faces.
  for (int i = 1; i <= grid_sizes.NCELLS_D; ++i)
    for (int k = 1; k <= grid_sizes.NMAXFACES; ++k) flow.visk(k, i) = 1.0f;
  STRUCT_EDDYVIS();
  EXPECT_EQ(flow.visk(face(C(), 1), C()), 0.0f);
  EXPECT_EQ(flow.visk(face(N(), 3), N()), 0.0f);
  EXPECT_EQ(flow.visk(face(N(), 1), N()), 1.0f);
}

// A one-cell mound whose momentum diagonal is 20 times that of the free
// cells around it: the faces of the drag cells take their velocity from both
// cells' momentum equations, the face diagonal being the mean of the two,
// 0.525 per unit area, (1/1 + 1/20) / 2, where the plain mean of the inverses
// would give 10.5; the face discharge, its correction coefficient and the
// continuity residuals follow. A lake at rest is left as it is.
TEST_F(StructureHooks, MoundFacesTakeTheVelocityOfBothCellsMomentum) {
  read_structure_cards("RUBBLE_MOUND 1 1 5 1 0.4 3\n");
  STRUCT_INIT();
  const float g = flow_settings.GRAVITY;
  const auto set = [&](float drop) {
    clear_system();
    for (int i = 1; i <= grid_sizes.NCELLS_D; ++i) {
      const bool mound = i == C();
      flow.dcoef(i) = mound ? 1.0f : 20.0f;
      flow.uhat(i) = drop > 0.0f ? (mound ? 0.01f : 0.2f) : 0.0f;
      flow.vhat(i) = 0.0f;
      flow.p(i) = flow.p1(i) = (i == E() ? -drop : 0.0f) * g;
      for (int k = 1; k <= grid_sizes.NMAXFACES; ++k) flow.hk(k, i) = 2.0f;
      for (int k = 1; k <= grid.ncface(i); ++k) flow.flux(k, i) = 0.5f * grid.fnx(k, i);
    }
  };
  set(0.0f);
  STRUCT_BOUND_PP();
  for (int i = 1; i <= grid_sizes.NCELLS; ++i) {
    EXPECT_EQ(flow.su(i), 0.0f) << i;
    for (int k = 1; k <= grid.ncface(i); ++k) EXPECT_EQ(flow.flux(k, i), 0.5f * grid.fnx(k, i)) << i;
  }
  set(0.01f);
  STRUCT_BOUND_PP();
  // Face from C to E: area 10 x 2, pseudo-velocity (0.01 / 1 + 0.2 / 20) / 2 /
  // 0.525, coefficient 1 / 0.525 times hk over dn against a 0.01 m drop.
  const int k = face(C(), 2), kb = face(E(), 4);
  const double Dold = 10.5, Dnew = 1.0 / 0.525, Uold = 0.105, Unew = 0.01 / 0.525;
  const double dp = -0.01 * g;
  const double F = 0.5 + 20.0 * ((Unew - Uold) - 2.0 * (Dnew - Dold) * dp / 10.0);
  EXPECT_NEAR(flow.flux(k, C()), F, 1e-5 * std::fabs(F));
  EXPECT_EQ(flow.flux(kb, E()), -flow.flux(k, C()));
  EXPECT_NEAR(flow.acoef(k, C()), 3.0 * Dnew / Dold, 1e-6);
  EXPECT_EQ(flow.acoef(kb, E()), flow.acoef(k, C()));
  // The residuals move with the discharges: E gains what C loses, and
  // the system as a whole neither gains nor loses water.
  double sum = 0.0, outC = 0.0;
  for (int i = 1; i <= grid_sizes.NCELLS; ++i) sum += flow.su(i);
  for (int j = 1; j <= grid.ncface(C()); ++j) outC += flow.flux(j, C()) - 0.5 * grid.fnx(j, C());
  EXPECT_NEAR(sum, 0.0, 1e-5);
  EXPECT_NEAR(flow.su(C()), -outC, 1e-5);
  // A face with a dry side carries nothing and is left as it is.
  set(0.01f);
  flow.iwet(E()) = 0;
  STRUCT_BOUND_PP();
  EXPECT_EQ(flow.flux(k, C()), 0.5f);
  flow.iwet(E()) = 1;
}

// ---- sediment and salt ----------------------------------------------------------------------
TEST_F(StructureHooks, SedimentThroughAGate) {
  gate(1);
  STRUCT_WETDRY();
  structures.TIDE_GATE_CELL_FLUX(1) = 0.2f;
  clear_system();
  // Class 2 of two, by (cell, class).
  const auto nd = static_cast<std::size_t>(grid_sizes.NCELLS_D);
  Array2<float> Ctk(nd, 2, 0.1f), rsk(nd, 2, 0.5f);
  for (std::size_t i = 1; i <= nd; ++i) Ctk(i, 1) = 9.0f;
  STRUCT_SED_TERMS(Ctk, rsk, 2, flow.su, flow.sp, flow.acoef);
  EXPECT_NEAR(flow.su(E()), 0.1f, 1e-6f);
  EXPECT_NEAR(flow.sp(E()), -2.0f, 1e-6f);
  EXPECT_NEAR(flow.su(W()), 0.1f, 1e-6f);  // the half the gate holds back
  EXPECT_EQ(flow.sp(W()), 0.0f);
  EXPECT_EQ(flow.su(N()), 0.0f);
  EXPECT_EQ(flow.acoef(face(N(), 3), N()), 3.0f);
  EXPECT_EQ(flow.acoef(face(E(), 4), E()), 0.0f);
  // Bed: none at gate cells, over the pores at mound cells; sills as hard bottom.
  read_structure_cards("TIDE_GATE 1 1 5 1 2 0.6 0.5 1 -2.5 1\nTIDE_GATE_OPERATION_SCHEDULE 4 0\n"
                       "RUBBLE_MOUND 1 1 4 1 0.4 3\n");
  STRUCT_INIT();
  Array1<float> dzb(nd, 0.01f);
  Array2<float> dzbk(nd, 2, 0.02f);
  static std::vector<int> held;
  held.clear();
  STRUCT_SED_ZERO(dzb, &dzbk, [](int cell) { held.push_back(cell); });
  // The gate cell's composition is held with its bed; the mound's bed moves.
  EXPECT_EQ(held, std::vector<int>{C()});
  EXPECT_EQ(dzb(C()), 0.0f);
  EXPECT_EQ(dzbk(C(), 2), 0.0f);
  EXPECT_NEAR(dzb(W()), 0.01f / 0.4f, 1e-7f);
  EXPECT_NEAR(dzbk(W(), 1), 0.02f / 0.4f, 1e-7f);
  EXPECT_EQ(dzb(E()), 0.01f);
  STRUCT_SED_ZERO(dzb, nullptr);  // one class: dzb alone
  EXPECT_NEAR(dzb(W()), 0.01f / 0.16f, 1e-6f);
  Array1<float> hb(static_cast<std::size_t>(grid_sizes.NCELLS_D), -std::numeric_limits<float>::infinity());
  STRUCT_HARDBOTTOM(hb);
  EXPECT_EQ(hb(C()), -2.5f);  // no hard bottom: the sill
  hb(C()) = -1.0f;
  STRUCT_HARDBOTTOM(hb);
  EXPECT_EQ(hb(C()), -1.0f);
}

TEST_F(StructureHooks, SaltThroughAWeirAndACulvert) {
  weir(1);
  structures.WEIR_CELL_FLUX(1) = 0.2f;
  clear_system();
  Array1<float> sal(static_cast<std::size_t>(grid_sizes.NCELLS_D), 30.0f), susal = sal, inc = sal;
  for (int i = 1; i <= grid_sizes.NCELLS_D; ++i) susal(i) = inc(i) = 0.0f;
  STRUCT_BOUND_SAL(sal, susal, inc, flow.sp, flow.acoef);
  // The weir cell takes the salinity of the water entering it (from the
  // west) and passes it east with the water, in the solve: q ds = 2 m^3/s
  // (no step taken: the water as the weir law gives it).
  EXPECT_FLOAT_EQ(flow.acoef(face(C(), 4), C()), 2.0f);
  EXPECT_EQ(flow.acoef(face(C(), 2), C()), 0.0f);
  EXPECT_FLOAT_EQ(flow.acoef(face(E(), 4), E()), 2.0f);
  EXPECT_EQ(flow.acoef(face(W(), 2), W()), 0.0f);  // upstream: the water leaves at its own salinity
  for (int i : {W(), C(), E()}) {
    EXPECT_EQ(susal(i), 0.0f);
    EXPECT_EQ(inc(i), 0.0f);
    EXPECT_EQ(flow.sp(i), 0.0f);
  }
  read_structure_cards("CULVERT 1 4 6 2 0 2 1 -3 -3 20 0.5 0.5 0.5 0.5 0.04 0.02 0 180\n");
  STRUCT_INIT();
  structures.CULVERT_FLUX(1) = -1.5f;  // from the sea end to the bay end
  clear_system();
  for (int i = 1; i <= grid_sizes.NCELLS_D; ++i) susal(i) = inc(i) = 0.0f;
  sal(E()) = 10.0f;
  STRUCT_BOUND_SAL(sal, susal, inc, flow.sp, flow.acoef);
  EXPECT_FLOAT_EQ(susal(W()), 15.0f);
  EXPECT_FLOAT_EQ(inc(W()), (10.0f - 30.0f) * 1.5f);
  EXPECT_FLOAT_EQ(flow.sp(W()), -1.5f);
  EXPECT_EQ(flow.sp(E()), 0.0f);
}

// ---- step record -----------------------------------------------------------------------------
TEST_F(StructureHooks, StepRecordFilesAndCulvertLines) {
  ASSERT_EQ(chdir(dir.c_str()), 0);
  read_structure_cards("TIDE_GATE 3 1 2 3 5 4 6 1 1 1 2 0.6 0.6 1 -3 1 2 0.6 0.6 1 -3 1 2 0.6 0.6 1 -3 2\n"
                       "TIDE_GATE_OPERATION_SCHEDULE 4 4 4 0 0 0\n"
                       "CULVERT 1 1 3 2 0 2 1 -3 -3 20 0.5 0.5 0.5 0.5 0.04 0.02 0 180\n");
  STRUCT_INIT();
  STRUCT_WETDRY();
  structures.CULVERT_FLUX(1) = 1.5f;
  for (int step = 1; step <= 3; ++step) {
    flow_clock.TIME_SEC = 600.0f * static_cast<float>(step);
    STRUCT_STEP_OUTPUT();
  }
  STRUCT_CLOSE_FILES();
  const auto r107 = test::read_series(dir + "/fort.107");
  const auto r207 = test::read_series(dir + "/fort.207");
  ASSERT_EQ(r107.size(), 6u);
  ASSERT_EQ(r207.size(), 3u);
  EXPECT_DOUBLE_EQ(r107[4].hours, 0.5);
  EXPECT_FALSE(std::filesystem::exists(dir + "/fort.108"));
  const auto lines = test::lines_of(diag_text());
  int n = 0;
  for (const auto& l : lines)
    if (l.rfind("   Culvert", 0) == 0) {
      EXPECT_EQ(l, "   Culvert    1 Flow     1.50000 m^3/s");
      EXPECT_EQ(l.size(), 38u);
      ++n;
    }
  EXPECT_EQ(n, 3);
}

// Records written before a fatal stop are in the file.
TEST_F(StructureHooks, StepRecordSurvivesAFatalStop) {
  ASSERT_EQ(chdir(dir.c_str()), 0);
  weir(1);
  GTEST_FLAG_SET(death_test_style, "fast");  // the child writes in this test's directory
  EXPECT_FATAL(
      {
        for (int step = 1; step <= 4; ++step) STRUCT_STEP_OUTPUT();
        DIAG_ERROR("Stop after four steps");
      },
      "Stop after four steps");
  EXPECT_EQ(test::read_series(dir + "/fort.108").size(), 4u);
}

// ---- vegetation --------------------------------------------------------------------------------
TEST_F(StructureHooks, VegetationDragOfEmergentAndSubmergedStems) {
  VEG_DEFAULTS();
  vegetation.VEG_STEM_DENSITY.assign(static_cast<std::size_t>(grid_sizes.NCELLS_D), 10.0f);
  for (float h : {2.0f, 0.5f}) {
    clear_system();
    for (int i = 1; i <= grid_sizes.NCELLS_D; ++i) {
      flow.h(i) = h;
      flow.uv(i) = 0.5f;
    }
    VEG_DRAG(flow.sp);
    EXPECT_NEAR(flow.sp(C()), -0.6f, 1e-6f) << h;
  }
  // Switched off, the step adds nothing.
  clear_system();
  VEG_DRAG_STEP();
  EXPECT_EQ(flow.sp(C()), 0.0f);
  // Cards: ON, then OFF; the stem-density file found in the control file's directory.
  test::write_file(dir + "/v.h5", "");
  const struct {
    const char* text;
    bool on;
  } cases[] = {{"INCLUDE_VEGETATION ON\n", true},
               {"INCLUDE_VEGETATION ON\nINCLUDE_VEGETATION OFF\n", false},
               {"VEGETATION_HEIGHT 0.5\nVEGETATION_DIAMETER 0.01\nVEGETATION_STEM_DENSITY v.h5 \"D/N\"\n", false}};
  for (const auto& c : cases) {
    read_structure_cards(c.text);
    EXPECT_EQ(vegetation.VEG_ON, c.on) << c.text;
  }
  EXPECT_FLOAT_EQ(vegetation.VEG_HEIGHT, 0.5f);
  EXPECT_FLOAT_EQ(vegetation.VEG_DIAMETER, 0.01f);
  EXPECT_EQ(vegetation.VEG_DENSITY_PATH, "D/N");
  EXPECT_EQ(vegetation.VEG_DENSITY_FILE, dir + "/v.h5");
}

}  // namespace
}  // namespace vrx
