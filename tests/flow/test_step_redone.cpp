// A step whose iterations fail is redone at half its length from the state
// it started from: the redone step must iterate exactly as the same step
// taken at the shorter length from the start, whatever state the outer
// iterations carry from one to the next (a culvert's discharge moves
// halfway towards its law's each iteration; a front held where it stood).
// Each row runs the channel from rest under a sudden forcing at a step
// whose first attempt fails, and again at half that step: from the shorter
// step on, the residual lines and the end levels of the two runs must be
// the same.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "flow/channel_grids.h"
#include "support/case_files.h"
#include "support/test_support.h"

namespace vrx::test::step_redone {

using channel::Kind;

struct Row {
  const char* name;
  Kind kind;
  const char* cards;  // cards beside the grid, step, duration and boundaries
  double river;       // the west boundary's inflow (m^3/s)
  const char* level;  // the east boundary's level curve
  bool banks;         // the two north rows are dry banks rising from 0.3 m to 1.5 m
};


// Runs `name` in dir with the cards `first`, moves its hot-start file to
// start.h5 and runs it again with the cards `continued` (which start from
// it): the steps of both runs joined, the continued run's numbered on from
// the file's.
std::vector<double> steps_of_continued_run(const std::string& dir, const std::string& name, const std::string& first,
                                           const std::string& continued) {
  write_file(dir + "/" + name + ".vxcards", first);
  const auto a = run_case(dir, name, 1);
  EXPECT_EQ(a.exit_code, 0) << tail(a.out);
  EXPECT_EQ(std::rename((dir + "/Hot_Start.h5").c_str(), (dir + "/start.h5").c_str()), 0);
  write_file(dir + "/" + name + ".vxcards", continued);
  const auto b = run_case(dir, name, 1);
  EXPECT_EQ(b.exit_code, 0) << tail(b.out);
  std::vector<double> joined = channel::steps_taken(a.out);
  for (double dt : channel::steps_taken(b.out))
    if (dt > 0.0) joined.push_back(dt);
  return joined;
}

TEST(StepRedone, IteratesAsTheShorterStepFromTheStart) {
  constexpr int kDt = 3600;  // s, the step of the run whose first step fails
  const Row rows[] = {
      // A culvert beside the channel's south wall, a 3 m rise of the sea.
      {"culvert", Kind::Cartesian,
       "CULVERT_BEGIN\n  NUMBER_CULVERTS 1\n  CELLS 10 50\n  TYPE RECTANGULAR\n  WIDTH 1.5\n  HEIGHT 1.0\n"
       "  LENGTH 30.0\n  INVERT_ELEVATIONS -1.8 -1.8\n  OUTFLOW_ANGLES 180 0\nCULVERT_END\n",
       0.0, "jump.xys", false},
      // A tide gate across column 30, open.
      {"gate", Kind::Cartesian,
       "TIDE_GATE_BEGIN\n  NUMBER_TIDE_GATE 1\n  NUM_CELL_TIDE_GATE 4\n  CELLS 30 90 150 210\n"
       "  DISTRIBUTION_COEFFICIENT 1.0 1.0 1.0 1.0\n  ORIENTATION 2\n  FLOW_COEFFICIENT 0.6 0.6\n"
       "  OPEN_HEIGHT 1.0\n  BOTTOM_ELEVATION -2.0\n  METH 1\n  SCHEDULE_BEGIN\n    OPERATION_TYPE REGULAR\n"
       "    NUM_CONTROL_ELEMENT 3\n    REG_START_TIME 0.0\n    REG_OPEN_FREQUENCY 12.0\n"
       "    REG_OPEN_DURATION 6.0\n  SCHEDULE_END\nTIDE_GATE_END\n",
       1000.0, "tide.xys", false},
      // A river rising onto dry banks: the step is also taken again at its
      // length with its front held.
      {"banks", Kind::Cartesian, "", 1000.0, "tide.xys", true},
      // An irregular mesh (gradients reconstructed from their last values),
      // mixing-length viscosity and three time levels; a river of 1000
      // m^3/s (100 m^3/s failed its first step until the correction at long
      // steps took the skewness terms of its own faces).
      {"mesh_mixing_three_levels", Kind::Irregular, "TURBULENCE_MODEL MIXING_LENGTH\nIMPLICIT_WEIGHTING_FACTOR 1.0\n",
       1000.0, "tide.xys", false},
  };
  for (const Row& row : rows) {
    const std::string dir = make_temp_dir(std::string("step_redone_") + row.name);
    auto depth = [&](double, double y) { return row.banks && y >= 40.0 ? -(0.3 + 1.2 * (y - 40.0) / 40.0) : 2.0; };
    const channel::Grid g = channel::write_channel(dir, row.kind, depth, row.banks ? 2 : channel::kNy);
    write_file(dir + "/tide.xys", "XYS 1 3 tide\n0 0\n3 0.5\n6 0\n");
    write_file(dir + "/jump.xys", "XYS 1 3 jump\n0 0\n0.01 3\n6 3\n");
    auto run = [&](int dt, std::vector<double>& levels) {
      std::ostringstream c;
      c << g.card << "HYDRO_TIMESTEP " << dt << " sec\nDURATION_RUN " << kDt / 3600.0
        << " hrs\nDURATION_RAMP 0 hrs\nMANNINGS_N_CONSTANT 0.02\nHOT_START_TIME " << kDt / 3600.0 << " hrs\n"
        << row.cards << "BOUNDARY_BEGIN\n  " << g.west << "\n  FLUX_BEGIN\n    FLUX_VALUE " << row.river
        << " m^3/s/boundary\n  FLUX_END\nBOUNDARY_END\nBOUNDARY_BEGIN\n  " << g.east << "\n  WSE_BEGIN\n    WSE_CURVE "
        << row.level << "\n  WSE_END\nBOUNDARY_END\nEND_PARAMETERS\n";
      const std::string name = "redo" + std::to_string(dt);
      write_file(dir + "/" + name + ".vxcards", c.str());
      std::remove((dir + "/Hot_Start.h5").c_str());
      const auto r = run_case(dir, name, 1);
      EXPECT_EQ(r.exit_code, 0) << row.name << " " << name << "\n" << tail(r.out);
      levels = channel::read_hot_start(dir + "/Hot_Start.h5", g.area.size() - 1).level;
      return r.out;
    };
    std::vector<double> redone_levels, direct_levels;
    const std::string redone = run(kDt, redone_levels), direct = run(kDt / 2, direct_levels);
    // From the opening of the step at half the length to the end of the
    // run's steps, without the clock's figures of the progress lines.
    char head[64];
    std::snprintf(head, sizeof head, "ntime=       1,  dt=%8.3f", kDt / 2.0);
    auto steps_from = [&](const std::string& out) {
      const auto a = out.find(head), b = out.find("END OF SIMULATION");
      if (a == std::string::npos || b == std::string::npos || b < a) return std::string();
      std::istringstream in(out.substr(a, b - a));
      std::string kept, line;
      while (std::getline(in, line))
        if (line.find("Clock Time") == std::string::npos && line.find("Speed") == std::string::npos) kept += line + "\n";
      return kept;
    };
    ASSERT_NE(redone.find("Time Step Reduced. Recalculating"), std::string::npos) << row.name << "\n" << tail(redone);
    const std::string x = steps_from(redone), y = steps_from(direct);
    ASSERT_FALSE(y.empty()) << row.name << "\n" << tail(direct);
    EXPECT_EQ(x, y) << row.name;
    ASSERT_EQ(redone_levels.size(), g.area.size()) << row.name;
    EXPECT_EQ(redone_levels, direct_levels) << row.name;
  }
}

// A step whose outer iterations end at the limit with residuals above their
// targets has not solved its equations: it is redone at half its length, as
// a failed step, while the halving takes at least half of the residuals'
// excess over their targets off, and kept where it no longer does; the run
// goes on at that length and counts the steps so kept. A closed channel
// filled by a river, with six outer iterations and targets of 1e-9 that no
// step reaches: the first steps halve from 600 s and the run settles at a
// shorter step rather than cutting every step to the shortest. Continued
// from its hot-start file at half an hour, the run takes the steps and
// reaches the levels of the uninterrupted run: the excess of the last step
// kept goes into the file, and without it the continued run's first step
// was halved again.
TEST(StepRedone, AtTheLimitAboveItsTargetsWhileHalvingHelps) {
  constexpr int kNx = 60, kNy = 4;
  const std::string dir = make_temp_dir("step_limit_whole");
  write_file(dir + "/chan.cart", cart_text(kNx, kNy, 20.0, 2.0));
  write_file(dir + "/chan.bid", bid_text({column_ids(kNx, kNy, 0)}));
  auto cards = [](double hours, const std::string& start) {
    return "GRID_FILE chan.cart\nHYDRO_TIMESTEP 600 sec\nDURATION_RUN " + std::to_string(hours) +
           " hrs\nDURATION_RAMP 0 hrs\nMANNINGS_N_CONSTANT 0.02\nHYDRO_MAX_ITERATIONS 6\n"
           "PRESSURE_TARGET_RESIDUAL 1e-9\nVELOCITY_TARGET_RESIDUAL 1e-9\nHOT_START_TIME " +
           std::to_string(hours) + " hrs\n" + start +
           "BOUNDARY_BEGIN\n  CELLSTRING chan.bid 1\n  FLUX_BEGIN\n    FLUX_VALUE 10 m^3/s/boundary\n  FLUX_END\n"
           "BOUNDARY_END\nEND_PARAMETERS\n";
  };
  write_file(dir + "/chan.vxcards", cards(1.0, ""));
  const auto whole = run_case(dir, "chan", 1);
  ASSERT_EQ(whole.exit_code, 0) << tail(whole.out);
  const std::vector<double> steps = channel::steps_taken(whole.out);
  ASSERT_GE(steps.size(), 7u);
  EXPECT_NE(whole.out.find("Time Step Reduced. Recalculating"), std::string::npos);
  // Halved while it helped, then steady: not down to the shortest step
  // (2.3 s).
  EXPECT_LT(steps.back(), 600.0);
  EXPECT_GE(steps.back(), 600.0 / 128);
  EXPECT_EQ(steps[steps.size() - 1], steps[steps.size() - 6]);
  const std::string kept = "Steps kept at the iteration limit above their residual targets: ";
  const auto k = whole.out.find(kept);
  ASSERT_NE(k, std::string::npos) << tail(whole.out);
  EXPECT_GT(std::stoi(whole.out.substr(k + kept.size())), static_cast<int>(steps.size()) / 2);

  const std::string part = make_temp_dir("step_limit_part");
  for (const char* f : {"/chan.cart", "/chan.bid"}) write_file(part + f, read_file(dir + f));
  EXPECT_EQ(steps_of_continued_run(part, "chan", cards(0.5, ""),
                                   cards(1.0, "INITIAL_CONDITION_FILE start.h5 Datasets/\n")),
            steps);
  const std::size_t n = kNx * kNy;
  const auto a = channel::read_hot_start(dir + "/Hot_Start.h5", n).level;
  const auto b = channel::read_hot_start(part + "/Hot_Start.h5", n).level;
  ASSERT_EQ(a.size(), n + 1);
  EXPECT_EQ(a, b);
}

// A halving of a step at the iteration limit that fails beside a wet/dry
// front: the step is taken again at the length at the limit and kept there.
// Each row runs its case past the time it was stopped as divergent at, cut
// again and again to the shortest step:
//   banks  a river of 10 m^3/s rising over the banks of a closed channel on
//       an irregular triangle mesh (tests/data/banks_channel/banks.2dm,
//       written by tools/drying_cases.py --banks irr 300 6 3): at 300 s
//       steps the step at 2.0 h ends at the limit at 75 s above its
//       targets, and its halving fails beside the front where the banks
//       flood (the same few cells stir at every length); stopped at 2.02 h.
//       Run from its start, and continued from the hot-start file an
//       earlier build of the program wrote of the same run at 1 h
//       (previous_hot_start.h5).
//   thin  a drying basin joined by a channel one square wide to a sea
//       basin under a tide of 1 m, on triangles whose nodes are moved by up
//       to a third of their 10 m squares (tests/data/thin_channel, written
//       by tools/drying_cases.py --thin rough 3600 12 9): at 3600 s steps
//       the flood's step at 11.75 h ends at the limit at 450 s and its
//       halving to 225 s fails where the flood enters the dry basin;
//       stopped at 11.81 h on 3.5 s steps.
//   sill  the sill basins (a flat, a sill and a deep basin filled and
//       drained by a tidal flux, a river of 0.2 m^3/s) on triangles whose
//       nodes are moved by up to 6.5 m in their 20 m squares
//       (tests/data/sill_basins, written by tools/drying_cases.py --sill
//       rough 1800 3.5 10): at 1800 s steps the ebb's step at 3.1 h ends at
//       the limit at 56 s and its halving to 28 s fails where the flat
//       drains; stopped at 3.13 h on 3.5 s steps.
// With the faces to a front's dry cells at the wet cell's level (no longer
// moved along the face by the gradient they help to form) these halvings
// help, and the steps are no longer restored here; a step restored is
// tested by HalvingThatFailsIsRestoredToTheStepAtTheLimit.
TEST(StepRedone, HalvingThatFailsBesideAFrontGoesBackToTheStepAtTheLimit) {
  struct Case {
    const char* name;
    const char* data;   // the folder of its files under tests/data
    std::vector<const char*> files;
    const char* cards;  // the control file
    std::size_t steps;  // at least as many steps taken
  };
  const std::string banks =
      "VRX_VERSION 5.0\nGRID_FILE banks.2dm\nHYDRO_TIMESTEP 300 sec\nDURATION_RUN 2.1 hrs\n"
      "DURATION_RAMP 0 hrs\nMANNINGS_N_CONSTANT 0.025\nTIME_LIST_1 1 0.0 3 1.0 hrs\n"
      "WSE_OUT_TIMES_LIST 1\nVEL_OUT_TIMES_LIST 1\nBOUNDARY_BEGIN\n  NAME river\n"
      "  NODESTRING banks.2dm 1\n  FLUX_BEGIN\n    FLUX_VALUE 10.0 m^3/s/boundary\n  FLUX_END\n"
      "BOUNDARY_END\n";
  const std::string banks_rest = banks + "END_PARAMETERS\n";
  const std::string banks_continued = banks + "INITIAL_STARTUP_FILE previous_hot_start.h5\nEND_PARAMETERS\n";
  const Case cases[] = {
      // 2.1 h of 300 s steps, the continued run's from 1.0 h: the run went
      // past the time it stopped at.
      {"banks_from_rest", "banks_channel", {"banks.2dm"}, banks_rest.c_str(), 40},
      {"banks_previous_hot_start", "banks_channel", {"banks.2dm", "previous_hot_start.h5"}, banks_continued.c_str(),
       30},
      // 12 h at steps of 3600 s, cut to 900 s and shorter through the flood.
      {"thin", "thin_channel", {"thin.2dm", "tide.xys"},
       "VRX_VERSION 5.0\nGRID_FILE thin.2dm\nHYDRO_TIMESTEP 3600 sec\nDURATION_RUN 12 hrs\nDURATION_RAMP 0 hrs\n"
       "MANNINGS_N_CONSTANT 0.025\nTIME_LIST_1 1 0.0 12 1.0 hrs\nWSE_OUT_TIMES_LIST 1\nVEL_OUT_TIMES_LIST 1\n"
       "BOUNDARY_BEGIN\n  NAME sea\n  NODESTRING thin.2dm 1\n  WSE_BEGIN\n    WSE_CURVE tide.xys\n  WSE_END\n"
       "BOUNDARY_END\nEND_PARAMETERS\n",
       15},
      // 3.5 h at steps of 1800 s, cut to 450 s and shorter through the ebb.
      {"sill", "sill_basins", {"sill.2dm", "tide.xys"},
       "VRX_VERSION 5.0\nGRID_FILE sill.2dm\nHYDRO_TIMESTEP 1800 sec\nDURATION_RUN 3.5 hrs\nDURATION_RAMP 0 hrs\n"
       "MANNINGS_N_CONSTANT 0.02\nTIME_LIST_1 1 0.0 3.5 1.0 hrs\nWSE_OUT_TIMES_LIST 1\nVEL_OUT_TIMES_LIST 1\n"
       "BOUNDARY_BEGIN\n  NAME river\n  NODESTRING sill.2dm 1\n  FLUX_BEGIN\n    FLUX_VALUE 0.2 m^3/s/boundary\n"
       "  FLUX_END\nBOUNDARY_END\nBOUNDARY_BEGIN\n  NAME tide\n  NODESTRING sill.2dm 2\n  FLUX_BEGIN\n"
       "    FLUX_UNITS m^3/s/boundary\n    FLUX_CURVE tide.xys\n  FLUX_END\nBOUNDARY_END\nEND_PARAMETERS\n",
       15},
  };
  for (const Case& c : cases) {
    const std::string data = std::string(VRX_TEST_DATA) + "/" + c.data;
    const std::string dir = make_temp_dir(std::string("step_front_") + c.name);
    for (const char* f : c.files) std::filesystem::copy_file(data + "/" + f, dir + "/" + f);
    write_file(dir + "/case.vxcards", c.cards);
    const auto r = run_case(dir, "case", 1);
    EXPECT_EQ(r.exit_code, 0) << c.name << "\n" << tail(r.out);
    EXPECT_EQ(r.out.find("Model is divergent"), std::string::npos) << c.name;
    EXPECT_NE(r.out.find("END OF SIMULATION"), std::string::npos) << c.name;
    EXPECT_GE(channel::steps_taken(r.out).size(), c.steps) << c.name;
  }
}

// A halving at the iteration limit that helped holds the run at the shorter
// length a while before it goes back to the one halved. A river of 20
// m^3/s over the dry bed steps of a cascade on an irregular mesh
// (tests/data/steady_cascade/cascade.2dm, written by tools/drying_cases.py
// --steady irr 300 24 0): every step at 18.75 s ends at the limit and its
// halving to 9.375 s helps; going back after every two steps threw away an
// attempt of 20 iterations for every step kept. The hold is carried by the
// hot-start file: the run continued from its file of 1 h takes the steps of
// the uninterrupted run and ends at its levels.
TEST(StepRedone, HalvingThatHelpedHoldsTheShorterStepAWhile) {
  const std::string data = std::string(VRX_TEST_DATA) + "/steady_cascade";
  auto cards = [](double hours, const std::string& start) {
    std::ostringstream c;
    c << "VRX_VERSION 5.0\nGRID_FILE cascade.2dm\nHYDRO_TIMESTEP 300 sec\nDURATION_RUN " << hours
      << " hrs\nDURATION_RAMP 0 hrs\nMANNINGS_N_CONSTANT 0.02\nHOT_START_TIME " << hours << " hrs\n"
      << start
      << "BOUNDARY_BEGIN\n  NAME river\n  NODESTRING cascade.2dm 1\n  FLUX_BEGIN\n    FLUX_VALUE 20.0 "
         "m^3/s/boundary\n  FLUX_END\nBOUNDARY_END\nBOUNDARY_BEGIN\n  NAME sea\n  NODESTRING cascade.2dm 2\n"
         "  WSE_BEGIN\n    WSE_CONSTANT 0.0\n  WSE_END\nBOUNDARY_END\nEND_PARAMETERS\n";
    return c.str();
  };
  auto redone = [](const std::string& out) {
    int n = 0;
    for (auto at = out.find("Time Step Reduced. Recalculating"); at != std::string::npos;
         at = out.find("Time Step Reduced. Recalculating", at + 1))
      ++n;
    return n;
  };
  const std::string whole = make_temp_dir("step_hold_whole");
  std::filesystem::copy_file(data + "/cascade.2dm", whole + "/cascade.2dm");
  write_file(whole + "/case.vxcards", cards(2.0, ""));
  const auto w = run_case(whole, "case", 1);
  ASSERT_EQ(w.exit_code, 0) << tail(w.out);
  const std::vector<double> steps = channel::steps_taken(w.out);
  ASSERT_GT(steps.size(), 400u);
  // Some steps are halved, but far fewer attempts are thrown away than
  // steps are kept.
  EXPECT_GT(redone(w.out), 0);
  EXPECT_LT(redone(w.out) * 10, static_cast<int>(steps.size())) << redone(w.out) << " of " << steps.size();

  const std::string part = make_temp_dir("step_hold_part");
  std::filesystem::copy_file(data + "/cascade.2dm", part + "/cascade.2dm");
  EXPECT_EQ(steps_of_continued_run(part, "case", cards(1.0, ""), cards(2.0, "INITIAL_STARTUP_FILE start.h5\n")), steps);
  constexpr std::size_t kCells = 480;  // the mesh's triangles
  const auto a = channel::read_hot_start(whole + "/Hot_Start.h5", kCells).level;
  const auto b = channel::read_hot_start(part + "/Hot_Start.h5", kCells).level;
  ASSERT_EQ(a.size(), kCells + 1);
  EXPECT_EQ(a, b);
}

// How many attempts a run's screen output says were thrown away (a step
// taken again shorter, or restored to its attempt at the limit).
int attempts_thrown_away(const std::string& out) {
  int n = 0;
  for (const char* what : {"Time Step Reduced. Recalculating", "Time Step Restored. Recalculating"})
    for (auto at = out.find(what); at != std::string::npos; at = out.find(what, at + 1)) ++n;
  return n;
}

// A failure at the iteration limit is an attempt at the limit: its halving
// is judged like any other, and a halving that grew or ended at the limit
// worse takes the step back to the attempt at the limit. The thin channel
// (a drying basin joined by a channel one square wide to a sea basin under
// a tide of 1 m) on triangles whose nodes are moved by up to a third of
// their 10 m squares (tests/data/thin_channel/thin_rough13.2dm, written by
// tools/drying_cases.py --thin rough 1800 12 13): at 1800 s steps the
// flood's step at 11.7 h failed at the limit at 112.5 s (12 times its
// targets), its halving to 56 s failed at the limit further above them (15
// times), and each halving after it grew, down to 3.5 s, where the run
// stopped as divergent with no step restored. With the faces of walls and
// fronts moved along the face alone (a clipped offset no longer carries the
// level across them), held within the levels around them, the halvings of
// that flood help and no step is restored: the run keeps its 12 h (a step
// restored: HalvingThatFailsIsRestoredToTheStepAtTheLimit).
TEST(StepRedone, HalvingThatMadeItWorseGoesBackToTheStepAtTheLimit) {
  struct Case {
    const char* mesh;
    int dt;
  };
  const Case cases[] = {{"thin_rough13.2dm", 1800}};
  for (const Case& c : cases) {
    const std::string data = std::string(VRX_TEST_DATA) + "/thin_channel";
    const std::string dir = make_temp_dir(std::string("step_worse_") + std::to_string(c.dt));
    std::filesystem::copy_file(data + "/" + c.mesh, dir + "/thin.2dm");
    std::filesystem::copy_file(data + "/tide.xys", dir + "/tide.xys");
    std::ostringstream cards;
    cards << "VRX_VERSION 5.0\nGRID_FILE thin.2dm\nHYDRO_TIMESTEP " << c.dt
          << " sec\nDURATION_RUN 12 hrs\nDURATION_RAMP 0 hrs\nMANNINGS_N_CONSTANT 0.025\n"
             "BOUNDARY_BEGIN\n  NAME sea\n  NODESTRING thin.2dm 1\n  WSE_BEGIN\n    WSE_CURVE tide.xys\n"
             "  WSE_END\nBOUNDARY_END\nEND_PARAMETERS\n";
    write_file(dir + "/case.vxcards", cards.str());
    const auto r = run_case(dir, "case", 1);
    EXPECT_EQ(r.exit_code, 0) << c.mesh << "\n" << tail(r.out);
    EXPECT_EQ(r.out.find("Model is divergent"), std::string::npos) << c.mesh;
    EXPECT_NE(r.out.find("END OF SIMULATION"), std::string::npos) << c.mesh;
  }
}

// A halving at the iteration limit that grows, or ends at the limit further
// above its targets, takes the step back to its attempt at the limit: the
// step is taken again at that length from its start and kept, and the run
// goes on with its water. Each row's first step shows it:
//   sill  the sill basins (a flat, a sill and a deep basin filled and
//       drained by a tidal flux, a river of 0.2 m^3/s) on parallelograms
//       sheared off square (tests/data/step_restored/sill_shear2.2dm,
//       written by tools/drying_cases.py --sill shear 1800 2 2; smallest
//       angle 38.7 degrees): the first 1800 s step, as the river's first
//       water spreads over the dry west end of the flat and the ebb starts
//       to draw the deep basin down, ends at the iteration limit 83 times
//       above its pressure target; halved to 900 s, it ends at the limit
//       335 times above it. The step is kept at 1800 s; the next converges.
//   thin  the thin channel (a drying basin joined by a channel one square
//       wide to a sea basin under a tide of 1 m) on a mesh of
//       quadrilaterals and triangles (tests/data/step_restored/
//       thin_mixed3.2dm, written by tools/drying_cases.py --thin mixed 3600
//       2 3; smallest angle 19.0 degrees): the first 3600 s step, as the
//       tide begins to rise, ends at the iteration limit; halved to 1800 s
//       it grows away in the dry far corner of the drying basin (levels 10 m
//       below its bed). The step is kept at 3600 s; the next one grows at
//       every length down to 112.5 s, where it converges.
// The retaken attempt starts from the step's start as the attempt at the
// limit did, and iterates as it did, line for line. At one thread and at
// three the runs take the same steps.
TEST(StepRedone, HalvingThatFailsIsRestoredToTheStepAtTheLimit) {
  struct Case {
    const char* name;
    const char* mesh;  // under tests/data/step_restored
    const char* tide;
    int dt;               // s
    const char* manning;  // the bed's Manning n
    const char* cards;    // the boundaries
  };
  const Case cases[] = {
      {"sill", "sill_shear2.2dm", "sill_tide.xys", 1800, "0.02",
       "BOUNDARY_BEGIN\n  NAME river\n  NODESTRING case.2dm 1\n  FLUX_BEGIN\n    FLUX_VALUE 0.2 m^3/s/boundary\n"
       "  FLUX_END\nBOUNDARY_END\nBOUNDARY_BEGIN\n  NAME tide\n  NODESTRING case.2dm 2\n  FLUX_BEGIN\n"
       "    FLUX_UNITS m^3/s/boundary\n    FLUX_CURVE tide.xys\n  FLUX_END\nBOUNDARY_END\n"},
      {"thin", "thin_mixed3.2dm", "thin_tide.xys", 3600, "0.025",
       "BOUNDARY_BEGIN\n  NAME sea\n  NODESTRING case.2dm 1\n  WSE_BEGIN\n    WSE_CURVE tide.xys\n  WSE_END\n"
       "BOUNDARY_END\n"},
  };
  const std::string data = std::string(VRX_TEST_DATA) + "/step_restored";
  for (const Case& c : cases) {
    std::vector<double> steps_at_one;
    for (int threads : {1, 3}) {
      const std::string name = std::string(c.name) + " at " + std::to_string(threads) + " threads";
      const std::string dir = make_temp_dir(std::string("step_restored_") + c.name + std::to_string(threads));
      std::filesystem::copy_file(data + "/" + c.mesh, dir + "/case.2dm");
      std::filesystem::copy_file(data + "/" + c.tide, dir + "/tide.xys");
      write_file(dir + "/case.vxcards", "VRX_VERSION 5.0\nGRID_FILE case.2dm\nHYDRO_TIMESTEP " + std::to_string(c.dt) +
                                            " sec\nDURATION_RUN 2 hrs\nDURATION_RAMP 0 hrs\nMANNINGS_N_CONSTANT " +
                                            c.manning + "\nWATER_BALANCE ON\n" + c.cards +
                                            "END_PARAMETERS\n");
      const auto r = run_case(dir, "case", threads);
      ASSERT_EQ(r.exit_code, 0) << name << "\n" << tail(r.out);
      EXPECT_EQ(r.out.find("Model is divergent"), std::string::npos) << name;
      EXPECT_NE(r.out.find("END OF SIMULATION"), std::string::npos) << name;
      // One step restored: the first, to its attempt at the full step.
      const std::string restored = "Time Step Restored. Recalculating";
      const auto at = r.out.find(restored);
      ASSERT_NE(at, std::string::npos) << name << "\n" << tail(r.out);
      EXPECT_EQ(r.out.find(restored, at + 1), std::string::npos) << name;
      char head[64];
      std::snprintf(head, sizeof head, "ntime=       1,  dt=%8.3f", static_cast<double>(c.dt));
      const auto first = r.out.find(head), retaken = r.out.find(head, at);
      ASSERT_LT(first, at) << name;
      ASSERT_NE(retaken, std::string::npos) << name;
      EXPECT_LT(r.out.find("Time Step Reduced. Recalculating", first), at) << name;
      // The retaken attempt's residual lines are those of the attempt at the
      // limit.
      auto iterations = [&](std::size_t from) {
        const auto end = r.out.find("WSE(", from);
        return end == std::string::npos ? std::string() : r.out.substr(from, end - from);
      };
      EXPECT_FALSE(iterations(first).empty()) << name;
      EXPECT_EQ(iterations(retaken), iterations(first)) << name;
      // Kept at its length above its targets, and counted so.
      const std::vector<double> steps = channel::steps_taken(r.out);
      ASSERT_GE(steps.size(), 2u) << name;
      EXPECT_EQ(steps[0], c.dt) << name;
      EXPECT_NE(r.out.find("Steps kept at the iteration limit above their residual targets: 1 of"),
                std::string::npos) << name;
      // The water the boundaries brought is the water held.
      const std::string key = "Cumulative Water Percent Mass Error:";
      const auto w = r.out.rfind(key);
      ASSERT_NE(w, std::string::npos) << name << "\n" << tail(r.out);
      EXPECT_LT(std::fabs(std::stod(r.out.substr(w + key.size()))), 1.0e-3) << name;
      EXPECT_EQ(r.out.find("not closed"), std::string::npos) << name;
      if (threads == 1)
        steps_at_one = steps;
      else
        EXPECT_EQ(steps, steps_at_one) << name;
    }
  }
}

// The stay at a shorter length follows any halving, whatever ended the
// attempt: one that grew or failed at the limit as well as one accepted at
// the limit above its targets. The closed cascade (a river of 1 m^3/s over
// the dry bed steps of a channel closed at its east end) on right triangles
// with alternating diagonals (tests/data/closed_cascade/cascade.2dm,
// written by tools/drying_cases.py --closed alt 300 2 0) at 300 s: its
// attempts at 37.5 s fail at the limit where the water drops off a step and
// converge at 18.75 s. Going back after two steps, or
// after one step converged at 37.5 s, the run threw an attempt away for
// every five steps it kept in its first 2 h (65 of 322).
TEST(StepRedone, StayAfterAnyHalving) {
  const std::string data = std::string(VRX_TEST_DATA) + "/closed_cascade";
  const std::string dir = make_temp_dir("step_stay_grew");
  std::filesystem::copy_file(data + "/cascade.2dm", dir + "/cascade.2dm");
  write_file(dir + "/case.vxcards",
             "VRX_VERSION 5.0\nGRID_FILE cascade.2dm\nHYDRO_TIMESTEP 300 sec\nDURATION_RUN 2 hrs\n"
             "DURATION_RAMP 0 hrs\nMANNINGS_N_CONSTANT 0.02\nBOUNDARY_BEGIN\n  NAME river\n"
             "  NODESTRING cascade.2dm 1\n  FLUX_BEGIN\n    FLUX_VALUE 1.0 m^3/s/boundary\n  FLUX_END\n"
             "BOUNDARY_END\nEND_PARAMETERS\n");
  const auto r = run_case(dir, "case", 1);
  ASSERT_EQ(r.exit_code, 0) << tail(r.out);
  const std::size_t steps = channel::steps_taken(r.out).size();
  const int thrown = attempts_thrown_away(r.out);
  ASSERT_GT(steps, 200u);
  EXPECT_GT(thrown, 0);
  // Now one attempt thrown away for some twenty steps kept.
  EXPECT_LT(thrown * 10, static_cast<int>(steps)) << thrown << " of " << steps;
}

}  // namespace vrx::test::step_redone
