// The written total-load transport closes the bed budget (Exner's balance)
// in a run of the program: a channel of 0.2 mm sand with a Gaussian trench,
// sediment entering at capacity, the bed sped up tenfold. Every stretch of
// the channel, the cells at the inflow included, changes its bed volume by
// what the written transport carries through its ends; the trench moves at
// the celerity the written transport gives it.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "support/case_files.h"
#include "support/test_support.h"

namespace vrx {
namespace {

using uz = std::size_t;
const int kExnerNx = 60, kExnerNy = 3;
const double kExnerDx = 20.0;
const double kMorph = 10.0, kPorosity = 0.4, kRho = 2650.0;
const double kOut = 0.25 * 3600.0;  // seconds between outputs

// 1.2 km x 60 m, 2 m deep, 120 m^3/s from the west, level 0 at the east;
// the trench 0.1 m deep, sigma 100 m, at x = 600 m.
std::string run_budget_channel(const std::string& tag, bool trench) {
  const std::string dir = test::make_temp_dir(tag);
  test::write_file(dir + "/chan.cart", test::cart_text(kExnerNx, kExnerNy, kExnerDx, [trench](int ix, int) {
                     const double x = (ix + 0.5) * kExnerDx;
                     return 2.0 + (trench ? 0.1 * std::exp(-0.5 * std::pow((x - 600.0) / 100.0, 2)) : 0.0);
                   }));
  test::write_file(dir + "/chan.bid",
                   test::bid_text({test::column_ids(kExnerNx, kExnerNy, 0), test::column_ids(kExnerNx, kExnerNy, kExnerNx - 1)}));
  test::write_file(dir + "/chan.vxcards",
                   "GRID_FILE chan.cart\nHYDRO_TIMESTEP 30 sec\nDURATION_RUN 2 hrs\nDURATION_RAMP 0.25 hrs\n"
                   "MANNINGS_N_CONSTANT 0.02\nCALC_SEDIMENT_TRANSPORT ON\nCONSTANT_GRAIN_SIZE 0.2 mm\n"
                   "TRANSPORT_FORMULA VAN_RIJN\nSEDIMENT_POROSITY 0.4\nMORPH_ACCEL_FACTOR 10\n"
                   "SEDIMENT_INFLOW_BC CAPACITY\nTIME_LIST_1 1 0.5 2 0.25\nSED_OUT_TIMES_LIST 1\n"
                   "MORPH_OUT_TIMES_LIST 1\n"
                   "BOUNDARY_BEGIN\n  CELLSTRING chan.bid 1\n  FLUX_BEGIN\n    FLUX_VALUE 120.0 m^3/s/boundary\n"
                   "  FLUX_END\nBOUNDARY_END\nBOUNDARY_BEGIN\n  CELLSTRING chan.bid 2\n  WSE_BEGIN\n"
                   "    WSE_CONSTANT 0.0\n  WSE_END\nBOUNDARY_END\nEND_PARAMETERS\n");
  const test::RunResult r = test::run_case(dir, "chan", 1);
  EXPECT_EQ(r.exit_code, 0) << r.out;
  return dir;
}

// Section sums across the channel (m and kg/s) of column ix at output t.
struct Channel {
  test::Solution depth, q;
  double bed(uz t, int ix) const {  // bed area of the section, m^2 (negative depth times width)
    double s = 0.0;
    for (int iy = 0; iy < kExnerNy; ++iy) s -= depth.at(t, ix + 1 + kExnerNx * iy) * kExnerDx;
    return s;
  }
  double load(uz t, int ix) const {  // x transport through the section, kg/s
    double s = 0.0;
    for (int iy = 0; iy < kExnerNy; ++iy) s += q.at(t, ix + 1 + kExnerNx * iy, 0) * kExnerDx;
    return s;
  }
};

Channel read_channel(const std::string& dir) {
  Channel c{test::read_solution(dir + "/chan_sol.h5", "Simulation/Depth"),
            test::read_solution(dir + "/chan_sol.h5", "Simulation/Total_Sediment_Transport")};
  EXPECT_EQ(c.depth.times.size(), 7u);
  EXPECT_EQ(c.q.times.size(), 7u);
  EXPECT_EQ(c.q.ncomp, 2u);
  return c;
}

TEST(SedimentExnerBudget, WrittenTransportMovesTheBed) {
  const Channel ref = read_channel(run_budget_channel("sedexner_ref", false));
  const Channel tr = read_channel(run_budget_channel("sedexner_trench", true));
  ASSERT_EQ(tr.depth.times.size(), 7u);
  const uz nt = tr.depth.times.size();
  const double K = kMorph / ((1.0 - kPorosity) * kRho);

  // Stretches of columns a..b, the two at the inflow among them: the bed
  // volume gained from 1 h (the flow settled after its ramp) to the end against what the
  // written transport brings in at column a - 1 and takes out at column b
  // (the faces of the upwind scheme carry the load of the cell upstream),
  // both in time by the trapezoidal rule.
  for (const Channel* c : {&ref, &tr}) {
    for (const auto& [a, b] : std::vector<std::pair<int, int>>{{1, 2}, {3, 12}, {13, 40}, {1, kExnerNx - 2}}) {
      double gained = 0.0, carried = 0.0;
      for (int ix = a; ix <= b; ++ix) gained += (c->bed(nt - 1, ix) - c->bed(2, ix)) * kExnerDx;
      for (uz t = 2; t + 1 < nt; ++t)
        for (uz s : {t, t + 1}) carried += 0.5 * kOut * K * (c->load(s, a - 1) - c->load(s, b));
      EXPECT_NEAR(gained / carried, 1.0, 0.03)
          << (c == &ref ? "level bed" : "trench") << ", columns " << a << "-" << b << ": " << gained << " m^3 against "
          << carried;
    }
  }

  // The trench's deficit d = bed_ref - bed_trench moves at c with
  // (1 - n) rho_s c sum(d) = M (sum(q_ref - q_trench) - x_c dq_in): the
  // trench also lowers the level upstream, where the faster current carries
  // dq_in more than the level bed and the inflow at capacity takes it in.
  std::vector<double> xc(nt), cb(nt);
  for (uz t = 0; t < nt; ++t) {
    double S = 0.0, Sx = 0.0, Q = 0.0;
    for (int ix = 0; ix < kExnerNx; ++ix) {
      const double d = ref.bed(t, ix) - tr.bed(t, ix);
      S += d * kExnerDx;
      Sx += d * kExnerDx * (ix + 0.5) * kExnerDx;
      Q += (ref.load(t, ix) - tr.load(t, ix)) * kExnerDx;
    }
    xc[t] = Sx / S;
    const double dq_in = ref.load(t, 0) - tr.load(t, 0);
    cb[t] = K * (Q - xc[t] * dq_in) / S;
  }
  const double moved = (xc[nt - 1] - xc[0]) / (kOut * double(nt - 1));
  double balance = 0.0;
  for (uz t = 0; t + 1 < nt; ++t) balance += 0.5 * (cb[t] + cb[t + 1]) / double(nt - 1);
  EXPECT_GT(moved, 5.0e-3);
  EXPECT_NEAR(moved / balance, 1.0, 0.03) << "centroid " << moved << " m/s, balance " << balance << " m/s";
}

}  // namespace
}  // namespace vrx
