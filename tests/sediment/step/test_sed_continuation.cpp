// Sediment runs of the program over time: a channel stopped with a
// hot-start file and continued from it repeats the uninterrupted run bit for
// bit (one grain size and a graded bed, both total-load corrections, one and
// several threads); a file without concentrations starts at equilibrium;
// the sediment statistics of a window; a graded bed sorting under an
// eroding current.
#include <gtest/gtest.h>
#include <hdf5.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "support/case_files.h"
#include "support/test_support.h"

namespace vrx {
namespace {

const int kContNx = 30, kContNy = 2;

const char* kOneClass = "CONSTANT_GRAIN_SIZE 0.2 mm\n";
const char* kGraded =
    "MULTIPLE_GRAIN_SIZES 3 0.1 0.3 1.0\nTRANSPORT_FORMULA VAN_RIJN\nTHICKNESS_OUTPUT ON\nBED_FRAC_OUTPUT ON\n"
    "BED_LAYER_BEGIN\n  LAYER_ID 1\n  THICKNESS_CONSTANT 0.3\n  SIZE_CLASS_FRACTIONS 3 0.3 0.4 0.3\n"
    "BED_LAYER_END\n";

// A 1.5 km channel, 2 m deep, with a hump 1.4 m deep over cells 12-19 where
// the current speeds up and erodes; 200 m^3/s come in at the west end, the
// level is held at the east end; sediment enters at capacity.
std::string channel_dir(const std::string& tag, const std::string& cards, bool hump = false,
                        const char* dt = "60") {
  const std::string dir = test::make_temp_dir(tag);
  test::write_file(dir + "/chan.cart", test::cart_text(kContNx, kContNy, 50.0, [hump](int ix, int) {
                     return hump && ix >= 12 && ix < 20 ? 1.4 : 2.0;
                   }));
  test::write_file(dir + "/chan.bid",
                   test::bid_text({test::column_ids(kContNx, kContNy, 0), test::column_ids(kContNx, kContNy, kContNx - 1)}));
  test::write_file(dir + "/chan.vxcards",
                   "VRX_VERSION 5.0\nGRID_FILE chan.cart\nHYDRO_TIMESTEP " + std::string(dt) + " sec\nDURATION_RAMP 0.1 hrs\n"
                   "MANNINGS_N_CONSTANT 0.025\nCALC_SEDIMENT_TRANSPORT ON\n" +
                       cards +
                       "BOUNDARY_BEGIN\n  CELLSTRING chan.bid 1\n  FLUX_BEGIN\n    FLUX_VALUE 200.0 m^3/s/boundary\n"
                       "  FLUX_END\nBOUNDARY_END\nBOUNDARY_BEGIN\n  CELLSTRING chan.bid 2\n  WSE_BEGIN\n"
                       "    WSE_CONSTANT 0.0\n  WSE_END\nBOUNDARY_END\nEND_PARAMETERS\n");
  return dir;
}

const char* kOutputs =
    "TIME_LIST_1 1 0 2 0.25\nWSE_OUT_TIMES_LIST 1\nVEL_OUT_TIMES_LIST 1\nSED_OUT_TIMES_LIST 1\n"
    "MORPH_OUT_TIMES_LIST 1\nSEDIMENT_STATISTICS 0 2 0.5 hrs\n";

// The datasets a continued run must repeat: file suffix and dataset name.
std::vector<std::pair<std::string, std::string>> compared(bool graded) {
  std::vector<std::pair<std::string, std::string>> v = {
      {"_wse", "Water_Elevation"}, {"_vel", "Current_Velocity"},
      {"_sed", "Concentration"},   {"_sed", "Capacity"},
      {"_sed", "Total_Sediment_Transport"}, {"_morph", "Depth"},
      {"_morph", "Morphology_Change"},
      {"_stat", "Sed_Transp_Max"}, {"_stat", "Sed_Transp_Max_Mag"},
      {"_stat", "Sed_Transp_Net"}, {"_stat", "Sed_Transp_Net_Mag"},
      {"_stat", "Sed_Transp_Gross_Mag"}, {"_stat", "Conc_Norm_Res_Avg"}};
  if (graded) {
    v.push_back({"_bedcomp", "D50"});
    for (int l = 1; l <= 5; ++l) {
      v.push_back({"_bedcomp", "Thickness (" + std::to_string(l) + ")"});
      for (int k = 1; k <= 3; ++k) v.push_back({"_bedcomp", "Fraction_0" + std::to_string(k) + " (" + std::to_string(l) + ")"});
    }
  }
  return v;
}

// Stopped at 1 h with a hot-start file and continued from it, the channel
// goes on as the run of 2 h: every output from 1 h on and the statistics of
// the window 0-2 h are equal bit for bit, for one grain size with the
// profile's correction factors and with a constant one, and for a graded
// bed, whatever the thread counts of the three runs (1 or 4).
TEST(SedimentContinuation, EqualsTheUninterruptedRunBitForBit) {
  struct Case {
    const char* what;
    std::string cards;
    bool graded;
  };
  const Case cases[] = {
      {"one class, profile correction", kOneClass, false},
      {"one class, constant correction", std::string(kOneClass) + "TOTAL_LOAD_CORR_FACTOR_CONSTANT 0.5\n", false},
      {"graded", kGraded, true},
  };
  for (const Case& k : cases) {
    // The run of 2 h on one thread; the first hour on four, its hot-start
    // file continued on one and on four threads.
    const std::string base = k.cards + kOutputs;
    const std::string whole = channel_dir("sedhs_whole", base + "DURATION_RUN 2 hrs\n", true, "120");
    const auto rw = test::run_case(whole, "chan", 1);
    ASSERT_EQ(rw.exit_code, 0) << k.what << "\n" << rw.out;
    const std::string part =
        channel_dir("sedhs_part", base + "DURATION_RUN 1 hrs\nHOT_START_TIME 1 hrs\n", true, "120");
    ASSERT_EQ(test::run_case(part, "chan", 4).exit_code, 0) << k.what;
    for (int threads : {1, 4}) {
      const std::string what = std::string(k.what) + ", " + std::to_string(threads) + " threads";
      const std::string cont = channel_dir(
          "sedhs_cont", base + "DURATION_RUN 2 hrs\nINITIAL_CONDITION_FILE Hot_Start.h5 Datasets/\n", true, "120");
      std::filesystem::copy_file(part + "/Hot_Start.h5", cont + "/Hot_Start.h5");
      const auto rc = test::run_case(cont, "chan", threads);
      ASSERT_EQ(rc.exit_code, 0) << what << "\n" << rc.out;
      for (const auto& [suffix, name] : compared(k.graded)) {
        const test::Solution w = test::read_solution(whole + "/chan" + suffix + ".h5", "Simulation/" + name);
        const test::Solution c = test::read_solution(cont + "/chan" + suffix + ".h5", "Simulation/" + name);
        ASSERT_FALSE(w.times.empty()) << what << ", " << name;
        ASSERT_FALSE(c.times.empty()) << what << ", " << name;
        ASSERT_LE(c.times.size(), w.times.size()) << what << ", " << name;
        const std::size_t skip = w.times.size() - c.times.size();
        EXPECT_EQ(c.times, std::vector<double>(w.times.begin() + static_cast<long>(skip), w.times.end()))
            << what << ", " << name;
        EXPECT_NEAR(c.times.back(), 2.0, 1e-9) << what << ", " << name;
        const std::vector<float> tail(w.values.begin() + static_cast<long>(skip * w.ncells * w.ncomp), w.values.end());
        EXPECT_EQ(c.values, tail) << what << ", " << name;
      }
      // The bed has moved by the time of the restart and after it.
      const test::Solution m = test::read_solution(cont + "/chan_morph.h5", "Simulation/Morphology_Change");
      float most = 0.0f;
      for (float v : m.values) most = std::max(most, std::fabs(v));
      EXPECT_GT(most, 1.0e-3f) << what;
    }
  }
}

// A hot-start file without the concentrations: the sediment starts at
// equilibrium with the flow read, so the first output of the continued run
// has "Concentration" equal to "Capacity" in every wet cell.
TEST(SedimentContinuation, FileWithoutConcentrationsStartsAtCapacity) {
  const std::string part =
      channel_dir("sedhs_noc_part", std::string(kOneClass) + "DURATION_RUN 1 hrs\nHOT_START_TIME 1 hrs\n", true);
  ASSERT_EQ(test::run_case(part, "chan", 1).exit_code, 0);
  const std::string cont =
      channel_dir("sedhs_noc_cont",
                  std::string(kOneClass) + "TIME_LIST_1 1 0 2 0.25\nSED_OUT_TIMES_LIST 1\nWSE_OUT_TIMES_LIST 1\n"
                                           "DURATION_RUN 1.25 hrs\nINITIAL_CONDITION_FILE Hot_Start.h5 Datasets/\n",
                  true);
  std::filesystem::copy_file(part + "/Hot_Start.h5", cont + "/Hot_Start.h5");
  const hid_t f = H5Fopen((cont + "/Hot_Start.h5").c_str(), H5F_ACC_RDWR, H5P_DEFAULT);
  ASSERT_GE(f, 0);
  ASSERT_GE(H5Ldelete(f, "Datasets/Concentration", H5P_DEFAULT), 0);
  H5Fclose(f);
  const auto r = test::run_case(cont, "chan", 1);
  ASSERT_EQ(r.exit_code, 0) << r.out;
  EXPECT_NE(r.out.find("Setting initial sediment concentrations to equilibrium concentration"), std::string::npos);
  const test::Solution c = test::read_solution(cont + "/chan_sed.h5", "Simulation/Concentration");
  const test::Solution k = test::read_solution(cont + "/chan_sed.h5", "Simulation/Capacity");
  const test::Solution e = test::read_solution(cont + "/chan_wse.h5", "Simulation/Water_Elevation");
  ASSERT_FALSE(c.times.empty());
  ASSERT_EQ(c.times, k.times);
  EXPECT_NEAR(c.times[0], 1.0, 1e-9);
  int wet = 0;
  for (int i = 1; i <= kContNx * kContNy; ++i) {
    if (e.at(0, i) == -999.0f) continue;
    ++wet;
    EXPECT_GT(k.at(0, i), 0.0f) << i;
    EXPECT_EQ(c.at(0, i), k.at(0, i)) << i;
  }
  EXPECT_EQ(wet, kContNx * kContNy);
}

// The sediment statistics of a window of 0.5 h updated every minute: the
// largest signed components, the means of the transport and of its
// magnitude over the updates, and the mean concentration residual, checked
// against the transport written every step. "Ones" is 1.
TEST(SedimentContinuation, StatisticsOfTheWindow) {
  const std::string dir = channel_dir("sedstat", std::string(kOneClass) +
                                                     "DURATION_RUN 0.5 hrs\nSEDIMENT_STATISTICS 0 0.5 0.5 hrs\n"
                                                     "TIME_LIST_1 1 0 0.6 0.0166666667\nSED_OUT_TIMES_LIST 1\n",
                                      true);
  const auto r = test::run_case(dir, "chan", 1);
  ASSERT_EQ(r.exit_code, 0) << r.out;
  EXPECT_NE(r.out.find("Writing Sediment Statistics at:    0.50 hrs"), std::string::npos);
  const test::Solution q = test::read_solution(dir + "/chan_sed.h5", "Simulation/Total_Sediment_Transport");
  ASSERT_EQ(q.times.size(), 31u);
  ASSERT_EQ(q.ncomp, 2u);
  auto stat = [&](const char* name) { return test::read_solution(dir + "/chan_stat.h5", std::string("Simulation/") + name); };
  const test::Solution mx = stat("Sed_Transp_Max"), mm = stat("Sed_Transp_Max_Mag"), net = stat("Sed_Transp_Net");
  const test::Solution nm = stat("Sed_Transp_Net_Mag"), gross = stat("Sed_Transp_Gross_Mag"), ones = stat("Ones");
  const test::Solution res = stat("Conc_Norm_Res_Avg");
  ASSERT_EQ(net.times, (std::vector<double>{0.0, 0.5}));
  for (int i = 1; i <= kContNx * kContNy; ++i) {
    double sx = 0.0, sy = 0.0, sg = 0.0;
    float bx = 0.0f, by = 0.0f;
    for (std::size_t t = 1; t < q.times.size(); ++t) {
      const float x = q.at(t, i, 0), y = q.at(t, i, 1);
      sx += x, sy += y, sg += std::sqrt(double(x) * x + double(y) * y);
      if (std::fabs(x) > std::fabs(bx)) bx = x;
      if (std::fabs(y) > std::fabs(by)) by = y;
    }
    const double updates = double(q.times.size() - 1);
    sx /= updates, sy /= updates, sg /= updates;
    EXPECT_EQ(mx.at(1, i, 0), bx) << i;
    EXPECT_EQ(mx.at(1, i, 1), by) << i;
    EXPECT_NEAR(mm.at(1, i), std::hypot(bx, by), 1e-6 * std::hypot(bx, by)) << i;
    EXPECT_NEAR(net.at(1, i, 0), sx, 1e-5 * std::fabs(sx) + 1e-6) << i;
    EXPECT_NEAR(net.at(1, i, 1), sy, 1e-5 * std::fabs(sx) + 1e-6) << i;
    EXPECT_NEAR(nm.at(1, i), std::hypot(sx, sy), 1e-5 * std::hypot(sx, sy)) << i;
    EXPECT_NEAR(gross.at(1, i), sg, 1e-5 * sg) << i;
    EXPECT_GT(gross.at(1, i), 0.01f) << i;
    EXPECT_LE(gross.at(1, i), mm.at(1, i) * (1.0f + 1e-6f)) << i;
    EXPECT_LT(std::fabs(res.at(1, i)), 1.0e-3f) << i;
    EXPECT_EQ(ones.at(1, i), 1.0f) << i;
    // The write at the window's start holds that one update.
    EXPECT_EQ(net.at(0, i, 0), q.at(0, i, 0)) << i;
  }
}

// A graded bed of 0.1, 0.3 and 1.0 mm in five layers under a current that
// speeds up over a hump, sediment entering at capacity: where the bed
// erodes the fine fraction of the mixing layer falls and D50 grows; the
// bottom of the layer stack (bed minus the layers' thicknesses) stays where
// it was in every cell (no cell here has its bottom layer repeated); the
// fractions of every layer sum to 1.
TEST(SedimentContinuation, GradedChannelCoarsensWhereItErodes) {
  const std::string dir = channel_dir("sedgradedrun", std::string(kGraded) +
                                                          "DURATION_RUN 1 hrs\nTIME_LIST_1 1 0 1 1.0\n"
                                                          "SED_OUT_TIMES_LIST 1\nMORPH_OUT_TIMES_LIST 1\n",
                                      true);
  const auto r = test::run_case(dir, "chan", 1);
  ASSERT_EQ(r.exit_code, 0) << r.out;
  auto bed = [&](const std::string& name) { return test::read_solution(dir + "/chan_bedcomp.h5", "Simulation/" + name); };
  const test::Solution depth = test::read_solution(dir + "/chan_morph.h5", "Simulation/Depth");
  const test::Solution change = test::read_solution(dir + "/chan_morph.h5", "Simulation/Morphology_Change");
  const test::Solution fine = bed("Fraction_01 (1)"), d50 = bed("D50");
  ASSERT_EQ(depth.times.size(), 2u);
  ASSERT_EQ(fine.times, depth.times);
  std::vector<test::Solution> thick, frac;
  for (int l = 1; l <= 5; ++l) {
    thick.push_back(bed("Thickness (" + std::to_string(l) + ")"));
    ASSERT_EQ(thick.back().times.size(), 2u) << l;
    for (int k = 1; k <= 3; ++k) frac.push_back(bed("Fraction_0" + std::to_string(k) + " (" + std::to_string(l) + ")"));
  }
  int eroding = 0, repeated = 0;
  for (int i = 1; i <= kContNx * kContNy; ++i) {
    // Clearly eroded: over the hump, where the current is fastest.
    if (change.at(1, i) < -2.0e-3f) {
      ++eroding;
      EXPECT_LT(fine.at(1, i), fine.at(0, i)) << i;
      EXPECT_GT(d50.at(1, i), d50.at(0, i)) << i;
    }
    double bottom[2];
    for (int t = 0; t < 2; ++t) {
      double s = 0.0;
      for (const auto& th : thick) s += th.at(static_cast<std::size_t>(t), i);
      bottom[t] = -double(depth.at(static_cast<std::size_t>(t), i)) - s;
    }
    repeated += std::fabs(bottom[1] - bottom[0]) > 1.0e-5;
    for (int l = 0; l < 5; ++l)
      for (int t = 0; t < 2; ++t) {
        double s = 0.0;
        for (int k = 0; k < 3; ++k) s += frac[static_cast<std::size_t>(3 * l + k)].at(static_cast<std::size_t>(t), i);
        EXPECT_NEAR(s, 1.0, 1.0e-5) << "cell " << i << ", layer " << l + 1;
      }
  }
  EXPECT_GE(eroding, 10);
  EXPECT_EQ(repeated, 0);
}

}  // namespace
}  // namespace vrx
