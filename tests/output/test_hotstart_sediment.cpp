// The sediment state of a hot start: the bed composition read back or
// rebuilt from grain-size datasets, D50 and D90 recomputed from it, the
// concentrations split from a total or started at equilibrium.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "flow/flow.h"
#include "flow/flow_test_util.h"
#include "grid/grid.h"
#include "grid/grid_data.h"
#include "output/hotstart.h"
#include "output/output.h"
#include "program/area_hooks.h"
#include "program/output_hooks.h"
#include "program/program_areas.h"
#include "sediment/sed_grainsize.h"
#include "support/test_support.h"
#include "xmdf/xmdf_interface.h"

namespace vrx {
namespace {

// One dataset of a hand-made initial-condition file: a value per active
// cell, or no time step at all.
struct IC_DATASET {
  std::string name;
  std::function<float(int)> value;
  bool with_step = true;
};

constexpr int kClasses = 4;
constexpr int kLayers = 2;
// Class bounds 0.0625 .. 1 mm, doubling.
constexpr float kBoundsMm[kClasses + 1] = {0.0625f, 0.125f, 0.25f, 0.5f, 1.0f};

class HotStartSediment : public test::FlowTest {
 protected:
  void SetUp() override {
    test::FlowTest::SetUp();
    make_basin(4, 3, 10.0f, [](int, int) { return 3.0f; });
    init("HYDRO_TIMESTEP 60\nDURATION_RUN 1\nMANNINGS_N_CONSTANT 0.025\n");
    run_files.input_version = 5.0f;
    OUT_DEFAULTS();
    HOTSTART_DEFAULTS();
    OUT_HOOKS_INSTALL();
    n = grid_sizes.NCELLS;
    nd = static_cast<std::size_t>(grid_sizes.NCELLS_D);
    sediment(kClasses, kLayers);
    hotstart.coldstart = false;
    hotstart.ic_file = dir + "/ic.h5";
  }
  void TearDown() override {
    sed_params = SED_PARAMS{};
    sed_cell = SED_CELL_DATA{};
    sed_class = SED_CLASS_DATA{};
    out_hooks = OUT_HOOKS{};
    HOTSTART_DEFAULTS();
    test::FlowTest::TearDown();
  }
  // A sediment set-up of nsed classes and nlay layers: the set-up's own
  // composition all in class 1, d50 and d90 unset.
  void sediment(int nsed, int nlay) {
    sed_params = SED_PARAMS{};
    sed_cell = SED_CELL_DATA{};
    sed_class = SED_CLASS_DATA{};
    sed_params.sedtrans = true;
    sed_params.nsed = nsed;
    sed_params.nlay = nlay;
    sed_params.layer1_sigma = 1.5f;
    SED_CLASS_DATA& k = sed_class;
    k.bounds.assign(static_cast<std::size_t>(nsed + 1));
    k.diam.assign(static_cast<std::size_t>(nsed));
    for (int j = 1; j <= nsed + 1; ++j) k.bounds(j) = 1.0e-3f * kBoundsMm[j - 1];
    for (int j = 1; j <= nsed; ++j) k.diam(j) = std::sqrt(k.bounds(j) * k.bounds(j + 1));
    SED_CELL_DATA& c = sed_cell;
    for (Array2<float>* a : {&c.Ctk, &c.Ctk1, &c.Ctkstar, &c.CtstarP, &c.pbk1})
      a->assign(nd, static_cast<std::size_t>(nsed), 0.0f);
    c.db.assign(nd, static_cast<std::size_t>(nlay), 0.0f);
    c.db1.assign(nd, static_cast<std::size_t>(nlay), 0.0f);
    c.pbk.assign(static_cast<std::size_t>(nlay), Array2<float>(nd, static_cast<std::size_t>(nsed), 0.0f));
    for (Array2<float>& p : c.pbk)
      for (std::size_t i = 1; i <= nd; ++i) p(i, 1) = 1.0f;
    c.zb1.assign(nd, 0.0f);
    c.d50.assign(nd, -1.0f);
    c.d90.assign(nd, -1.0f);
  }
  // Writes the initial-condition file: each dataset under "Datasets/" with
  // one step at 2 h, -999 at inactive cells.
  void write_ic(const std::vector<IC_DATASET>& sets) {
    int ierr = 0;
    hid_t f = -1;
    HOTSTART_FILE_RELEASE();  // the last read's file, as the end of its run's set-up
    ASSERT_GE(XMDF_FILE_CREATE(hotstart.ic_file, f, true, ierr), 0);
    const int nfull = grid_sizes.NCELLS_FULL;
    for (const IC_DATASET& s : sets) {
      hid_t d = -1;
      ASSERT_GE(XMDF_SCALAR_DSET_CREATE(f, "Datasets/" + s.name, "none", "Hours", -1, d, ierr), 0) << s.name;
      if (s.with_step) {
        std::vector<float> v(static_cast<std::size_t>(nfull), -999.0f);
        for (int full = 1; full <= nfull; ++full) {
          const int i = grid.CELL_FULL2ACT(full);
          if (i >= 1 && i <= n) v[static_cast<std::size_t>(full - 1)] = s.value(i);
        }
        ASSERT_GE(XMDF_SCALAR_STEP_WRITE(d, 2.0, nfull, v, ierr), 0) << s.name;
      }
      XMDF_GROUP_CLOSE(d, ierr);
    }
    XMDF_FILE_CLOSE(f, ierr);
  }
  // The fraction datasets of every class and layer under the writer's
  // names, from frac(i, k, l).
  static void add_fractions(std::vector<IC_DATASET>& sets, float (*frac)(int, int, int)) {
    for (int l = 1; l <= kLayers; ++l)
      for (int k = 1; k <= kClasses; ++k)
        sets.push_back({"Fraction_0" + std::to_string(k) + " (" + std::to_string(l) + ")",
                        [frac, k, l](int i) { return frac(i, k, l); }});
  }
  // The class diameters and bounds in millimetres.
  static Array1<float> diam_mm() {
    Array1<float> d(kClasses);
    for (int k = 1; k <= kClasses; ++k) d(k) = std::sqrt(kBoundsMm[k - 1] * kBoundsMm[k]);
    return d;
  }
  static Array1<float> bounds_mm() {
    Array1<float> b(kClasses + 1);
    for (int k = 1; k <= kClasses + 1; ++k) b(k) = kBoundsMm[k - 1];
    return b;
  }
  Array1<float> per_cell(float (*v)(int)) const {
    Array1<float> a(nd, 0.0f);
    for (int i = 1; i <= n; ++i) a(i) = v(i);
    return a;
  }
  bool said(const std::string& line) const { return diag_text().find(line) != std::string::npos; }

