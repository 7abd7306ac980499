// A graded bed built by module-level cards (no bed-layer block) in a whole
// run of the program: the class fractions and layer thicknesses written at
// the start are those the cards give, each card of the family changing the
// bed that runs; and the module's Corey shape factor reaching the classes
// that do not set their own.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "support/case_files.h"
#include "support/test_support.h"
#include "xmdf/xmdf.h"

namespace vrx {
namespace {

using uz = std::size_t;
const int kGradedNx = 8, kGradedNy = 2, kCells = kGradedNx * kGradedNy;

// Three classes, five layers of 0.4 m, a constant mixing layer of 5 cm.
const char* kBase =
    "MULTIPLE_GRAIN_SIZES          3  0.1 0.3 1.0\n"
    "SEDIMENT_SIZE_CLASS_FRACTIONS 3  0.34 0.33 0.33\n"
    "BED_LAYERS_MAX_NUMBER         5\n"
    "BED_LAYERS_CONSTANT_THICKNESS 0.4\n";

// Per-cell datasets of the case: a thickness growing along the channel,
// a median diameter from 0.15 to 0.6 mm, and class fractions that move from
// fine to coarse.
float thick_of(int i) { return 0.3f + 0.02f * float(i); }
float d50_of(int i) { return 0.15f * std::pow(4.0f, float(i - 1) / float(kCells - 1)); }
float frac_of(int i, int k) {
  const float a = float(i - 1) / float(kCells - 1);
  return k == 1 ? 0.6f - 0.4f * a : k == 2 ? 0.3f : 0.1f + 0.4f * a;
}

void write_datasets(const std::string& file) {
  hid_t f = -1;
  ASSERT_GE(xfaFileCreate(file, f, true), 0);
  auto put = [&](const std::string& path, auto value) {
    std::vector<float> v(static_cast<uz>(kCells));
    for (int i = 1; i <= kCells; ++i) v[uz(i - 1)] = value(i);
    hid_t g = -1;
    ASSERT_GE(xfaScalarDsetCreate(f, path, "", "Hours", -1, g), 0);
    ASSERT_GE(xfaScalarStepWrite(g, 0.0, kCells, v.data()), 0);
    xfaGroupClose(g);
  };
  put("Bed/Thickness", thick_of);
  put("Bed/D50", d50_of);
  for (int k = 1; k <= 3; ++k) put("Bed/Frac_0" + std::to_string(k), [k](int i) { return frac_of(i, k); });
  xfaFileClose(f);
}

struct Start {
  std::vector<std::vector<float>> thick;  // [layer][cell - 1]
  std::vector<std::vector<std::vector<float>>> frac;  // [layer][class][cell - 1]
};

// Runs the channel (still water, 0.1 h) with the base cards and `cards`
// after them; the bed of the first output.
test::RunResult run_bed(const std::string& tag, const std::string& cards, Start& s) {
  const std::string dir = test::make_temp_dir(tag);
  test::write_file(dir + "/chan.cart", test::cart_text(kGradedNx, kGradedNy, 50.0, 2.0));
  write_datasets(dir + "/bed.h5");
  test::write_file(dir + "/chan.vxcards",
                   "GRID_FILE chan.cart\nHYDRO_TIMESTEP 60 sec\nDURATION_RUN 0.1 hrs\nDURATION_RAMP 0 hrs\n"
                   "MANNINGS_N_CONSTANT 0.025\nCALC_SEDIMENT_TRANSPORT ON\nTRANSPORT_FORMULA VAN_RIJN\n"
                   "MIXING_LAYER_FORMULATION CONSTANT\nMIXING_LAYER_THICKNESS 0.05\n"
                   "THICKNESS_OUTPUT ON\nBED_FRAC_OUTPUT ON\nTIME_LIST_1 1 0 0.1 0.1\nMORPH_OUT_TIMES_LIST 1\n" +
                       std::string(kBase) + cards + "END_PARAMETERS\n");
  const test::RunResult r = test::run_case(dir, "chan", 1);
  if (r.exit_code != 0) return r;
  s = Start{};
  for (int l = 1; l <= 5; ++l) {
    const std::string lt = " (" + std::to_string(l) + ")";
    const test::Solution t = test::read_solution(dir + "/chan_sol.h5", "Simulation/Thickness" + lt);
    if (t.times.empty() || t.ncells != uz(kCells)) return {-1, "no thickness of layer " + std::to_string(l)};
    s.thick.emplace_back(t.values.begin(), t.values.begin() + kCells);
    s.frac.emplace_back();
    for (int k = 1; k <= 3; ++k) {
      const test::Solution f =
          test::read_solution(dir + "/chan_sol.h5", "Simulation/Fraction_0" + std::to_string(k) + lt);
      if (f.times.empty() || f.times[0] != 0.0) return {-1, "no fractions of layer " + std::to_string(l)};
      s.frac.back().emplace_back(f.values.begin(), f.values.begin() + kCells);
    }
  }
  return r;
}

// The mixing layer (5 cm) is split off input layer 1; the last output layer
// holds the two deepest input layers.
std::vector<float> split(const std::vector<float>& in) {
  return {0.05f, in[0] - 0.05f, in[1], in[2], in[3] + in[4]};
}

TEST(SedGradedCards, CardBuiltBedStartsAsItsCardsGiveIt) {
  using Thick = std::vector<float>;  // input layers 1-5, one value everywhere; empty: per cell
  using Frac = std::vector<std::vector<float>>;  // per input layer: the class fractions; empty: below
  const Frac base_frac(5, {0.34f, 0.33f, 0.33f});
  struct Case {
    const char* what;
    std::string cards;
    Thick thick;  // empty: the thickness dataset (every layer)
    Frac frac;    // empty: checked in the case below
    const char* error = nullptr;
  } cases[] = {
      {"the fraction and constant-thickness cards", "", {0.4f, 0.4f, 0.4f, 0.4f, 0.4f}, base_frac},
      {"another fraction list", "SEDIMENT_SIZE_CLASS_FRACTIONS 3 2 3 5\n", {0.4f, 0.4f, 0.4f, 0.4f, 0.4f},
       Frac(5, {0.2f, 0.3f, 0.5f})},
      {"a thickness list", "BED_LAYERS_THICKNESS 5 0.2 0.3 0.4 0.5 0.6\n", {0.2f, 0.3f, 0.4f, 0.5f, 0.6f},
       base_frac},
      {"a short thickness list", "BED_LAYER_THICKNESS_LIST 2 0.3 0.7\n", {0.3f, 0.7f, 0.7f, 0.7f, 0.7f},
       base_frac},
      {"a thickness dataset", "BED_LAYER_THICKNESS_DATASET bed.h5 Bed/Thickness\n", {}, base_frac},
      // The dataset's method switched back to the constant thickness.
      {"a thickness input keyword",
       "BED_LAYER_THICKNESS_DATASET bed.h5 Bed/Thickness\nBED_LAYER_THICKNESS_INPUT CONSTANT\n",
       {0.4f, 0.4f, 0.4f, 0.4f, 0.4f}, base_frac},
      // Two layers described: the block describes layer 3.
      {"a layer count before a block",
       "BED_LAYERS_NUMBER 2\nBED_LAYER_BEGIN\n  THICKNESS 0.9\n  FRACTIONS 3 1 1 8\nBED_LAYER_END\n",
       {0.4f, 0.4f, 0.9f, 0.4f, 0.4f},
       Frac{{0.34f, 0.33f, 0.33f}, {0.34f, 0.33f, 0.33f}, {0.1f, 0.1f, 0.8f}, {0.1f, 0.1f, 0.8f},
            {0.1f, 0.1f, 0.8f}}},
      {"a fraction dataset", "BED_FRACTIONAL_COMPOSITION_DATASET bed.h5 Bed/Frac\n",
       {0.4f, 0.4f, 0.4f, 0.4f, 0.4f}, {}},
      {"a median dataset and its spread", "D50_DATASET bed.h5 Bed/D50\nSEDIMENT_STANDARD_DEVIATION 1.6\n",
       {0.4f, 0.4f, 0.4f, 0.4f, 0.4f}, {}},
      // The spread's method replaced by the fraction list's again.
      {"a composition keyword",
       "D50_DATASET bed.h5 Bed/D50\nSEDIMENT_STANDARD_DEVIATION 1.6\nBED_COMPOSITION_INPUT SIZE_CLASS_FRACTIONS\n",
       {0.4f, 0.4f, 0.4f, 0.4f, 0.4f}, base_frac},
      // Without its layer count the block describes layer 1 a second time.
      {"the block without the layer count", "BED_LAYER_BEGIN\n  THICKNESS 0.9\nBED_LAYER_END\n", {}, {},
       "Bed layer 1 already specified"},
      {"a spread without a median", "SEDIMENT_STANDARD_DEVIATION 1.6\n", {}, {},
       "Could not determine bed layer composition mode for\n   Bed Layer: 1"},
      {"a thickness method without thicknesses", "BED_LAYER_THICKNESS_INPUT LAYER_THICKNESS\n", {}, {},
       "Thickness not given for bed layer"},
  };
  Start median;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Start s;
    const test::RunResult r = run_bed("sedgradedcards", c.cards, s);
    if (c.error) {
      EXPECT_NE(r.exit_code, 0);
      EXPECT_NE(r.out.find(c.error), std::string::npos) << r.out;
      continue;
    }
    ASSERT_EQ(r.exit_code, 0) << r.out;
    for (int i = 1; i <= kCells; ++i) {
      const Thick in = c.thick.empty() ? Thick(5, thick_of(i)) : c.thick;
      const Thick want = split(in);
      for (uz l = 0; l < 5; ++l) EXPECT_NEAR(s.thick[l][uz(i - 1)], want[l], 2e-6f) << "layer " << l + 1 << " cell " << i;
      for (uz l = 0; l < 5; ++l) {
        double sum = 0.0;
        for (uz k = 0; k < 3; ++k) sum += s.frac[l][k][uz(i - 1)];
        EXPECT_NEAR(sum, 1.0, 1e-5) << "layer " << l + 1 << " cell " << i;
      }
      if (c.frac.empty()) continue;
      // Output layers 1 and 2 are input layer 1; 3 and 4 are input layers 2
      // and 3; 5 is input layers 4 and 5 (equal here).
      const uz from[5] = {0, 0, 1, 2, 3};
      for (uz l = 0; l < 5; ++l)
        for (uz k = 0; k < 3; ++k)
          EXPECT_NEAR(s.frac[l][k][uz(i - 1)], c.frac[from[l]][k], 1e-6f)
              << "layer " << l + 1 << " class " << k + 1 << " cell " << i;
    }
    const std::string what = c.what;
    if (what == "a fraction dataset") {
      for (int i = 1; i <= kCells; ++i)
        for (uz l = 0; l < 5; ++l)
          for (int k = 1; k <= 3; ++k)
            EXPECT_NEAR(s.frac[l][uz(k - 1)][uz(i - 1)], frac_of(i, k), 1e-6f) << "layer " << l + 1 << " cell " << i;
    } else if (what == "a median dataset and its spread") {
      median = s;
      // Log-normal about each cell's median: the coarse class grows and the
      // fine one shrinks along the channel, the same in every layer.
      for (int i = 2; i <= kCells; ++i) {
        EXPECT_GT(s.frac[0][2][uz(i - 1)], s.frac[0][2][uz(i - 2)]) << i;
        EXPECT_LT(s.frac[0][0][uz(i - 1)], s.frac[0][0][uz(i - 2)]) << i;
      }
      for (uz l = 1; l < 5; ++l)
        for (uz k = 0; k < 3; ++k) EXPECT_NEAR(s.frac[l][k][3], s.frac[0][k][3], 1e-6f) << l;
    }
  }
  // A narrower spread about the same medians puts more of the bed into the
  // class holding the median (0.3 mm holds the medians of cells 6 to 13).
  Start narrow;
  const test::RunResult r =
      run_bed("sedgradedcards", "D50_DATASET bed.h5 Bed/D50\nSEDIMENT_STANDARD_DEVIATION 1.2\n", narrow);
  ASSERT_EQ(r.exit_code, 0) << r.out;
  ASSERT_FALSE(median.frac.empty());
  for (int i = 6; i <= 13; ++i) EXPECT_GT(narrow.frac[0][1][uz(i - 1)], median.frac[0][1][uz(i - 1)] + 0.05f) << i;
}

// The module's Corey shape factor: the classes that do not give their own
// take it (the summary shows it and Wu's fall velocity follows it), a class
// that gives its own keeps it.
TEST(SedGradedCards, CoreyShapeFactorReachesTheClassesWithoutTheirOwn) {
  auto run = [](const std::string& cards) {
    const std::string dir = test::make_temp_dir("sedcorey");
    test::write_file(dir + "/chan.cart", test::cart_text(4, 1, 50.0, 2.0));
    test::write_file(dir + "/chan.vxcards",
                     "GRID_FILE chan.cart\nHYDRO_TIMESTEP 60 sec\nDURATION_RUN 0.02 hrs\nDURATION_RAMP 0 hrs\n"
                     "MANNINGS_N_CONSTANT 0.025\nCALC_SEDIMENT_TRANSPORT ON\n" +
                         cards + "END_PARAMETERS\n");
    return test::run_case(dir, "chan", 1);
  };
  auto value_after = [](const std::string& out, const std::string& label) {
    const std::size_t at = out.find(label);
    return at == std::string::npos ? -1.0f : std::stof(out.substr(at + label.size()));
  };
  const char* one = "CONSTANT_GRAIN_SIZE 0.2 mm\nSEDIMENT_FALL_VELOCITY_FORMULA WU\n";
  const test::RunResult plain = run(one);
  const test::RunResult flat = run(std::string(one) + "SEDIMENT_COREY_SHAPE_FACTOR 0.3\n");
  ASSERT_EQ(plain.exit_code, 0) << plain.out;
  ASSERT_EQ(flat.exit_code, 0) << flat.out;
  EXPECT_FLOAT_EQ(value_after(plain.out, "Corey Shape Factor:"), 0.7f);
  EXPECT_FLOAT_EQ(value_after(flat.out, "Corey Shape Factor:"), 0.3f);
  // Flatter grains settle more slowly.
  const float w7 = value_after(plain.out, "Fall Velocity:"), w3 = value_after(flat.out, "Fall Velocity:");
  EXPECT_GT(w7, 0.0f);
  EXPECT_LT(w3, 0.95f * w7);
  // A class of its own shape keeps it beside a class that takes the module's.
  const test::RunResult two = run(
      "SEDIMENT_COREY_SHAPE_FACTOR 0.3\nSEDIMENT_SIZE_CLASS_BEGIN\n  DIAMETER 0.2 mm\n  FALL_VELOCITY WU\n"
      "SEDIMENT_SIZE_CLASS_END\nSEDIMENT_SIZE_CLASS_BEGIN\n  DIAMETER 0.5 mm\n  FALL_VELOCITY WU\n"
      "  COREY_SHAPE_FACTOR 0.9\nSEDIMENT_SIZE_CLASS_END\nSEDIMENT_SIZE_CLASS_FRACTIONS 2 0.5 0.5\n");
  ASSERT_EQ(two.exit_code, 0) << two.out;
  EXPECT_NE(two.out.find("     0.300"), std::string::npos) << two.out;
  EXPECT_NE(two.out.find("     0.900"), std::string::npos) << two.out;
}

}  // namespace
}  // namespace vrx
