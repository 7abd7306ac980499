// One whole morphology run of the program: a plane beach under the inline
// wave model, a bed of two size classes, a submerged weir across the surf
// zone and a dredge operation taking sand from the offshore and placing it
// nearer the shore. It runs to its end; what the bed and the water hold of
// each class changes by what dredging moved; the bed erodes where the surf
// zone's transport diverges; the results are the same at 1 and 4 threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "base/text_format.h"
#include "support/case_files.h"
#include "support/test_support.h"
#include "xmdf/xmdf.h"

namespace vrx {
namespace {

using uz = std::size_t;
const int kMorphNx = 60, kMorphNy = 6, kNxw = 120;
const double kMorphDx = 10.0, kDy = 20.0;
double depth_at(double x) { return 10.0 - x / 50.0; }
int cell(int ix, int iy) { return ix + 1 + kMorphNx * iy; }
bool in_source(int ix, int iy) { return ix >= 4 && ix <= 7 && iy >= 2 && iy <= 3; }
bool in_place(int ix, int iy) { return ix >= 20 && ix <= 23 && iy >= 2 && iy <= 3; }

void write_area(const std::string& file) {
  hid_t f = -1;
  ASSERT_GE(xfaFileCreate(file, f, true), 0);
  auto put = [&](const std::string& path, bool (*in)(int, int), float inside, float outside) {
    std::vector<float> v;
    for (int iy = 0; iy < kMorphNy; ++iy)
      for (int ix = 0; ix < kMorphNx; ++ix) v.push_back(in(ix, iy) ? inside : outside);
    hid_t g = -1;
    ASSERT_GE(xfaScalarDsetCreate(f, path, "", "Hours", -1, g), 0);
    ASSERT_GE(xfaScalarStepWrite(g, 0.0, static_cast<int>(v.size()), v.data()), 0);
    xfaGroupClose(g);
  };
  put("Areas/Source", in_source, 10.0f, -999.0f);
  put("Areas/Place", in_place, 1.0f, 0.0f);
  xfaFileClose(f);
}

// The 1:50 beach from 10 m deep to 2 m above datum, 600 m across and
// 120 m alongshore, closed all round; a swell of 1 m at 8 s from the
// normal for the three wave runs (0, 1 and 2 h); a weir with its crest 3 m
// down across the beach at 305 m; sand dredged from 40-80 m offshore
// placed at 200-240 m.
std::string write_case(const std::string& tag) {
  const std::string dir = test::make_temp_dir(tag);
  std::string d = std::to_string(kNxw) + " " + std::to_string(kMorphNy) + " 5.0 20.0\n";
  for (int j = kMorphNy; j >= 1; --j) {
    for (int i = 1; i <= kNxw; ++i) d += " " + fmt_F(depth_at(5.0 * (i - 0.5)), 6, 2);
    d += "\n";
  }
  test::write_file(dir + "/beach.dep", d);
  const int nf = 8, nd = 35;
  std::string s = "8 35\n";
  for (int i = 0; i < nf; ++i) s += " " + fmt_F(0.095 + 0.01 * i, 6, 3);
  s += "\n";
  for (int rec = 1; rec <= 3; ++rec) {
    s += std::to_string(rec) + " 0.0 0.0 0.125 0.0\n";
    for (int i = 0; i < nf; ++i) {
      const double fr = 0.095 + 0.01 * i;
      for (int k = 1; k <= nd; ++k) {
        const double th = k * M_PI / (nd + 1) - M_PI / 2;
        s += " " + fmt_F(8.0 * std::exp(-std::pow((fr - 0.125) / 0.008, 2)) * std::pow(std::cos(th), 20), 8, 5);
      }
      s += "\n";
    }
  }
  test::write_file(dir + "/beach.eng", s);
  test::write_file(dir + "/beach.sim",
                   "VRX       0.0 0.0 0.0\nOPTS  beach.opt\nDEP   beach.dep\nSPECTR beach.eng\nWAVE  wavfld.dat\n");
  test::write_file(dir + "/beach.opt", "0 1 1 0 0 0 0 0 0 0 1.0 0.0 0.5 0.3 2 0 0 0 0 0 0 1 1 0 0\n");
  std::string cart = "GRID_TYPE REGULAR\nGRID_ANGLE 0.0 'deg'\nGRID_ORIGIN_X 0.0 m\nGRID_ORIGIN_Y 0.0 m\n"
                     "GRID_NUMBER_CELLS_X " + std::to_string(kMorphNx) + "\nGRID_NUMBER_CELLS_Y " + std::to_string(kMorphNy) +
                     "\nGRID_RESOLUTION_X 10.0 m\nGRID_RESOLUTION_Y 20.0 m\nGRID_DEPTHS_BEGIN\n";
  for (int j = 0; j < kMorphNy; ++j)
    for (int i = 0; i < kMorphNx; ++i) cart += fmt_F(depth_at(kMorphDx * (i + 0.5)), 8, 4) + "\n";
  test::write_file(dir + "/beach.cart", cart + "GRID_DEPTHS_END\n");
  write_area(dir + "/areas.h5");
  std::string weir = "WEIR_BEGIN\n  NUMBER_WEIRS 1\n  NUM_CELL_WEIRS " + std::to_string(kMorphNy) + "\n  CELLS";
  for (int iy = 0; iy < kMorphNy; ++iy) weir += " " + std::to_string(cell(30, iy));
  weir += "\n  DISTRIBUTION_COEFFICIENT";
  for (int iy = 0; iy < kMorphNy; ++iy) weir += " 1.0";
  weir += "\n  ORIENTATION 2\n  TYPE 1\n  FLOW_COEFFICIENT 0.5 0.5\n  CREST_ELEVATION -3.0\n  METH 1\nWEIR_END\n";
  test::write_file(
      dir + "/beach.vxcards",
      "GRID_FILE beach.cart\nHYDRO_TIMESTEP 60 sec\nDURATION_RUN 2.0 hrs\nDURATION_RAMP 0.5 hrs\n"
      "WAVE_SIM_FILE beach.sim\nSTEERING_INTERVAL 1.0 hrs\nMANNINGS_N_CONSTANT 0.025\n"
      "CALC_SEDIMENT_TRANSPORT ON\nTRANSPORT_FORMULA VAN_RIJN\nMORPH_ACCEL_FACTOR 5\n"
      "MULTIPLE_GRAIN_SIZES 2 0.15 0.4\nSEDIMENT_SIZE_CLASS_FRACTIONS 2 0.6 0.4\n"
      "BED_LAYERS_MAX_NUMBER 5\nBED_LAYERS_CONSTANT_THICKNESS 0.5\nGLOBAL_SEDIMENT_BALANCE ON\n"
      "TIME_LIST_1 1 0 2 0.5\nSED_OUT_TIMES_LIST 1\nMORPH_OUT_TIMES_LIST 1\nWAVE_OUT_TIMES_LIST 1\n"
      "THICKNESS_OUTPUT ON\nBED_FRAC_OUTPUT ON\n" +
          weir +
          "DREDGE_UPDATE_INTERVAL 10\nDREDGE_OPERATION_BEGIN\n  NAME \"Offshore cut\"\n  DREDGE_BEGIN\n"
          "    DEPTH_DATASET areas.h5 \"Areas/Source\"\n    START_METHOD SHALLOW\n    DREDGE_RATE 8640\n"
          "    TRIGGER_METHOD DEPTH\n    TRIGGER_DEPTH 9.9 m\n    DISTRIBUTION SEQUENTIAL\n  DREDGE_END\n"
          "  PLACEMENT_BEGIN\n    AREA areas.h5 \"Areas/Place\"\n    PLACEMENT_METHOD UNIFORM\n"
          "    DISTRIBUTION_PERCENTAGE 100\n  PLACEMENT_END\nDREDGE_OPERATION_END\nEND_PARAMETERS\n");
  return dir;
}

// The last value of the "% Error" column of a balance row ("Cummulative_01"
// and the like) in the run's report; NaN when it is missing.
double last_error(const std::string& out, const std::string& row) {
  double e = std::nan("");
  for (const std::string& l : test::lines_of(out))
    if (l.rfind(" " + row, 0) == 0) e = std::stod(l.substr(l.find_last_of(' ') + 1));
  return e;
}

TEST(SedimentMorphologyRun, BeachWithWavesStructureAndDredgingKeepsEveryClass) {
  const std::string dir = write_case("sedmorph1");
  const test::RunResult r = test::run_case(dir, "beach", 1);
  ASSERT_EQ(r.exit_code, 0) << r.out.substr(r.out.size() > 8000 ? r.out.size() - 8000 : 0);
  EXPECT_NE(r.out.find("END OF SIMULATION"), std::string::npos);

  // Every class, and all together, keeps its mass: what the bed gave and
  // took, what the water holds, within 1e-5 of what moved (the report's
  // error is in per cent). The bed against its start, dredged and placed
  // volumes included, likewise.
  for (const char* row : {"Cummulative_01", "Cummulative_02", "Cumulative    ", "Net           "}) {
    const double e = last_error(r.out, row);
    EXPECT_LE(std::fabs(e), 1.0e-3) << row;
  }
  // The dredge operation moved sand: the log's last update has dredged as
  // much as it placed, and more than a few cubic metres.
  const auto log = test::lines_of(test::read_file(dir + "/DredgeDetailsOpNum_1.csv"));
  ASSERT_GE(log.size(), 2u);
  std::vector<double> v;
  for (const std::string& f : [&] {
         std::vector<std::string> out;
         std::string cur;
         for (char ch : log.back()) {
           if (ch == ',') {
             out.push_back(cur);
             cur.clear();
           } else {
             cur += ch;
           }
         }
         out.push_back(cur);
         return out;
       }())
    v.push_back(std::stod(f));
  ASSERT_GE(v.size(), 7u);
  EXPECT_GT(v[4], 10.0);
  EXPECT_NEAR(v[5] + v[6], v[4], 1e-5 * v[4]);

  // Over the second hour (the waves of the wave run at 1 h, the load in
  // the water settled to them) the bed falls where the cross-shore
  // transport (its mean over the outputs, summed across the beach with its
  // circulation cells) grows shoreward and rises where it shrinks, in the
  // surf zone (shoreward of 2.5 m depth, staying wet).
  const test::Solution depth = test::read_solution(dir + "/beach_sol.h5", "Simulation/Depth");
  const test::Solution q = test::read_solution(dir + "/beach_sol.h5", "Simulation/Total_Sediment_Transport");
  ASSERT_EQ(depth.times.size(), 5u);
  ASSERT_EQ(q.times.size(), 5u);
  auto qx = [&](int ix, int iy) {  // trapezoidal mean over 1 to 2 h
    return 0.25 * q.at(2, cell(ix, iy), 0) + 0.5 * q.at(3, cell(ix, iy), 0) + 0.25 * q.at(4, cell(ix, iy), 0);
  };
  int agree = 0, tested = 0;
  for (int ix = 1; ix + 1 < kMorphNx; ++ix) {
    const double x = kMorphDx * (ix + 0.5);
    if (depth_at(x) > 2.5 || depth_at(x) < 0.3 || (ix >= 29 && ix <= 31)) continue;
    double dz = 0.0, dq = 0.0, qmag = 0.0;
    for (int iy = 0; iy < kMorphNy; ++iy) {
      dz += double(depth.at(2, cell(ix, iy))) - depth.at(4, cell(ix, iy));  // bed rise
      dq += 0.5 * (qx(ix + 1, iy) - qx(ix - 1, iy));
      qmag += std::fabs(qx(ix, iy));
    }
    if (std::fabs(dq) < 0.05 * qmag || std::fabs(dz) < 1.0e-5) continue;
    ++tested;
    agree += (dq > 0.0) == (dz < 0.0);
  }
  EXPECT_GE(tested, 5);
  EXPECT_GE(agree, tested * 8 / 10) << agree << " of " << tested;

  // Again on four threads: the same bed and transport.
  const std::string dir4 = write_case("sedmorph4");
  const test::RunResult r4 = test::run_case(dir4, "beach", 4);
  ASSERT_EQ(r4.exit_code, 0) << r4.out.substr(r4.out.size() > 8000 ? r4.out.size() - 8000 : 0);
  for (const char* name : {"Depth", "Total_Sediment_Transport", "Fraction_01 (1)", "Thickness (2)", "Wave_Height"}) {
    const test::Solution a = test::read_solution(dir + "/beach_sol.h5", std::string("Simulation/") + name);
    const test::Solution b = test::read_solution(dir4 + "/beach_sol.h5", std::string("Simulation/") + name);
    ASSERT_EQ(a.values.size(), b.values.size()) << name;
    ASSERT_FALSE(a.values.empty()) << name;
    double worst = 0.0, scale = 0.0;
    for (uz k = 0; k < a.values.size(); ++k) {
      worst = std::max(worst, std::fabs(double(a.values[k]) - b.values[k]));
      scale = std::max(scale, std::fabs(double(a.values[k])));
    }
    EXPECT_LE(worst, 1.0e-5 * scale) << name;
  }
}

}  // namespace
}  // namespace vrx
