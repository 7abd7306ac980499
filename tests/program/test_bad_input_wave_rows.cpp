// Whole coupled runs (flow and inline waves) on wave-side inputs that no
// physical case holds or that are damaged, each on a small basin in a fresh
// folder: every case stops with exit status 1, within its time limit,
// naming the card and its line, or the wave input file, the line in it and
// what named the file (the simulation file's line and the card that named
// the simulation file). No case ends in "Model is divergent".
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/bad_input_rows.h"
#include "support/case_files.h"
#include "support/test_support.h"

// A namespace of its own: the test programs compile their files together.
namespace vrx::bad_wave_rows {
namespace {

// The flow basin: 6 x 4 cells of 50 m, 5 m deep; the wave grid over it:
// 12 x 8 cells of 25 m.
constexpr int kNx = 6, kNy = 4, kWi = 12, kWj = 8;

const std::string kBase =
    "GRID_FILE basin.cart\nHYDRO_TIMESTEP 60 sec\nDURATION_RUN 0.1 hrs\nNUM_THREADS 1\n";  // lines 1-4
const std::string kCoupled = "WAVE_SIM_FILE ";  // line 5
const std::string kSimByCard = "WAVE_SIM_FILE, line 5 of the control file bad.vxcards";

std::string line_of(int n) { return "Control file: bad.vxcards, line " + std::to_string(n); }

// A depth grid of the wave model: the header, then rows of depths.
std::string dep_text(const std::string& header, const std::string& cell, const std::string& first = "") {
  std::string s = header + "\n";
  for (int j = 0; j < kWj; ++j) {
    for (int i = 0; i < kWi; ++i) s += (i + j == 0 && !first.empty() ? first : cell) + " ";
    s += "\n";
  }
  return s;
}

// A simulation file naming its inputs; `head` is its first line.
std::string sim_text(const std::string& dep, const std::string& opt = "waves.opt",
                     const std::string& eng = "waves.eng", const std::string& head = "VRX       0.0 0.0 0.0") {
  std::string s = head + "\nOPTS  " + opt + "\nDEP   " + dep + "\n";
  if (!eng.empty()) s += "SPECTR " + eng + "\n";
  return s + "WAVE  wavfld.dat\n";
}

// A spectrum file of two frequencies and three directions.
std::string spectrum(const std::string& freqs, const std::string& header, const std::string& row2) {
  return "2 3\n" + freqs + "\n" + header + "\n0 0 0\n" + row2 + "\n";
}

const std::string kOpt = "0 1 1 0 0 0 0 0 0 0 1.0 0.0 0.5 0.3 2 0 0 0 0 0 0 1 1 0 0\n";

void write_fixtures(const std::string& dir) {
  namespace fs = std::filesystem;
  auto put = [&](const std::string& name, const std::string& text) { test::write_file(dir + "/" + name, text); };
  put("basin.cart", test::cart_text(kNx, kNy, 50.0, 5.0));
  put("waves.opt", kOpt);
  put("waves.eng", spectrum("0.1 0.2", "1 0 0 0.1 0", "0 0.01 0"));
  const std::string head = std::to_string(kWi) + " " + std::to_string(kWj) + " 25.0";
  put("good.dep", dep_text(head, "5.0"));
  put("good.sim", sim_text("good.dep"));
  // Numbers outside their ranges, in each of the wave model's files.
  put("azimuth.sim", sim_text("good.dep", "waves.opt", "waves.eng", "VRX       0.0 0.0 1e30"));
  put("deep.dep", dep_text(head, "5.0", "1e30"));
  put("deep.sim", sim_text("deep.dep"));
  put("wide.dep", dep_text(std::to_string(kWi) + " " + std::to_string(kWj) + " 1e30", "5.0"));
  put("wide.sim", sim_text("wide.dep"));
  put("high.eng", spectrum("0.1 50", "1 0 0 0.1 0", "0 0.01 0"));
  put("high.sim", sim_text("good.dep", "waves.opt", "high.eng"));
  put("energy.eng", spectrum("0.1 0.2", "1 0 0 0.1 0", "0 1e30 0"));
  put("energy.sim", sim_text("good.dep", "waves.opt", "energy.eng"));
  put("gale.eng", spectrum("0.1 0.2", "1 1e6 0 0.1 0", "0 0.01 0"));
  put("gale.sim", sim_text("good.dep", "waves.opt", "gale.eng"));
  std::string points;
  for (int k = 0; k < 5000; ++k) points += "1 1\n";
  put("kout.opt", "0 1 1 0 5000 0 0 0 0 0 1.0 0.0 0.5 0.3 2 0 0 0 0 0 0 1 1 0 0\n" + points);
  put("kout.sim", sim_text("good.dep", "kout.opt"));
  // Damaged files: each message names the file, its line and what named it.
  put("short.dep", head + "\n5 5 5 5 5 5 5 5 5 5 5 5\n");
  put("short.sim", sim_text("short.dep"));
  put("words.opt", "one two three\n");
  put("words.sim", sim_text("good.dep", "words.opt"));
  put("nospec.sim", sim_text("good.dep", "waves.opt", ""));
  put("head.sim", sim_text("good.dep", "waves.opt", "waves.eng", "VRX"));
  put("far.sim", sim_text("good.dep", "waves.opt", "waves.eng", "VRX       100000.0 0.0 0.0"));
  std::error_code ec;
  fs::create_directory(dir + "/folder.dep", ec);
  put("folder.sim", sim_text("folder.dep"));
  // A wave grid without water under a flow basin of 5 m.
  put("land.dep", dep_text(head, "-2.0"));
  put("land.sim", sim_text("land.dep"));
}

using Case = test::BadInputCase;

std::string coupled(const std::string& sim) { return kCoupled + sim + "\nSTEERING_INTERVAL 1 hrs\n"; }

void run_cases(const std::string& group, const std::vector<Case>& cases) {
  const std::string dir = test::make_temp_dir("wave_rows_" + group);
  write_fixtures(dir);
  test::run_bad_input_cases(dir, kBase, cases);
}

// Wave-side cards and the numbers of the wave model's files outside what
// any real case holds: each stops naming the card and its line, or the
// file, the value's place and line, and what named the file.
TEST(BadInputWaveRows, WaveValuesOutsideTheirRangeStop) {
  const std::string dep_by = "Named by: line 3 (DEP) of the wave simulation file ";
  const std::string spc_by = "Named by: line 4 (SPECTR) of the wave simulation file ";
  run_cases("Ranges", {
      {"steering_interval_huge", kCoupled + "good.sim\nSTEERING_INTERVAL 1e30 hrs\n",
       {"Value out of range for card: STEERING_INTERVAL", "steering interval", line_of(6)}},
      {"extrapolation_negative", coupled("good.sim") + "WAVE_EXTRAPOLATION_DISTANCE -5\n",
       {"Value out of range for card: WAVE_EXTRAPOLATION_DISTANCE", "extrapolation distance", line_of(7)}},
      {"constant_period_zero", "CONSTANT_WAVE_PERIOD 0\n",
       {"Value out of range for card: CONSTANT_WAVE_PERIOD", "wave period", line_of(5)}},
      {"roller_efficiency_above_one", "ROLLER_EFFICIENCY_COEFFICIENT 5\n",
       {"Value out of range for card: ROLLER_EFFICIENCY_COEFFICIENT", "roller efficiency", line_of(5)}},
      {"sim_azimuth_huge", coupled("azimuth.sim"),
       {"Value out of range in file: azimuth.sim", "grid azimuth", "azimuth.sim, azimuth, line 1",
        "Named by: " + kSimByCard}},
      {"dep_depth_huge", coupled("deep.sim"),
       {"Value out of range in file: ", "deep.dep, the depth of cell (1, 8), line 2", dep_by + "deep.sim, itself named by " + kSimByCard}},
      {"dep_cell_size_huge", coupled("wide.sim"),
       {"Value out of range in file: ", "wide.dep, the cell size dx, line 1", dep_by + "wide.sim"}},
      {"spectrum_frequency_high", coupled("high.sim"),
       {"Value out of range in file: ", "wave frequency", "high.eng, frequency 2, line 2", spc_by + "high.sim"}},
      {"spectrum_energy_huge", coupled("energy.sim"),
       {"Value out of range in file: ", "spectral energy density", "energy.eng, lines 4-5, the energy of frequency 2, direction 2",
        spc_by + "energy.sim"}},
      {"spectrum_wind_fast", coupled("gale.sim"),
       {"Value out of range in file: ", "wind speed", "gale.eng, the wind speed of the spectrum header, line 3",
        spc_by + "gale.sim"}},
      {"options_kout_beyond_room", coupled("kout.sim"),
       {"Wave options file ", "kout.opt: line 1: option kout is 5000; it must be -4000 to 4000",
        "Named by: line 2 (OPTS) of the wave simulation file "}},
  });
}

// Faults of the wave model's side files: the message names the file, the
// line in it, and the simulation file's line and card that named it.
TEST(BadInputWaveRows, SideFileMessagesNameTheFileAndWhatNamedIt) {
  run_cases("Messages", {
      {"dep_short", coupled("short.sim"),
       {"short.dep: line 2: the depth grid ends before row 7",
        "Named by: line 3 (DEP) of the wave simulation file short.sim, itself named by " + kSimByCard}},
      {"options_words", coupled("words.sim"),
       {"words.opt: line 1: option iprp does not read as a whole number",
        "Named by: line 2 (OPTS) of the wave simulation file words.sim"}},
      {"spectrum_line_missing", coupled("nospec.sim"),
       {"Could not find the wave input file: ", "spec.in",
        "the simulation file nospec.sim has no SPECTR line, and this is the default name; the simulation file is "
        "named by " + kSimByCard}},
      {"sim_head_short", coupled("head.sim"),
       {"head.sim: line 1: the model word (VRX, GORMIK or MOREL)", "Named by: " + kSimByCard}},
      {"wave_grid_far_from_flow", coupled("far.sim"),
       {"The wave grid reaches no cell of the flow grid", "Wave grid origin 1e+05, 0.0", "far.sim",
        "Named by: " + kSimByCard}},
      {"dep_folder", coupled("folder.sim"),
       {"Cannot read input file: ", "folder.dep", "Named by: line 3 (DEP) of the wave simulation file folder.sim",
        "It is a folder, not a file"}},
  });
}

// A coupled run whose wave grid holds no water: the first wave run could
// make no waves from it, and the flow would be forced by the incident
// spectrum standing on the seaward column alone. It stops at the set-up,
// naming the depth file and what named it, without a flow step.
TEST(BadInputWaveRows, ACoupledRunOnAWaveGridWithoutWaterStops) {
  run_cases("Land", {
      {"wave_grid_all_land", coupled("land.sim"),
       {"land.dep: no cell of the wave grid is under water",
        "Named by: line 3 (DEP) of the wave simulation file land.sim, itself named by " + kSimByCard}},
  });
}

// Smoothing passes are clamped to 0 to 10, as their cards define: a count
// outside is used at its bound and the run says so, on the screen and in the
// diagnostic file, and goes on.
TEST(BadInputWaveRows, SmoothingPassesOutsideTheirBoundsWarn) {
  const std::string dir = test::make_temp_dir("wave_rows_smoothing");
  write_fixtures(dir);
  test::write_file(dir + "/run.vxcards",
                   kBase + coupled("good.sim") + "WAVE_BREAKING_SMOOTHING_ITERATIONS 25\n"
                                                 "WAVE_PERIOD_SMOOTHING_ITERATIONS -2\nEND_PARAMETERS\n");
  const auto r = test::run_bounded("run.vxcards", dir);
  EXPECT_EQ(r.exit_code, 0) << r.out;
  const std::string diag = test::read_file(dir + "/VRX_DIAG.txt");
  for (const std::string& e : std::vector<std::string>{"WARNING: Smoothing passes outside 0 to 10: WAVE_BREAKING_SMOOTHING_ITERATIONS 25",
                              "  10 passes are used", "Control file: run.vxcards, line 7",
                              "WARNING: Smoothing passes outside 0 to 10: WAVE_PERIOD_SMOOTHING_ITERATIONS -2",
                              "  0 passes are used", "Control file: run.vxcards, line 8"}) {
    EXPECT_NE(r.out.find(e), std::string::npos) << e << "\n" << r.out;
    EXPECT_NE(diag.find(e), std::string::npos) << e;
  }
}

}  // namespace
}  // namespace vrx::bad_wave_rows
