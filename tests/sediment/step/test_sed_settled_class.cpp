// A tidal channel whose western half is 3 m deep over a hard bottom at its
// bed and whose eastern half a flat rising to 0.8 m above the datum, its bed
// of three size classes (0.1, 0.2 and 0.4 mm) in two layers, under a tide of
// 0.6 m at its west column. Over the deep half the water has nothing to take
// from the bed, and what it held of the coarse class settles out: that
// class's loads fall to about 1e-35 kg/m3 everywhere, and its solves, whose
// products of such loads flush to zero, stopped the run ("Sediment
// concentration could not be solved"). The same where a class is absent from
// the bed, or from its surface layer, from the start, and where a class the
// bed lacks comes with a river for a while. Every such run goes on to its
// end with every class's sand kept.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "flow/channel_grids.h"
#include "readers/h5_fixture.h"
#include "support/case_files.h"
#include "support/test_support.h"

namespace vrx {
namespace sed_settled_class {

namespace ch = test::channel;
constexpr double kPi = 3.14159265358979;

// The channel: 3,000 x 200 m in cells of 50 m on a Cartesian grid, or the
// 1,200 x 80 m telescoping channel of the flow tests; 3 m deep over its
// west half, the bed rising from there to 0.8 m above the datum at the east
// end.
struct Channel {
  std::string card, west;
  std::vector<double> bed;  // by cell id from 1
};

Channel write_channel(const std::string& dir, bool telescoping) {
  Channel c;
  if (telescoping) {
    const double L = ch::kNx * ch::kDx;
    const ch::Grid g = ch::write_channel(dir, ch::Kind::Telescoping, [L](double x, double) {
      return x <= 0.5 * L ? 3.0 : 3.0 - 3.8 * (x - 0.5 * L) / (0.5 * L);
    });
    c.card = g.card;
    c.west = g.west;
    c.bed = g.bed;
    return c;
  }
  const int nx = 60, ny = 4;
  const double dx = 50.0;
  auto depth = [&](int ix, int) {
    const double x = dx * (ix + 0.5);
    return x <= 1500.0 ? 3.0 : 3.0 - 3.8 * (x - 1500.0) / 1500.0;
  };
  test::write_file(dir + "/chan.cart", test::cart_text(nx, ny, dx, depth));
  test::write_file(dir + "/chan.bid", test::bid_text({test::column_ids(nx, ny, 0)}));
  c.card = "GRID_FILE chan.cart\n";
  c.west = "CELLSTRING chan.bid 1";
  c.bed.assign(1, 0.0);
  for (int iy = 0; iy < ny; ++iy)
    for (int ix = 0; ix < nx; ++ix) c.bed.push_back(-depth(ix, iy));
  return c;
}

struct Case {
  const char* name;
  bool telescoping;
  double dt, hours;          // s, h
  const char* surface;       // fractions of the surface layer, 0.1 m
  const char* below;         // and of the layer below, 0.5 m
};

void PrintTo(const Case& k, std::ostream* os) { *os << k.name; }

// Runs the case; its output.
test::RunResult run(const Case& k) {
  const std::string dir = test::make_temp_dir("sed_settled");
  const Channel c = write_channel(dir, k.telescoping);
  // The hard bottom at the bed over the deep half; none on the flat.
  std::vector<float> hard;
  for (std::size_t i = 1; i < c.bed.size(); ++i) hard.push_back(c.bed[i] < -3.0 + 1.0e-6 ? 3.0f : -999.0f);
  {
    test::H5Fixture f(dir + "/hard.h5");
    f.dataset("Bed/Hard", 1, {0.0}, {hard}, {});
  }
  // The tide, every 10 minutes.
  std::ostringstream lv;
  const int n = static_cast<int>(k.hours * 6.0) + 2;
  lv << "XYS 1 " << n << " level\n";
  for (int j = 0; j < n; ++j) lv << j / 6.0 << " " << 0.6 * std::sin(2.0 * kPi * (j / 6.0) / 12.42) << "\n";
  test::write_file(dir + "/level.xys", lv.str());
  std::ostringstream s;
  s << c.card << "HYDRO_TIMESTEP " << k.dt << " sec\nDURATION_RUN " << k.hours
    << " hrs\nDURATION_RAMP 0 hrs\nMANNINGS_N_CONSTANT 0.025\n"
    << "CALC_SEDIMENT_TRANSPORT ON\nMULTIPLE_GRAIN_SIZES 3 0.1 0.2 0.4\n"
    << "BED_LAYER_BEGIN\n  LAYER_ID 1\n  THICKNESS_CONSTANT 0.1\n  SIZE_CLASS_FRACTIONS 3 " << k.surface
    << "\nBED_LAYER_END\nBED_LAYER_BEGIN\n  LAYER_ID 2\n  THICKNESS_CONSTANT 0.5\n  SIZE_CLASS_FRACTIONS 3 " << k.below
    << "\nBED_LAYER_END\nHARDBOTTOM_DATASET hard.h5 \"Bed/Hard\"\nMORPH_ACCEL_FACTOR 1\nGLOBAL_SEDIMENT_BALANCE ON\n"
    << "BOUNDARY_BEGIN\n  " << c.west << "\n  WSE_BEGIN\n    WSE_CURVE level.xys\n  WSE_END\nBOUNDARY_END\n"
    << "END_PARAMETERS\n";
  test::write_file(dir + "/chan.vxcards", s.str());
  return test::run_case(dir, "chan", 1);
}

// The run goes on to its end, and its sand is kept: the Net balance of every
// report (the sand made or lost, m3) against the sand the bed gave and took
// over the run, and each class's cumulative balance against what its own bed
// gave and took.
void expect_to_its_end_with_its_sand_kept(const test::RunResult& r, const char* name, std::size_t steps) {
  SCOPED_TRACE(name);
  ASSERT_EQ(r.exit_code, 0) << test::tail(r.out);
  EXPECT_EQ(r.out.find("could not be solved"), std::string::npos);
  std::size_t reports = 0;
  double made = 0.0;
  std::string cumulative;
  std::vector<std::string> classes(3);
  for (const std::string& l : test::lines_of(r.out)) {
    if (l.rfind(" Net           ", 0) == 0) {
      ++reports;
      made = std::max(made, std::fabs(test::balance_field(l, 4)));
    }
    if (l.rfind(" Cumulative    ", 0) == 0) cumulative = l;
    for (int q = 0; q < 3; ++q)
      if (l.rfind(" Cummulative_0" + std::to_string(q + 1), 0) == 0) classes[q] = l;
  }
  EXPECT_EQ(reports, steps);
  ASSERT_FALSE(cumulative.empty());
  const double gross = test::balance_field(cumulative, 3) - test::balance_field(cumulative, 2);
  EXPECT_GT(gross, 1.0e-4) << "m3 through the bed";
  EXPECT_LE(made, 1.0e-4 * gross) << "m3 made of " << gross << " m3 through the bed";
  for (int q = 0; q < 3; ++q) {
    ASSERT_FALSE(classes[q].empty());
    const double g = test::balance_field(classes[q], 3) - test::balance_field(classes[q], 2);
    EXPECT_LE(std::fabs(test::balance_field(classes[q], 4)), 1.0e-4 * g + 1.0e-20) << classes[q];
  }
  std::printf("settled class, %s: %zu steps, %.3g m3 through the bed, at most %.3g m3 made\n", name, reports, gross,
              made);
}

void expect_runs_to_its_end_with_its_sand_kept(const Case& k) {
  expect_to_its_end_with_its_sand_kept(run(k), k.name, static_cast<std::size_t>(std::lround(k.hours * 3600.0 / k.dt)));
}

// The coarse class settles out over the deep half as the tide falls: the
// runs stopped at 8.8 h (dt 30 s), 10.1 h (dt 60 s) and on the telescoping
// channel at 17.1 h.
class SedimentSettledClass : public ::testing::TestWithParam<Case> {};

TEST_P(SedimentSettledClass, RunGoesOnWithItsSandKept) { expect_runs_to_its_end_with_its_sand_kept(GetParam()); }

INSTANTIATE_TEST_SUITE_P(
    TidalFlat, SedimentSettledClass,
    ::testing::Values(Case{"Cartesian_dt30", false, 30.0, 9.0, "0.3 0.4 0.3", "0.5 0.3 0.2"},
                      Case{"Cartesian_dt60", false, 60.0, 10.5, "0.3 0.4 0.3", "0.5 0.3 0.2"},
                      Case{"Telescoping_dt60", true, 60.0, 17.25, "0.3 0.4 0.3", "0.5 0.3 0.2"}),
    [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

// A class absent from the whole bed, or from its surface layer only, from
// the start: its loads are nothing from the first steps (the runs stopped
// at 40 minutes).
TEST(SedimentSettledClass, ClassAbsentFromTheBedIsCarriedAsZero) {
  const Case cases[] = {
      {"absent_from_the_bed", false, 60.0, 1.0, "0.5 0.5 0", "0.6 0.4 0"},
      {"absent_from_the_surface", false, 60.0, 1.0, "0.5 0.5 0", "0.5 0.3 0.2"},
  };
  for (const Case& k : cases) expect_runs_to_its_end_with_its_sand_kept(k);
}

// A river of 20 m3/s through the 3 m deep channel without the 0.4 mm
// class in its bed, whose inflow brings 1 kg/s of that class for its first
// half hour and none after: the class settles, and its loads then fall to
// nothing. The inflow's load of the class is the rate's, whatever the
// fraction of the class in the boundary cells' surface: taken as the load
// over the fraction the bed had when the step began (none) times the one it
// had gained by the solve, it grew without bound within the first step
// (a bed change of 7.5e13 m).
TEST(SedimentSettledClass, ClassOnlyInTheInflowIsCarriedAsZeroOnceItHasGone) {
  const int nx = 60, ny = 4;
  const double hours = 3.0;
  const std::string dir = test::make_temp_dir("sed_settled_inflow");
  test::write_file(dir + "/chan.cart", test::cart_text(nx, ny, 50.0, 3.0));
  {
    const hid_t f = test::h5_create_xmdf(dir + "/bnd.h5");
    const hid_t w = test::h5_group(f, "Cellstrings/West");
    test::h5_ints(w, "Cells", test::column_ids(nx, ny, 0));
    test::h5_floats(w, "Sed_Times", {0.0f, 0.5f, 0.6f, 100.0f});
    test::h5_floats(w, "Sediment_1", {0.0f, 0.0f, 0.0f, 0.0f});
    test::h5_floats(w, "Sediment_2", {0.0f, 0.0f, 0.0f, 0.0f});
    test::h5_floats(w, "Sediment_3", {1.0f, 1.0f, 0.0f, 0.0f});
    H5Gclose(w);
    const hid_t e = test::h5_group(f, "Cellstrings/East");
    test::h5_ints(e, "Cells", test::column_ids(nx, ny, nx - 1));
    H5Gclose(e);
    H5Fclose(f);
  }
  std::ostringstream s;
  s << "GRID_FILE chan.cart\nHYDRO_TIMESTEP 60 sec\nDURATION_RUN " << hours
    << " hrs\nDURATION_RAMP 0 hrs\nMANNINGS_N_CONSTANT 0.025\n"
    << "CALC_SEDIMENT_TRANSPORT ON\nMULTIPLE_GRAIN_SIZES 3 0.1 0.2 0.4\n"
    << "BED_LAYER_BEGIN\n  LAYER_ID 1\n  THICKNESS_CONSTANT 0.1\n  SIZE_CLASS_FRACTIONS 3 0.5 0.5 0\nBED_LAYER_END\n"
    << "MORPH_ACCEL_FACTOR 1\nGLOBAL_SEDIMENT_BALANCE ON\n"
    << "BOUNDARY_BEGIN\n  CELLSTRING bnd.h5 \"Cellstrings/West\"\n  FLUX_BEGIN\n    FLUX_VALUE 20.0 m^3/s/boundary\n"
    << "  FLUX_END\nBOUNDARY_END\nBOUNDARY_BEGIN\n  CELLSTRING bnd.h5 \"Cellstrings/East\"\n  WSE_BEGIN\n"
    << "    WSE_CONSTANT 0.0\n  WSE_END\nBOUNDARY_END\nEND_PARAMETERS\n";
  test::write_file(dir + "/chan.vxcards", s.str());
  const test::RunResult r = test::run_case(dir, "chan", 1);
  expect_to_its_end_with_its_sand_kept(r, "only_in_the_inflow", 180);
  // What came in is what the rate brought, m3 of solid sand: 1 kg/s at the
  // ends of the steps of the first half hour and of 5/6 to 0 kg/s in the
  // next six, 1,950 kg.
  std::string in;
  for (const std::string& l : test::lines_of(r.out))
    if (l.rfind(" Cummulative_03", 0) == 0) in = l;
  ASSERT_FALSE(in.empty());
  EXPECT_NEAR(-test::balance_field(in, 1), 1950.0 / 2650.0, 1.0e-3) << in;
}

}  // namespace sed_settled_class
}  // namespace vrx