  int n = 0;
  std::size_t nd = 0;
};

// The mixing layer of cell i: odd cells 0.1, 0.4, 0.4, 0.1 (D50 = the
// bound between classes 2 and 3, D90 = the bound between 3 and 4); even
// cells all in one class (D50 = its diameter).
float mix_frac(int i, int k) {
  if (i % 2 == 1) return (k == 2 || k == 3) ? 0.4f : 0.1f;
  return k == (i / 2) % kClasses + 1 ? 1.0f : 0.0f;
}

// A hot-start file of several classes goes through the writer's names and
// back; D50 and D90 come from the fractions restored, in metres, with the
// logarithms of the bounds filled again.
TEST_F(HotStartSediment, RoundTripRecomputesD50AndD90) {
  SED_CELL_DATA& c = sed_cell;
  for (int i = 1; i <= n; ++i) {
    c.db(i, 1) = 0.02f;
    c.db(i, 2) = 0.3f + 0.01f * i;
    for (int k = 1; k <= kClasses; ++k) {
      c.pbk[0](i, k) = mix_frac(i, k);
      c.pbk[1](i, k) = 0.25f;
      c.Ctk(i, k) = 0.1f * k + 0.001f * i;
    }
  }
  OUT_FILES_INIT();
  hotstart.hs_file = hotstart.ic_file;
  HOTSTART_FILE_WRITE(0.5f);
  for (int i = 1; i <= n; ++i)
    for (int k = 1; k <= kClasses; ++k) c.pbk[0](i, k) = c.Ctk(i, k) = 0.0f;
  sed_class.logdiamlim.clear();
  INITCOND_READ();
  EXPECT_FALSE(hotstart.conc_missing);
  EXPECT_FALSE(said("Problem reading bed composition"));
  ASSERT_EQ(sed_class.logdiamlim.size(), static_cast<std::size_t>(kClasses + 1));
  for (int k = 1; k <= kClasses + 1; ++k)
    EXPECT_FLOAT_EQ(sed_class.logdiamlim(k), std::log(1.0e-3f * kBoundsMm[k - 1])) << k;
  const Array1<float>& b = sed_class.bounds;
  for (int i = 1; i <= n; ++i) {
    float d50 = b(3), d90 = b(4);
    if (i % 2 == 0) {
      const int k = (i / 2) % kClasses + 1;
      d50 = std::sqrt(b(k) * b(k + 1));
      d90 = std::exp(0.1f * std::log(b(k)) + 0.9f * std::log(b(k + 1)));
    }
    EXPECT_NEAR(c.d50(i), d50, 1.0e-5f * d50) << i;
    EXPECT_NEAR(c.d90(i), d90, 1.0e-5f * d90) << i;
    for (int k = 1; k <= kClasses; ++k) {
      EXPECT_FLOAT_EQ(c.pbk[0](i, k), mix_frac(i, k)) << i << " " << k;
      EXPECT_FLOAT_EQ(c.pbk1(i, k), mix_frac(i, k)) << i << " " << k;
      EXPECT_FLOAT_EQ(c.Ctk1(i, k), 0.1f * k + 0.001f * i) << i << " " << k;
    }
  }
}

float layer_frac(int i, int k, int l) { return l == 1 ? mix_frac(i, k) : 0.25f; }

// A total concentration is split by the mixing layer's fractions, and the
// other spellings of the thickness and fraction names are read.
TEST_F(HotStartSediment, TotalConcentrationSplitByTheMixingLayer) {
  std::vector<IC_DATASET> sets = {{"Concentration", [](int i) { return 2.0f + 0.1f * i; }},
                                  {"Thickness_(1)", [](int) { return 0.03f; }},
                                  {"Thickness(2)", [](int i) { return 0.4f + 0.01f * i; }}};
  for (int k = 1; k <= kClasses; ++k) {
    sets.push_back({"Fraction_0" + std::to_string(k) + "(1)", [k](int i) { return mix_frac(i, k); }});
    sets.push_back({"Fraction_0" + std::to_string(k) + " (2)", [](int) { return 0.25f; }});
  }
  write_ic(sets);
  INITCOND_READ();
  EXPECT_FALSE(hotstart.conc_missing);
  EXPECT_TRUE(said(" Read sediment concentration: Datasets/Concentration"));
  EXPECT_FALSE(said("Problem reading bed composition"));
  const SED_CELL_DATA& c = sed_cell;
  for (int i = 1; i <= n; ++i) {
    EXPECT_FLOAT_EQ(c.db(i, 1), 0.03f) << i;
    EXPECT_FLOAT_EQ(c.db1(i, 2), 0.4f + 0.01f * i) << i;
    for (int k = 1; k <= kClasses; ++k) {
      const float expect = (2.0f + 0.1f * i) * mix_frac(i, k);
      EXPECT_FLOAT_EQ(c.Ctk(i, k), expect) << i << " " << k;
      EXPECT_FLOAT_EQ(c.Ctkstar(i, k), expect) << i << " " << k;
      EXPECT_FLOAT_EQ(c.Ctk1(i, k), expect) << i << " " << k;
      EXPECT_FLOAT_EQ(c.pbk[1](i, k), 0.25f) << i << " " << k;
    }
  }
}

float d35_mm(int i) { return 0.12f + 0.02f * i; }
float d50_mm(int i) { return 0.18f + 0.03f * i; }
float d90_mm(int i) { return 0.45f + 0.04f * i; }

// Without fractions the bed is rebuilt from the grain-size datasets (mm) by
// the route they allow; the first layer's fractions go to every layer, and
// D50 and D90 are recomputed (m) from the result.
TEST_F(HotStartSediment, BedRebuiltFromGrainSizeDatasets) {
  enum Route { D50_SIGMA, D35_D50_D90, D35_D50_IN_PLACE_D90, UNCHANGED };
  struct Case {
    const char* what;
    std::vector<IC_DATASET> sets;
    Route route;
    std::vector<std::string> lines;     // warnings and messages expected
    std::vector<std::string> absent;    // and not expected
  };
  const std::vector<Case> cases = {
      {"D50 only",
       {{"D50", d50_mm}},
       D50_SIGMA,
       {"Problem reading bed composition", "  Setting the bed composition to the default values",
        "Unable to find initial D35 dataset", "Read D50 dataset",
        "   Calculating bed composition based on D50 dataset and standard deviation"},
       {"Read D90 dataset"}},
      {"D35 without times takes the D50 route",
       {{"D35", d35_mm, false}, {"D50", d50_mm}, {"D90", d90_mm}},
       D50_SIGMA,
       {"Unable to find initial D35 dataset", "Read D50 dataset"},
       {"Read D90 dataset", "Read initial D35, D50 and D90 datasets"}},
      {"D35, D50 and D90",
       {{"D35", d35_mm}, {"D50", d50_mm}, {"D90", d90_mm}},
       D35_D50_D90,
       {"Read D90 dataset: Datasets/D90", "  Read initial D35, D50 and D90 datasets",
        "    Calculating bed composition based on D35, D50, and D90 datasets"},
       {"Unable to find initial D35 dataset", "Unable to find initial D90 dataset"}},
      {"D35 and D50, the set-up's D90",
       {{"D35", d35_mm}, {"D50", d50_mm}},
       D35_D50_IN_PLACE_D90,
       {"Unable to find initial D90 dataset", "  Read initial D35, D50 and D90 datasets"},
       {}},
      {"no grain-size dataset",
       {{"D90", d90_mm}},
       UNCHANGED,
       {"Unable to find initial D35 dataset", "Unable to find initial D50 dataset"},
       {"Read D50 dataset", "Calculating bed composition"}},
  };
  for (const Case& cs : cases) {
    SCOPED_TRACE(cs.what);
    sediment(kClasses, kLayers);
    // The set-up's D90 (m), used where the file has none.
    for (int i = 1; i <= n; ++i) sed_cell.d90(i) = 1.0e-3f * d90_mm(i);
    write_ic(cs.sets);
    test::write_file(diag_file_data.diag_file, "");
    INITCOND_READ();
    for (const std::string& line : cs.lines) EXPECT_TRUE(said(line)) << line << "\n" << diag_text();
    for (const std::string& line : cs.absent) EXPECT_FALSE(said(line)) << line << "\n" << diag_text();
    Array2<float> expect(nd, kClasses, 0.0f);
    const Array1<float> d35 = per_cell(d35_mm), d50 = per_cell(d50_mm), d90 = per_cell(d90_mm);
    if (cs.route == D50_SIGMA) SED_FRAC_D50SIGMA(kClasses, diam_mm(), bounds_mm(), n, d50, 1.5f, expect);
    if (cs.route == D35_D50_D90 || cs.route == D35_D50_IN_PLACE_D90)
      SED_FRAC_LOGNORMAL(kClasses, diam_mm(), bounds_mm(), n, d35, d50, d90, expect);
    const SED_CELL_DATA& c = sed_cell;
    for (int i = 1; i <= n; ++i) {
      int top = 1;
      for (int k = 1; k <= kClasses; ++k) {
        const float want = cs.route == UNCHANGED ? (k == 1 ? 1.0f : 0.0f) : expect(i, k);
        EXPECT_NEAR(c.pbk[0](i, k), want, 1.0e-6f) << i << " " << k;
        EXPECT_EQ(c.pbk[1](i, k), c.pbk[0](i, k)) << i << " " << k;
        EXPECT_EQ(c.pbk1(i, k), c.pbk[0](i, k)) << i << " " << k;
        if (c.pbk[0](i, k) > c.pbk[0](i, top)) top = k;
      }
      if (cs.route == UNCHANGED) continue;
      // The largest class holds the median, and the median recomputed in
      // metres lies near the file's.
      const float d50m = 1.0e-3f * d50_mm(i);
      EXPECT_TRUE(sed_class.bounds(top) <= d50m && d50m < sed_class.bounds(top + 1)) << i;
      EXPECT_NEAR(c.d50(i) / d50m, 1.0f, 0.25f) << i;
      EXPECT_GT(c.d90(i), c.d50(i)) << i;
    }
  }
}

int capacity_calls = 0;
void test_capacities() {
  ++capacity_calls;
  for (int i = 1; i <= grid_sizes.NCELLS; ++i)
    for (int k = 1; k <= sed_params.nsed; ++k) sed_cell.CtstarP(i, k) = 0.5f * k + 0.01f * i;
}

// A file without concentrations: the hot start asks the sediment model for
// the capacities of the state read and starts each class at the capacity
// times its share of the mixing layer; a file with concentrations keeps
// them and asks for nothing.
TEST_F(HotStartSediment, MissingConcentrationsStartAtEquilibrium) {
  out_hooks.sed_capacities = test_capacities;
  for (int classes : {kClasses, 1}) {
    SCOPED_TRACE(classes);
    sediment(classes, classes == 1 ? 1 : kLayers);
    capacity_calls = 0;
    std::vector<IC_DATASET> sets = {{"Water_Elevation", [](int) { return 0.1f; }}};
    if (classes > 1) add_fractions(sets, layer_frac);
    write_ic(sets);
    test::write_file(diag_file_data.diag_file, "");
    INITCOND_READ();
    EXPECT_TRUE(hotstart.conc_missing);
    EXPECT_TRUE(said("Unable to find initial sediment concentrations"));
    EXPECT_TRUE(said("   Setting initial sediment concentrations to equilibrium concentration"));
    EXPECT_EQ(said("Unable to find initial bed layer thickness"), classes > 1);
    HOTSTART_INIT();
    EXPECT_EQ(capacity_calls, 1);
    const SED_CELL_DATA& c = sed_cell;
    for (int i = 1; i <= n; ++i)
      for (int k = 1; k <= classes; ++k) {
        const float frac = classes == 1 ? 1.0f : mix_frac(i, k);
        const float expect = (0.5f * k + 0.01f * i) * frac;
        EXPECT_FLOAT_EQ(c.Ctkstar(i, k), expect) << i << " " << k;
        EXPECT_FLOAT_EQ(c.Ctk(i, k), expect) << i << " " << k;
        EXPECT_FLOAT_EQ(c.Ctk1(i, k), expect) << i << " " << k;
      }
  }
  // Concentrations in the file: no equilibrium start.
  sediment(kClasses, kLayers);
  capacity_calls = 0;
  std::vector<IC_DATASET> sets = {{"Water_Elevation", [](int) { return 0.1f; }}};
  for (int k = 1; k <= kClasses; ++k)
    sets.push_back({"Concentration_0" + std::to_string(k), [k](int) { return 0.02f * k; }});
  write_ic(sets);
  hotstart.conc_missing = false;
  INITCOND_READ();
  HOTSTART_INIT();
  EXPECT_FALSE(hotstart.conc_missing);
  EXPECT_EQ(capacity_calls, 0);
  for (int i = 1; i <= n; ++i)
    for (int k = 1; k <= kClasses; ++k) EXPECT_FLOAT_EQ(sed_cell.Ctk(i, k), 0.02f * k) << i << " " << k;
}

// One class with its concentration in the file: the previous level starts
// at the concentration read too, so that the first step stores the load of
// the file.
TEST_F(HotStartSediment, OneClassConcentrationStartsBothLevels) {
  sediment(1, 1);
  write_ic({{"Water_Elevation", [](int) { return 0.1f; }}, {"Concentration", [](int i) { return 0.01f * i; }}});
  INITCOND_READ();
  HOTSTART_INIT();
  EXPECT_FALSE(hotstart.conc_missing);
  for (int i = 1; i <= n; ++i) {
    EXPECT_FLOAT_EQ(sed_cell.Ctk(i, 1), 0.01f * i) << i;
    EXPECT_FLOAT_EQ(sed_cell.Ctk1(i, 1), 0.01f * i) << i;
  }
}

}  // namespace
}  // namespace vrx
