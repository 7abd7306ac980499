// The derivative cards and the operator set-up as a user meets them in a
// flow run, and the bed slopes the set-up leaves on the grid.
#include <gtest/gtest.h>

#include <string>

#include "discretisation/discr_test_util.h"

namespace vrx::test {
namespace {

#ifdef VRX2D_EXE
// The first test writes a card file and a grid into a new directory for each RunCase, runs the
// built program there, and checks its exit code and that the expected text is both on the screen
// and in the diagnostics file; it exists only where VRX2D_EXE is defined. The second test stays in
// the process: it puts a planar bed on the shared grid, runs the operator set-up, then the bed
// gradient, then the face interpolation that uses that gradient.
struct RunCase {
  const char* what;
  bool telescoping;
  const char* card;
  int exit_code;
  const char* expect;  // text of the screen and of VRX_DIAG.txt
};

TEST(DerivativeRuns, CardsAndGridsAsAUserTriesThem) {
  const RunCase cases[] = {
      {"lower-case method", false, "SPATIAL_DERIVATIVE cbgg", 1,
       "ERROR: Invalid spatial derivative method or scheme"},
      {"finite differences on a telescoping grid", true, "SPATIAL_DERIVATIVE CBFD", 1,
       "ERROR: Cannot use CBFD scheme for Telescoping or Unstructured Grids"},
      {"node-based method", false, "SPATIAL_DERIVATIVE NBGG", 0,
       "WARNING: Spatial derivative method not available: NBGG\n  Using CBGG"},
      {"least squares with a limiter", true,
       "SPATIAL_DERIVATIVE CBWLSFS\nSLOPE_LIMITER BJ\nINVERSE_DISTANCE_POWER 2", 0, "END OF SIMULATION"},
  };
  for (const RunCase& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string dir = make_temp_dir("derrun");
    std::string grid_card;
    if (c.telescoping) {
      write_file(dir + "/g.tel", data_file("grid_two_level.tel"));
      grid_card = "TELESCOPING g.tel\n";
    } else {
      write_file(dir + "/g.cart", cart_text({20, 20, 20}, {20, 20}));
      grid_card = "GRID_FILE g.cart\n";
    }
    // The card under test follows the grid card and ends without a newline, so the next literal
    // starts with one. A 600 s step in a one-hour run is nominally six steps, which keeps the good
    // cases short.
    write_file(dir + "/m.vxcards", grid_card + c.card +
                                       "\nHYDRO_TIMESTEP 600 sec\nDURATION_RUN 1.0 hrs\n"
                                       "END_PARAMETERS\n");
    const RunResult r = run_command(std::string(VRX2D_EXE) + " m.vxcards", dir);
    EXPECT_EQ(r.exit_code, c.exit_code) << r.out;
    EXPECT_NE(r.out.find(c.expect), std::string::npos) << r.out;
    EXPECT_NE(read_file(dir + "/VRX_DIAG.txt").find(c.expect), std::string::npos);
  }
}
#endif

using BedSlopes = DiscrTest;

// The set-up's bed slopes and face bed of a basin with a planar bed.
TEST_F(BedSlopes, PlanarBedGivesItsSlopeEverywhere) {
  for (Kind kind : {Kind::Cart, Kind::Tel}) {
    // The framework calls SetUp once before the body; calling it again here gives each kind of
    // grid a newly prepared fixture.
    SetUp();
    if (kind == Kind::Cart) {
      cart({10, 15, 10, 20}, {10, 10, 12});
    } else {
      load(kind, data_file("grid_two_level.tel"));
    }
    grid.zb = field([](float x, float y) { return -2.0f + 0.01f * x - 0.02f * y; });
    DER_SETUP(all_wet(), true);
    // The slopes must be filled before the next call, which takes dzbx and dzby to carry the bed
    // from cell centres to faces.
    DER_GRAD_EVAL_SETTLED(DER_OP_BED, grid.zb, grid.dzbx, grid.dzby);
    INTERP_SCAL_CELL2FACE(grid.zb, 0, grid.zbk, all_wet(), true, &grid.dzbx, &grid.dzby);
    for (int i = 1; i <= grid_sizes.NCELLS; ++i) {
      EXPECT_NEAR(grid.dzbx(i), 0.01f, 2e-6f) << i;
      EXPECT_NEAR(grid.dzby(i), -0.02f, 2e-6f) << i;
      for (int k = 1; k <= grid.ncface(i); ++k) {
        // The face point is the cell centre plus the offset rx, ry; at x = 10, y = 5 the plane
        // gives -2 + 0.1 - 0.1 = -2.0.
        const float exact = -2.0f + 0.01f * (grid.x(i) + grid.rx(k, i)) -
                            0.02f * (grid.y(i) + grid.ry(k, i));
        const int n = grid.cell2cell(k, i);
        // Only faces whose exact bed lies between the beds of the two cells are compared: with
        // beds of -2.0 and -2.1 a face at -2.05 is checked and one at -2.12 is passed over.
        if (exact >= std::min(grid.zb(i), grid.zb(n)) && exact <= std::max(grid.zb(i), grid.zb(n))) {
          EXPECT_NEAR(grid.zbk(k, i), exact, 1e-5f) << i << " " << k;
        }
      }
    }
  }
}

}  // namespace
}  // namespace vrx::test
