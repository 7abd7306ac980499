// Runs of the program with boundary cards: a bad block stops the run at its
// card, and a declared boundary drives the run.
#include <filesystem>

#include "boundary/boundary_test_util.h"

namespace vrx::test {
namespace {

#ifdef VRX2D_EXE
// Runs the built program as a separate process inside the test's own directory, so these tests see
// only what a user sees: its exit code and its printed text.
class BoundaryRun : public BoundaryTest {
 public:
  RunResult run(const std::string& cards) {
    std::filesystem::copy_file(data("bnd_grid_6x5.cart"), dir + "/case_grid.cart");
    put("strings.bid", "1\n2\n25 19\n");
    put("case.vxcards", "GRID_FILE case_grid.cart\nHYDRO_TIMESTEP 60.0 sec\nDURATION_RUN 0.1 hrs\n" + cards +
                            "END_PARAMETERS\n");
    return run_command(std::string(VRX2D_EXE) + " case.vxcards", dir);
  }
};

TEST_F(BoundaryRun, ABlockWithoutItsEndCardStopsNamingItsLine) {
  const RunResult r = run("BOUNDARY_BEGIN\n  CELLSTRING strings.bid 1\n  WSE_BEGIN\n    WSE_CONSTANT 0.5\n"
                          "BOUNDARY_END\n");
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.out.find("ERROR: Boundary block not ended: WSE_BEGIN\n  Block begins at line 6"), std::string::npos)
      << r.out;
}

TEST_F(BoundaryRun, ADeclaredBoundaryDrivesTheRun) {
  const RunResult r = run("BOUNDARY_BEGIN\n  CELLSTRING strings.bid 1\n  WSE_BEGIN\n    WSE_CONSTANT 0.5\n"
                          "  WSE_END\nBOUNDARY_END\n");
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_NE(r.out.find("END OF SIMULATION"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find(" not found"), std::string::npos) << r.out;
}
#endif

}  // namespace
}  // namespace vrx::test
