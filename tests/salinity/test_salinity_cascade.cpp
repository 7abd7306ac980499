// A fresh river falling down a staircase of dry beds into a salty pool: the
// channel of the flow tests, closed, its bed falling in six steps of 200 m
// from 2.0 m to -1.0 m above datum, at rest at level 0 so that only the
// lowest step holds water (1 m at 35 ppt), fed by 1 m^3/s of fresh water at
// the west. Nothing salty enters or leaves, so the salt in the channel stays
// what the pool held. The water a dry cell holds (its level above its bed,
// thin water left where a front passed or the pool's edge fell dry) is water
// of the channel and keeps its salt; a dry cell with no water holds none,
// whatever salinity it was given. The salt is measured as the flow measures
// its water, over every cell: area x (level - bed) x salinity.
#include <gtest/gtest.h>

#include <hdf5.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "flow/channel_grids.h"
#include "salinity/sal_test_util.h"
#include "support/case_files.h"
#include "support/test_support.h"

namespace vrx::test {
namespace {

using channel::Kind;

constexpr double kRiver = 1.0, kPool = 35.0, kGravity = 9.81;
// The lengths of the runs, hours: the river's front runs down the last step
// into the pool in the second hour, and the pool's edge goes on flipping
// between wet and dry after.
constexpr int kHoursOut[] = {1, 2, 4};

// Six steps of 200 m: five dry ones falling from 2.0 m above datum at the
// west by 0.4 m each, and the pool's bed 1.0 m below datum.
double cascade_bed(double x) {
  const int step = std::min(5, static_cast<int>(x / 200.0));
  return step < 5 ? 2.0 - 0.4 * step : -1.0;
}

// The cells of string `which` (1 or 2) of a boundary file the channel wrote.
std::vector<int> bid_string(const std::string& file, int which) {
  std::ifstream in(file);
  int strings = 0;
  in >> strings;
  std::vector<int> ids;
  for (int s = 1; s <= strings; ++s) {
    int n = 0;
    in >> n;
    std::vector<int> v(static_cast<std::size_t>(std::max(n, 0)));
    for (int& c : v) in >> c;
    if (s == which) ids = v;
  }
  return ids;
}

// A float dataset of a hot-start file, empty when it cannot be read.
std::vector<float> read_floats(const std::string& file, const char* path) {
  std::vector<float> v;
  const hid_t f = H5Fopen(file.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT);
  if (f < 0) return v;
  const hid_t d = H5Dopen2(f, path, H5P_DEFAULT);
  if (d >= 0) {
    const hid_t sp = H5Dget_space(d);
    const hssize_t n = H5Sget_simple_extent_npoints(sp);
    H5Sclose(sp);
    v.assign(static_cast<std::size_t>(std::max<hssize_t>(n, 0)), 0.0f);
    if (H5Dread(d, H5T_NATIVE_FLOAT, H5S_ALL, H5S_ALL, H5P_DEFAULT, v.data()) < 0) v.clear();
    H5Dclose(d);
  }
  H5Fclose(f);
  return v;
}

struct Held {
  double water = 0.0, salt = 0.0;
  double pool_water = 0.0, pool_salt = 0.0;  // over the lowest step
};

// The water above the beds and its salt, over every cell, wet or dry.
Held held(const channel::Grid& g, const std::vector<float>& p, const std::vector<float>& sal) {
  Held h;
  for (std::size_t i = 1; i < g.area.size(); ++i) {
    const double d = std::max(0.0, p[i - 1] / kGravity - g.bed[i]);
    h.water += g.area[i] * d;
    h.salt += g.area[i] * d * sal[i - 1];
    if (g.bed[i] < 0.0) {
      h.pool_water += g.area[i] * d;
      h.pool_salt += g.area[i] * d * sal[i - 1];
    }
  }
  return h;
}

struct Row {
  Kind kind;
  int dt;
  double dry_ppt;  // the salinity given on the dry cells
  // The longer runs continue from the state the first hour's run wrote.
  bool continued = false;
};

std::string row_name(const Row& r) {
  return std::string(channel::kind_name(r.kind)) + "_dt" + std::to_string(r.dt) + "_dry" +
         std::to_string(static_cast<int>(r.dry_ppt)) + (r.continued ? "_continued" : "");
}

class SalinityCascade : public ::testing::TestWithParam<Row> {};

// A run of each length, each writing its state at its end: the salt and
// water of each time come from the state itself, the dry cells' levels
// included. A run continued from the state of the first hour starts with
// the pool cut off from the river; as dry cells, the pool's keep their water
// and its salt.
TEST_P(SalinityCascade, FreshRiverFallingIntoASaltyPoolMakesNoSalt) {
  const Row row = GetParam();
  const std::string name = row_name(row);
  const std::string dir = make_temp_dir("sal_cascade");
  const channel::Grid g = channel::write_channel(dir, row.kind, [](double x, double) { return -cascade_bed(x); });
  const std::size_t n = g.area.size() - 1;
  write_boundary_h5(dir + "/river.h5", {{"Cellstrings/River", bid_string(dir + "/chan.bid", 1), {0.0f, 24.0f},
                                         {0.0f, 0.0f}}});
  std::vector<float> s0(n);
  for (std::size_t i = 1; i <= n; ++i) s0[i - 1] = static_cast<float>(g.bed[i] < 0.0 ? kPool : row.dry_ppt);
  write_scalar_dataset(dir + "/ic.h5", "Datasets/Salinity", s0);

  // The pool at rest: 1 m of water at 35 ppt on the lowest step.
  double water0 = 0.0;
  for (std::size_t i = 1; i <= n; ++i) water0 += g.area[i] * std::max(0.0, -g.bed[i]);
  const double salt0 = water0 * kPool;
  ASSERT_GT(salt0, 0.0);

  double worst_salt = 0.0, worst_water = 0.0, pool_ppt = kPool;
  for (const int hour : kHoursOut) {
    std::ostringstream c;
    c << g.card << "HYDRO_TIMESTEP " << row.dt << " sec\nDURATION_RUN " << hour
      << " hrs\nDURATION_RAMP 0 hrs\nMANNINGS_N_CONSTANT 0.025\nADVECTION_SCHEME EXPONENTIAL\n"
      << "CALC_SALINITY ON\nSALINITY_IC_DATASET ic.h5 \"Datasets/Salinity\"\n"
      << "HOT_START_TIME " << hour << " hrs\nHOT_START_OUTPUT_FILE hs" << hour << ".h5\n";
    if (row.continued && hour > 1) c << "INITIAL_STARTUP_FILE hs1.h5\n";
    c << "BOUNDARY_BEGIN\n  CELLSTRING river.h5 \"Cellstrings/River\"\n  FLUX_BEGIN\n    FLUX_VALUE " << kRiver
      << " m^3/s/boundary\n  FLUX_END\nBOUNDARY_END\nEND_PARAMETERS\n";
    const std::string run = name + "_" + std::to_string(hour);
    write_file(dir + "/" + run + ".vxcards", c.str());
    const auto r = run_case(dir, run, 1);
    ASSERT_EQ(r.exit_code, 0) << run << "\n" << r.out.substr(r.out.size() > 3000 ? r.out.size() - 3000 : 0);
    const std::string hs = dir + "/hs" + std::to_string(hour) + ".h5";
    const std::vector<float> p = read_floats(hs, "Restart/Flow/p");
    const std::vector<float> sal = read_floats(hs, "Restart/Salinity/sal");
    ASSERT_GE(p.size(), n) << run;
    ASSERT_GE(sal.size(), n) << run;
    const Held h = held(g, p, sal);
    const double brought = kRiver * hour * 3600.0;
    const double dsalt = std::fabs(h.salt / salt0 - 1.0);
    const double dwater = std::fabs(h.water - water0 - brought) / (water0 + brought);
    std::printf("%s, %2d h: salt %+.2e, water %+.2e\n", name.c_str(), hour, h.salt / salt0 - 1.0,
                (h.water - water0 - brought) / (water0 + brought));
    pool_ppt = h.pool_salt / h.pool_water;
    worst_salt = std::max(worst_salt, dsalt);
    worst_water = std::max(worst_water, dwater);
    EXPECT_LE(dsalt, 1.0e-5) << run;
  }
  std::printf("%s: largest salt drift %.2e, water %.2e; pool at the end %.2f ppt\n", name.c_str(), worst_salt,
              worst_water, pool_ppt);
  // The river's water has run into the pool and freshened it.
  EXPECT_LT(pool_ppt, kPool - 0.5) << name;
}

std::string param_name(const ::testing::TestParamInfo<Row>& info) { return row_name(info.param); }

INSTANTIATE_TEST_SUITE_P(Grids, SalinityCascade,
                         ::testing::Values(Row{Kind::Cartesian, 60, 0.0}, Row{Kind::Cartesian, 60, kPool},
                                           Row{Kind::Cartesian, 300, 0.0}, Row{Kind::Cartesian, 300, kPool},
                                           Row{Kind::Cartesian, 1800, 0.0}, Row{Kind::Cartesian, 1800, kPool},
                                           Row{Kind::Telescoping, 60, 0.0}, Row{Kind::Telescoping, 60, kPool},
                                           Row{Kind::Telescoping, 300, 0.0}, Row{Kind::Telescoping, 300, kPool},
                                           Row{Kind::Telescoping, 1800, 0.0}, Row{Kind::Telescoping, 1800, kPool},
                                           Row{Kind::Cartesian, 300, 0.0, true}),
                         param_name);

}  // namespace
}  // namespace vrx::test
