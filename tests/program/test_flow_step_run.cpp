// A closed basin at rest run by the program: every step keeps the water
// level and the water still.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "support/test_support.h"

namespace vrx {
namespace {

TEST(FlowStepRun, ClosedBasinWithBeachStaysAtRest) {
  const std::string dir = test::make_temp_dir("lake");
  std::ostringstream g;
  const int nx = 100, ny = 10;  // ten rows keep the suite quick
  g << "GRID_TYPE REGULAR\nGRID_ORIGIN_X 0.0 m\nGRID_ORIGIN_Y 0.0 m\n"
    << "GRID_NUMBER_CELLS_X " << nx << "\nGRID_NUMBER_CELLS_Y " << ny << "\n"
    << "GRID_RESOLUTION_X 50.0 m\nGRID_RESOLUTION_Y 50.0 m\nGRID_DEPTHS_BEGIN\n";
  // Bed from -5 m in the west to +1 m in the east (a dry beach).
  for (int iy = 0; iy < ny; ++iy)
    for (int ix = 0; ix < nx; ++ix) g << 5.0 - 6.0 * (ix + 0.5) / nx << "\n";
  g << "GRID_DEPTHS_END\n";
  test::write_file(dir + "/lake.cart", g.str());
  test::write_file(dir + "/lake.vxcards",
                   "GRID_FILE lake.cart\nHYDRO_TIMESTEP 60 sec\nDURATION_RUN 1.0 hrs\n"
                   "NUM_THREADS 1\nEND_PARAMETERS\n");
  const auto r = test::run_command(std::string(VRX2D_EXE) + " lake.vxcards", dir);
  ASSERT_EQ(r.exit_code, 0) << r.out;
  EXPECT_NE(r.out.find("ntime=       1,  dt=  60.000, time= 6.00000E+01\n"
                       " Flow: iter    p_res          U_res          V_res\n"),
            std::string::npos)
      << r.out;
  int lines = 0;
  std::istringstream in(r.out);
  for (std::string l; std::getline(in, l);) {
    if (l.rfind("  WSE(", 0) != 0) continue;
    ++lines;
    EXPECT_NE(l.find(")=   0.0000, U("), std::string::npos) << l;
    EXPECT_NE(l.find(")=  0.000, V("), std::string::npos) << l;
    EXPECT_EQ(l.substr(l.size() - 6), " 0.000") << l;
  }
  EXPECT_EQ(lines, 60);
  EXPECT_NE(r.out.find("END OF SIMULATION"), std::string::npos);
}

// The program sets its wait policy before the parallel run-time reads it,
// without starting itself anew (as a debugger or valgrind needs): the
// run-time's own display of its settings shows the short spin, or the
// user's choice.
TEST(FlowStepRun, WaitPolicyReachesTheRunTimeInOneProcess) {
  const std::string dir = test::make_temp_dir("lake_wait_policy");
  std::ostringstream g;
  g << "GRID_TYPE REGULAR\nGRID_ORIGIN_X 0.0 m\nGRID_ORIGIN_Y 0.0 m\nGRID_NUMBER_CELLS_X 4\n"
    << "GRID_NUMBER_CELLS_Y 4\nGRID_RESOLUTION_X 50.0 m\nGRID_RESOLUTION_Y 50.0 m\nGRID_DEPTHS_BEGIN\n";
  for (int c = 0; c < 16; ++c) g << "5.0\n";
  g << "GRID_DEPTHS_END\n";
  test::write_file(dir + "/lake.cart", g.str());
  test::write_file(dir + "/lake.vxcards",
                   "GRID_FILE lake.cart\nHYDRO_TIMESTEP 60 sec\nDURATION_RUN 0.02 hrs\nEND_PARAMETERS\n");
  struct Case {
    const char* env;
    const char* shown;
  };
  for (const Case& c : {Case{"", "GOMP_SPINCOUNT = '10000'"}, Case{"GOMP_SPINCOUNT=500 ", "GOMP_SPINCOUNT = '500'"}}) {
    const auto r = test::run_command("env -u OMP_WAIT_POLICY -u GOMP_SPINCOUNT " + std::string(c.env) +
                                         "OMP_DISPLAY_ENV=verbose " + std::string(VRX2D_EXE) + " lake.vxcards 2>&1",
                                     dir);
    ASSERT_EQ(r.exit_code, 0) << r.out;
    const auto display = r.out.find("OPENMP DISPLAY ENVIRONMENT BEGIN");
    if (display == std::string::npos) GTEST_SKIP() << "the parallel run-time does not display its settings";
    EXPECT_NE(r.out.find(c.shown), std::string::npos) << r.out.substr(display, 2000);
    // One process: the run-time started once.
    EXPECT_EQ(r.out.find("OPENMP DISPLAY ENVIRONMENT BEGIN", display + 1), std::string::npos);
  }
}

// Without a thread card the small lake takes one thread and says why; a
// run started without a wait policy in its environment (the program then
// restarts itself with the passive one) runs once: one banner, one summary.
TEST(FlowStepRun, DefaultThreadsAndWaitPolicy) {
  const std::string dir = test::make_temp_dir("lake_threads");
  std::ostringstream g;
  const int nx = 20, ny = 5;
  g << "GRID_TYPE REGULAR\nGRID_ORIGIN_X 0.0 m\nGRID_ORIGIN_Y 0.0 m\n"
    << "GRID_NUMBER_CELLS_X " << nx << "\nGRID_NUMBER_CELLS_Y " << ny << "\n"
    << "GRID_RESOLUTION_X 50.0 m\nGRID_RESOLUTION_Y 50.0 m\nGRID_DEPTHS_BEGIN\n";
  for (int c = 0; c < nx * ny; ++c) g << "5.0\n";
  g << "GRID_DEPTHS_END\n";
  test::write_file(dir + "/lake.cart", g.str());
  test::write_file(dir + "/lake.vxcards",
                   "GRID_FILE lake.cart\nHYDRO_TIMESTEP 60 sec\nDURATION_RUN 0.05 hrs\n"
                   "END_PARAMETERS\n");
  const auto r = test::run_command(
      "env -u OMP_WAIT_POLICY -u GOMP_SPINCOUNT -u OMP_NUM_THREADS " + std::string(VRX2D_EXE) +
          " lake.vxcards",
      dir);
  ASSERT_EQ(r.exit_code, 0) << r.out;
  EXPECT_NE(r.out.find("    Number of Threads used:       1\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("    Threads Set By:             "), std::string::npos) << r.out;
  const auto first = r.out.find("VRX2D Nearshore Flow and Wave Simulator");
  ASSERT_NE(first, std::string::npos);
  EXPECT_EQ(r.out.find("VRX2D Nearshore Flow and Wave Simulator", first + 1), std::string::npos);
  EXPECT_NE(r.out.find("END OF SIMULATION"), std::string::npos);
}

}  // namespace
}  // namespace vrx
