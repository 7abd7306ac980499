// A bed column of three classes (0.1, 0.3 and 1.0 mm) and five layers under
// a current that carries the fine class away: over many steps the sorting
// bed change and the bed layers together keep every class's mass (what the
// column holds changes by the class's own bed change), the surface
// coarsens (the fine fraction falls and D50 grows), the bottom of the
// layer stack stays where it was, and every layer stays a distribution.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>

#include "flow/flow.h"
#include "grid/grid_data.h"
#include "sediment/bedproc_fixture.h"
#include "sediment/sed_bedproc.h"
#include "sediment/sed_data.h"
#include "sediment/sed_drivers.h"

namespace vrx::test {
namespace {

using uz = std::size_t;
using SortingColumn = BedProc;

TEST_F(SortingColumn, ErodingBedCoarsensAndKeepsEveryClass) {
  constexpr int ns = 3, N = 5;
  make_cells(1);
  state(ns, N);
  sed_params.MORPH_ACCEL_FACTOR = 40.0f;
  sed_params.BED_LAYERS_MIN_THICKNESS = 0.05f;
  sed_params.dbmax = 0.5f;
  flow_clock.HYDRO_TIMESTEP = 10.0f;
  SED_CELL_DATA& c = sed_cell;
  const float diam[ns] = {0.1e-3f, 0.3e-3f, 1.0e-3f};
  sed_class.diam.assign(ns, 0.0f);
  sed_class.bounds.assign(ns + 1, 0.0f);
  sed_class.logdiamlim.assign(ns + 1, 0.0f);
  for (int k = 1; k <= ns; ++k) sed_class.diam(uz(k)) = diam[k - 1];
  // Bounds halfway (in logarithm) between the classes, the ends reflected.
  for (int k = 2; k <= ns; ++k) sed_class.bounds(uz(k)) = std::sqrt(diam[k - 2] * diam[k - 1]);
  sed_class.bounds(1) = diam[0] * diam[0] / sed_class.bounds(2);
  sed_class.bounds(ns + 1) = diam[ns - 1] * diam[ns - 1] / sed_class.bounds(ns);
  for (int k = 1; k <= ns + 1; ++k) sed_class.logdiamlim(uz(k)) = std::log(sed_class.bounds(uz(k)));
  const float ws[ns] = {0.007f, 0.04f, 0.12f}, cap[ns] = {20.0f, 5.0f, 1.0f};
  for (int k = 1; k <= ns; ++k) sed_class.wsfall(uz(k)) = ws[k - 1];
  // A thick bottom layer (the stack moves up over it without repeating it).
  const float thick[N + 1] = {0, 0.02f, 0.2f, 0.2f, 0.2f, 2.0f};
  for (int l = 1; l <= N; ++l) {
    c.db(1, uz(l)) = c.db1(1, uz(l)) = thick[l];
    for (int k = 1; k <= ns; ++k) c.pbk[uz(l - 1)](1, uz(k)) = k == 1 ? 0.4f : 0.3f;
  }
  c.pbk1 = c.pbk[0];
  c.alphat(1) = 1.0f;
  grid.zb(1) = -3.0f;
  auto column = [&] {
    std::array<double, ns + 1> m{};
    for (int l = 1; l <= N; ++l)
      for (int k = 1; k <= ns; ++k) m[uz(k)] += double(c.db(1, uz(l))) * c.pbk[uz(l - 1)](1, uz(k));
    return m;
  };
  auto stack_bottom = [&] {
    double s = grid.zb(1);
    for (int l = 1; l <= N; ++l) s -= c.db(1, uz(l));
    return s;
  };
  const double bottom0 = stack_bottom();
  Array1<float> d50(1, 0.0f);
  SEDPERCENTILE(50, d50);
  const float d50_start = d50(1), fine_start = c.pbk[0](1, 1);
  std::array<double, ns + 1> deposited{};
  const auto m0 = column();
  for (int step = 0; step < 25; ++step) {
    // The concentrations the flow brings: every class below its capacity,
    // the fine one furthest.
    const float beta[ns] = {0.2f, 0.5f, 0.6f};
    for (int k = 1; k <= ns; ++k) {
      c.CtstarP(1, uz(k)) = cap[k - 1];
      c.Ctkstar(1, uz(k)) = cap[k - 1] * c.pbk1(1, uz(k));
      c.Ctk(1, uz(k)) = beta[k - 1] * c.Ctkstar(1, uz(k));
    }
    c.dzb(1) = 0.0f;
    for (int it = 0; it < 60; ++it) {
      sed_params.pbk_err = 0.0f;
      BEDCHANGESORT();
    }
    ASSERT_LT(sed_params.pbk_err, 1e-6f) << "step " << step;
    BEDGRAD();
    grid.zb(1) += c.dzb(1);
    for (int k = 1; k <= ns; ++k) deposited[uz(k)] += c.dzbk(1, uz(k));
    SED_LAYERS_UPDATE();
    for (int l = 1; l <= N; ++l) {
      float s = 0.0f;
      for (int k = 1; k <= ns; ++k) {
        ASSERT_GT(c.pbk[uz(l - 1)](1, uz(k)), 0.0f);
        s += c.pbk[uz(l - 1)](1, uz(k));
      }
      ASSERT_NEAR(s, 1.0f, 1e-5f) << "step " << step << " layer " << l;
      ASSERT_GT(c.db(1, uz(l)), 0.0f);
    }
  }
  // The bed fell through layer 2 and merged layers.
  EXPECT_LT(grid.zb(1), -3.25f);
  EXPECT_EQ(sed_bed_work.bottom_repeats, 0);
  EXPECT_NEAR(stack_bottom(), bottom0, 1e-5);
  const auto m = column();
  for (int k = 1; k <= ns; ++k)
    EXPECT_NEAR(m[uz(k)] - m0[uz(k)], deposited[uz(k)], 2e-5) << "class " << k;
  SEDPERCENTILE(50, d50);
  EXPECT_LT(c.pbk[0](1, 1), 0.8f * fine_start);
  EXPECT_GT(d50(1), 1.1f * d50_start);
  std::printf("column: bed %.4f m, fine %.4f -> %.4f, D50 %.4g -> %.4g m\n", grid.zb(1), fine_start,
              c.pbk[0](1, 1), d50_start, d50(1));
}

}  // namespace
}  // namespace vrx::test
