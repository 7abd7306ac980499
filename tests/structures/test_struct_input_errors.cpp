// Bad structure input stops the run with a message that names the card and
// its line (or the cell, or the file), and a non-zero exit status, with
// standard input at its end.
#include <gtest/gtest.h>

#include <string>

#include "salinity/sal_test_util.h"

namespace vrx {
namespace {

// A 6 x 3 basin of 10 m cells, 2 m deep (full ids 1..18 row by row).
const std::string kHead = "GRID_FILE basin.cart\nHYDRO_TIMESTEP 60 sec\nDURATION_RUN 0.1 hrs\n";
// One gate on cell 8, facing 2, with an opening height of 1. It has no schedule, so alone it
// already stops the run with "Tide gates defined without an operation schedule". The cases that
// look for a cell shared with another structure therefore add TIDE_GATE_OPERATION_SCHEDULE after
// it, so that the overlap is the fault left to report.
constexpr const char* kGate = "TIDE_GATE 1 1 8 1 2 0.6 0.6 1 -3 1\n";
// The block is left open: each case using it adds the remaining culvert cards and its own
// CULVERT_END. Cells 7 and 12 are the two ends of the basin's second row (ids 7 to 12), so the
// culvert joins two different wet cells.
constexpr const char* kCulvertHead = "CULVERT_BEGIN\n NUMBER_CULVERTS 1\n CELLS 7 12\n";

// Writes the basin and a control file made of kHead, the given cards and, unless end is false,
// END_PARAMETERS, then runs the model on them and returns its exit status and output. With end
// false the file stops right after the cards, which is how a block is made to meet the end of the
// file.
test::RunResult run_text(const std::string& tag, const std::string& cards, bool end = true) {
  const std::string dir = test::make_temp_dir(tag);
  test::write_file(dir + "/basin.cart", test::cart_text(6, 3, 10.0, [](int, int) { return 2.0; }));
  test::write_file(dir + "/m.vxcards", kHead + cards + (end ? "END_PARAMETERS\n" : ""));
  // The command runs inside dir, so basin.cart, m.vxcards and the missing.h5 of some cases are
  // looked up there by bare name.
  return test::run_command("OMP_NUM_THREADS=1 " + std::string(VRX2D_EXE) + " m.vxcards", dir);
}

TEST(StructureInputErrors, EachFaultStopsTheRunNamingWhere) {
  struct Case {
    std::string cards;
    bool end;                        // END_PARAMETERS after the cards
    std::vector<std::string> texts;  // in the report, in order
  } cases[] = {
      // Blocks read to their end card.
      {"TIDE_GATE_BEGIN\n NUMBER_TIDE_GATE 1\n", false,
       {"ERROR: Structure block not ended: TIDE_GATE_BEGIN", "Block begins at line 4", "the end of the file"}},
      {"TIDE_GATE_BEGIN\n NUMBER_TIDE_GATE 1\n SCHEDULE_BEGIN\n  OPERATION_TYPE REG\n", false,
       {"Structure block not ended: SCHEDULE_BEGIN", "line 6", "the end of the file"}},
      {"WEIR_BEGIN\n NUMBER_WEIRS 0\n", false, {"not ended: WEIR_BEGIN", "the end of the file"}},
      {"CULVERT_BEGIN\n NUMBER_CULVERTS 0\n", false, {"not ended: CULVERT_BEGIN", "the end of the file"}},
      {"RUBBLE_MOUND_BEGIN\n ROCK_DIAMETER_CONSTANT 1\n", false, {"not ended: RUBBLE_MOUND_BEGIN"}},
      {"WEIR_BEGIN\n NUMBER_WEIRS 0\nCULVERT_BEGIN\n", true,
       {"not ended: WEIR_BEGIN", "Found CULVERT_BEGIN at line 6 before its end card WEIR_END"}},
      {"WEIR_BEGIN\n NUMBER_WEIRS 0\n", true, {"Found END_PARAMETERS at line 6"}},
      // Each kind once; sizing cards first; counts and ends.
      {"WEIR 0\nWEIR 0\n", true, {"Invalid Card Specification", "Weirs are already defined", "line 5"}},
      {"CULVERT 0\nCULVERT_BEGIN\n NUMBER_CULVERTS 0\nCULVERT_END\n", true, {"Culverts are already defined", "line 5"}},
      {"WEIR_BEGIN\n NUMBER_WEIRS 1\n CELLS 1\nWEIR_END\n", true, {"NUM_CELL_WEIRS must come before CELLS", "line 6"}},
      {"TIDE_GATE_BEGIN\n NUMBER_TIDE_GATE 1\n SCHEDULE_BEGIN\n  REG_START_TIME 0\n", true,
       {"NUM_CONTROL_ELEMENT must come before REG_START_TIME", "line 7"}},
      {"WEIR -1\n", true, {"A count must not be negative", "line 4"}},
      {"WEIR 2 3 2 1 2 3\n", true, {"End positions must not fall", "line 4"}},
      {"WEIR 1\n 1 7 1 2 1 0.5 0.5 0 1\n", true, {"must stand on the card's own line", "line 4"}},
      {"WEIR 1 x\n", true, {"not a whole number", "line 4"}},
      {"TIDE_GATE_OPERATION_SCHEDULE 1 0\n", true, {"needs the tide gates defined before it", "line 4"}},
      {"TIDE_GATE 1 1 8 1 2 0.6 0.6 1 -3 1\nTIDE_GATE_OPERATION_SCHEDULE 1 0\n 7\n", true,
       {"A regular tide gate needs three schedule values"}},
      {"TIDE_GATE 1 1 8 1 2 0.6 0.6 1 -3 1\nTIDE_GATE_OPERATION_SCHEDULE 1 3 0 0 6\n", true,
       {"REG_OPEN_FREQUENCY", "must be greater than 0"}},
      // A designated gate's last start time without its duration.
      {"TIDE_GATE 1 1 8 1 2 0.6 0.6 1 -3 1\nTIDE_GATE_OPERATION_SCHEDULE 2 3 0.1 0.5 1.0\n", true,
       {"A designated tide gate's schedule values are pairs of start time and open duration",
        "Tide gate: 1, schedule values: 3"}},
      {std::string(kGate), true, {"Tide gates defined without an operation schedule"}},
      {"TIDE_GATE 1 1 8 1 5 0.6 0.6 1 -3 1\n", true, {"ORIENTATION must be a face direction 1 to 4", "line 4"}},
      {"TIDE_GATE 1 1 8 1 2 0.6 0.6 0 -3 1\n", true, {"OPEN_HEIGHT must be greater than 0", "line 4"}},
      {"WEIR 1 1 99 1 2 1 0.5 0.5 0 1\n", true, {"Problem mapping cell from full grid to active", "Cell 99 is not a cell of the grid"}},
      // A cell belongs to one structure.
      {std::string(kGate) + "TIDE_GATE_OPERATION_SCHEDULE 4 0\nWEIR 1 1 8 1 2 1 0.5 0.5 0 1\n", true,
       {"A cell belongs to one structure: cell 8 is in tide gate 1 and in weir 1"}},
      {"WEIR 1 1 8 1 2 1 0.5 0.5 0 2\nRUBBLE_MOUND 1 1 8 1.0 0.4 3\n", true,
       {"cell 8 is in weir 1 and in rubble mound 1"}},
      {std::string(kGate) + "TIDE_GATE_OPERATION_SCHEDULE 4 0\n"
                            "CULVERT 1 12 8 2 0 2 1 -3 -3 20 0.5 0.5 0.5 0.5 0.04 0.02 0 0\n",
       true, {"cell 8 is in tide gate 1 and in culvert 1 (sea end)"}},
      // Culverts: required values, barrel shape, losses.
      {std::string(kCulvertHead) + " WIDTH 2\n HEIGHT 1\n INVERT_ELEVATIONS -3 -3\n OUTFLOW_ANGLES 0 0\nCULVERT_END\n",
       true, {"Culvert 1 has no LENGTH", "line 4"}},
      {std::string(kCulvertHead) + " TYPE CIRCULAR\n RADIUS 0.5\n HEIGHT 1.5\n LENGTH 10\n INVERT_ELEVATIONS -3 -3\n"
                                   " OUTFLOW_ANGLES 0 0\nCULVERT_END\n",
       true, {"the HEIGHT of a circular barrel must not exceed its diameter"}},
      {"CULVERT 1 7 12 3 0 2 1 -3 -3 20 0.5 0.5 0.5 0.5 0.04 0.02 0 0\n", true,
       {"TYPE must be 1 (circular) or 2 (box)", "line 4"}},
      {"CULVERT 1 7 12 2 0 2 1 -3 -3 20 0 0 0 0 0 0.02 0 0\n", true, {"must add up to more than 0"}},
      // Rubble mounds and vegetation.
      {"RUBBLE_MOUND 1 1 5 1.0 1.5 3\n", true, {"The porosity must lie in (0, 1]", "line 4"}},
      {"RUBBLE_MOUND 1 1 5 0 0.4 3\n", true, {"The rock diameter must be greater than 0", "line 4"}},
      {"RUBBLE_MOUND 1 1 5 1.0 0.4 5\n", true, {"FORCHHEIMER_COEFF_METHOD must be 1, 2, 3 or 4", "line 4"}},
      {"RUBBLE_MOUND_BEGIN\n RUBBLE_MOUND_DATASET missing.h5 \"Datasets/M\"\nRUBBLE_MOUND_END\n", true,
       {"missing.h5"}},
      {"INCLUDE_VEGETATION ON\nVEGETATION_STEM_DENSITY missing.h5 \"Datasets/N\"\n", true, {"missing.h5"}},
      {"INCLUDE_VEGETATION ON\n", true, {"Vegetation drag is on without a stem density"}},
  };
  for (const Case& c : cases) {
    const auto r = run_text("struct_err", c.cards, c.end);
    // The status must be exactly 1, so a run that ends with some other non-zero status fails here
    // too.
    EXPECT_EQ(r.exit_code, 1) << c.cards << r.out;
    std::size_t at = 0;
    for (const std::string& t : c.texts) {
      const std::size_t p = r.out.find(t, at);
      // Only the last 1500 characters of the output are shown; shorter output is shown whole.
      EXPECT_NE(p, std::string::npos) << c.cards << "\nmissing: " << t << "\n" << r.out.substr(r.out.size() > 1500 ? r.out.size() - 1500 : 0);
      // A missed text leaves the position alone. Storing npos would make the searches for the
      // remaining texts fail as well and hide which one is really absent.
      if (p != std::string::npos) at = p;
    }
    // A fault must stop the run before its normal end, not merely change the exit status
    // afterwards.
    EXPECT_EQ(r.out.find("END OF SIMULATION"), std::string::npos) << c.cards;
  }
}

// Structures need a Cartesian or telescoping grid: on a 2dm mesh every kind
// stops the set-up with one message naming the kind, its card and line (the
// mound of a dataset block among them, whose cells a mesh cannot map).
TEST(StructureInputErrors, EveryStructureKindIsRefusedOnAMesh) {
  struct Case {
    std::string cards, kind;
  } cases[] = {
      {"TIDE_GATE 1 1 1 1 2 0.6 0.6 1 -3 1\nTIDE_GATE_OPERATION_SCHEDULE 4 0\n", "Tide gates of the TIDE_GATE card, line 4"},
      {"WEIR_BEGIN\n NUMBER_WEIRS 1\n NUM_CELL_WEIRS 1\n CELLS 1\n DISTRIBUTION_COEFFICIENT 1\n ORIENTATION 2\n"
       " TYPE 1\n FLOW_COEFFICIENT 0.5 0.5\n CREST_ELEVATION 0\n METH 1\nWEIR_END\n",
       "Weirs of the WEIR_BEGIN card, line 4"},
      {"\nCULVERT 1 1 2 2 0 2 1 -3 -3 20 0.5 0.5 0.5 0.5 0.04 0.02 0 0\n", "Culverts of the CULVERT card, line 5"},
      {"RUBBLE_MOUND 1 2 1 2 1.0 0.4 3\n", "Rubble mounds of the RUBBLE_MOUND card, line 4"},
      {"RUBBLE_MOUND_BEGIN\n RUBBLE_MOUND_DATASET mound.h5 \"Datasets/Mound\"\n ROCK_DIAMETER_CONSTANT 1.0\n"
       " STRUCTURE_POROSITY_CONSTANT 0.4\n STRUCTURE_BASE_DEPTH_CONSTANT 2.0\n FORCHHEIMER_COEFF_METHOD 3\n"
       "RUBBLE_MOUND_END\n",
       "Rubble mounds of the RUBBLE_MOUND_BEGIN card, line 4"},
  };
  for (const Case& c : cases) {
    const std::string dir = test::make_temp_dir("struct_mesh");
    // Only the RUBBLE_MOUND_DATASET case names this file. It has to exist there, so that the
    // refusal of the mesh is tested and not a missing dataset.
    test::write_scalar_dataset(dir + "/mound.h5", "Datasets/Mound", {1, 1, 0, 0, 0, 0});
    test::write_file(dir + "/m.vxcards", "GRID_FILE " + std::string(VRX_TEST_DATA) +
                                             "/grid_tri_quad.2dm\nHYDRO_TIMESTEP 60 sec\nDURATION_RUN 0.1 hrs\n" +
                                             c.cards + "END_PARAMETERS\n");
    const auto r = test::run_command("OMP_NUM_THREADS=1 " + std::string(VRX2D_EXE) + " m.vxcards", dir);
    EXPECT_EQ(r.exit_code, 1) << c.cards << r.out;
    // Both lines of the message are matched as one string, so the kind must follow directly under
    // the refusal.
    const std::string msg = "ERROR: Structures need a Cartesian or telescoping grid; the grid is a 2dm mesh\n  " +
                            c.kind + " of m.vxcards";
    EXPECT_NE(r.out.find(msg), std::string::npos) << c.cards << r.out;
  }
}

// Unknown cards inside blocks: a warning with the line, the block goes on,
// and the end of the run counts them with the top level's.
TEST(StructureInputErrors, UnknownBlockCardsAreReported) {
  const auto r = run_text("struct_warn",
                          "TIDE_GATE_BEGIN\n NUMBER_TIDE_GATE 0\n ! a comment\n SCHEDULE_BEGIN\n  TYPO 1\n"
                          " SCHEDULE_END\nTIDE_GATE_END\nCULVERT_BEGIN\n # comment\n NUMBER_CULVERTS 0\n CULVERTS 2\n"
                          "CULVERT_END\nRUBBLE_MOUND 0\nINCLUDE_VEGETATION OFF\nAFTER 1\n");
  EXPECT_EQ(r.exit_code, 0) << r.out;
  // Comment lines inside a block, begun with ! or #, must not be taken for unknown cards.
  EXPECT_EQ(r.out.find("WARNING: !"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("WARNING: #"), std::string::npos);
  // The warning names the innermost block, SCHEDULE_BEGIN, not the TIDE_GATE_BEGIN around it.
  EXPECT_NE(r.out.find("WARNING: TYPO not found in block SCHEDULE_BEGIN: line 8 of m.vxcards"), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("WARNING: CULVERTS not found in block CULVERT_BEGIN: line 14 of m.vxcards"),
            std::string::npos);
  // AFTER stands behind all the blocks, so its warning shows that reading went on at the top level
  // once they had closed.
  EXPECT_NE(r.out.find(" AFTER not found"), std::string::npos);
  EXPECT_EQ(r.out.find("INCLUDE_VEGETATION not found"), std::string::npos);
  // The summary lists block and top-level cards together in file order. The count is part of the
  // match, so one more unread card would fail it.
  EXPECT_NE(r.out.find("3 cards of the control file were not read by any part of the program:\n"
                       "  TYPO (line 8), CULVERTS (line 14), AFTER (line 18)"),
            std::string::npos);
}

}  // namespace
}  // namespace vrx
