// Structure cards, set-up and summary: the block and one-line readers fill
// the same lists, the Forchheimer coefficients of each formula, the bed
// under each kind of structure, and the summary's culvert table.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "base/cards.h"
#include "boundary/bound_terms.h"
#include "flow/flow_test_util.h"
#include "grid/grid_data.h"
#include "structures/struct_test_util.h"
#include "structures/structures.h"

namespace vrx {
namespace {

using test::read_structure_cards;

// Copies the whole array into a vector so that one EXPECT_EQ compares the length and every
// element. The comparison is exact, which holds because the expected lists use the same decimal
// values, rounded to float in the same way.
std::vector<float> values_of(const Array1<float>& a) { return std::vector<float>(a.data(), a.data() + a.size()); }

TEST(StructureCards, BlocksAndOneLineCardsFillTheSameLists) {
  struct Case {
    const char* what;
    std::string text;
    // Running cell counts with a leading 0: structure g owns list entries ends[g-1]+1 to ends[g].
    // Two gates of 2 and 3 cells give 0, 2, 5. The block states the counts (2 3), the one-line
    // card the running ends (2 5), and both must arrive here as the same list.
    std::vector<int> ends;
    std::vector<int> cells;
  } cases[] = {
      {"gate block",
       "TIDE_GATE_BEGIN\n NUMBER_TIDE_GATE 2\n NUM_CELL_TIDE_GATE 2 3\n CELLS 1 2 3 4 5\n"
       " DISTRIBUTION_COEFFICIENT 1 1 1 1 1\n ORIENTATION 2 4\n FLOW_COEFFICIENT 0.6 0.5 0.7 0.4\n"
       " OPEN_HEIGHT 1 2\n BOTTOM_ELEVATION -3 -2\n METH 1 2\nTIDE_GATE_END\n",
       {0, 2, 5}, {1, 2, 3, 4, 5}},
      {"gate card, values on the next lines",
       "TIDE_GATE 2 2 5 1 2 3\n 4 5 1 1 1 1 1\n 2 0.6 0.5 1 -3 1  4 0.7 0.4 2 -2 2\n", {0, 2, 5}, {1, 2, 3, 4, 5}},
  };
  for (const Case& c : cases) {
    // Each read must replace what the previous one left in the global structures. If the second
    // text were added to the first, the ends and cells would come out longer than the lists
    // expected here.
    read_structure_cards(c.text);
    const STRUCTURE_SET& s = structures;
    EXPECT_EQ(s.TIDE_GATE_CELL_END, c.ends) << c.what;
    EXPECT_EQ(std::vector<int>(s.tg_cells.data(), s.tg_cells.data() + s.tg_cells.size()), c.cells) << c.what;
    // The card gives one orientation for each gate, and the reader derives the back face as the
    // opposite side, two away among four: 2 gives 4, and 4 gives 2. The weirs below cover the
    // other pair, 3 giving 1.
    EXPECT_EQ(s.TIDE_GATE_FACE(1), 2);
    EXPECT_EQ(s.TIDE_GATE_FACE_BACK(1), 4);
    EXPECT_EQ(s.TIDE_GATE_FACE(2), 4);
    EXPECT_EQ(s.TIDE_GATE_FACE_BACK(2), 2);
    // The block lists flow coefficients in pairs, forward then backward for each gate, so 0.6 0.5
    // 0.7 0.4 splits into forward 0.6, 0.7 and backward 0.5, 0.4.
    EXPECT_EQ(values_of(s.tg_flow_coef_fwd), (std::vector<float>{0.6f, 0.7f})) << c.what;
    EXPECT_EQ(values_of(s.tg_flow_coef_back), (std::vector<float>{0.5f, 0.4f})) << c.what;
    EXPECT_EQ(values_of(s.OPEN_HEIGHT), (std::vector<float>{1.0f, 2.0f})) << c.what;
    EXPECT_EQ(s.tg_meth(2), 2) << c.what;
  }
  // Weirs: counts in the block, running ends on the card.
  for (const std::string& text :
       {std::string("WEIR_BEGIN\n NUMBER_WEIRS 2\n NUM_CELL_WEIRS 3 2\n CELLS 7 8 9 10 11\n"
                    " DISTRIBUTION_COEFFICIENT 1 1 1 0.5 0.5\n ORIENTATION 2 3\n TYPE 1 1\n"
                    " FLOW_COEFFICIENT 0.6 0.5 0.7 0.4\n CREST_ELEVATION 0 1\n METH 1 2\nWEIR_END\n"),
        std::string("WEIR 2 3 5 7 8 9 10 11 1 1 1 0.5 0.5 2 1 0.6 0.5 0 1 3 1 0.7 0.4 1 2\n")}) {
    // After the distribution coefficients the one-line card goes weir by weir: orientation, type,
    // forward and backward coefficient, crest, method. The block goes quantity by quantity, so a
    // change to either order must still lead to the lists below.
    read_structure_cards(text);
    const STRUCTURE_SET& s = structures;
    EXPECT_EQ(s.WEIR_CELL_END, (std::vector<int>{0, 3, 5})) << text;
    EXPECT_EQ(s.WEIR_FACE_BACK(1), 4);
    EXPECT_EQ(s.WEIR_FACE_BACK(2), 1);
    EXPECT_EQ(values_of(s.weir_flow_coef_back), (std::vector<float>{0.5f, 0.4f}));
    EXPECT_EQ(values_of(s.CREST_ELEVATION), (std::vector<float>{0.0f, 1.0f}));
  }
}

TEST(StructureCards, SchedulesFillEachGatesStretch) {
  // Left open without its end card, so that each read below can append its own schedule and then
  // close the block.
  const std::string gates =
      "TIDE_GATE_BEGIN\n NUMBER_TIDE_GATE 3\n NUM_CELL_TIDE_GATE 1 1 1\n CELLS 1 2 3\n"
      " DISTRIBUTION_COEFFICIENT 1 1 1\n ORIENTATION 2 2 2\n FLOW_COEFFICIENT 1 1 1 1 1 1\n"
      " OPEN_HEIGHT 1 1 1\n BOTTOM_ELEVATION 0 0 0\n METH 1 1 1\n";
  read_structure_cards(gates +
                       " SCHEDULE_BEGIN\n  OPERATION_TYPE REGULAR DESIGNATED DES\n  NUM_CONTROL_ELEMENT 3 4 4\n"
                       "  REG_START_TIME 0\n  REG_OPEN_FREQUENCY 12\n  REG_OPEN_DURATION 6\n"
                       "  DES_START_TIME 10 30\n  DES_OPEN_DURATION 2 5\n"
                       "  DES_START_TIME 10 30\n  DES_OPEN_DURATION 2 5\n SCHEDULE_END\nTIDE_GATE_END\n");
  // A reference to the global, not a copy: the checks after the later reads in this test see the
  // new cards through it.
  const STRUCTURE_SET& s = structures;
  // A regular gate takes three values (start, frequency, duration) and a designated one two for
  // each opening. Two openings make 4, so 3, 4, 4 run up to 3, 7, 11.
  EXPECT_EQ(s.CONTROL_ELEMENT_END, (std::vector<int>{0, 3, 7, 11}));
  // The block gives all starts of a designated gate and then all durations, but they are stored as
  // pairs: starts 10 30 with durations 2 5 become 10, 2, 30, 5.
  EXPECT_EQ(values_of(s.SCHEDULE_VALUES), (std::vector<float>{0, 12, 6, 10, 2, 30, 5, 10, 2, 30, 5}));
  EXPECT_EQ(s.OPERATION_TYPE(1), 1);
  EXPECT_EQ(s.OPERATION_TYPE(2), 2);
  // Type words, whole or by their first three letters (other words stop
  // the run: see the bad-input table).
  read_structure_cards(gates +
                       " SCHEDULE_BEGIN\n  OPERATION_TYPE EBB OPEN OPE\n  NUM_CONTROL_ELEMENT 0 0 0\n"
                       " SCHEDULE_END\nTIDE_GATE_END\n");
  EXPECT_EQ(s.OPERATION_TYPE(1), 3);
  EXPECT_EQ(s.OPERATION_TYPE(2), 4);
  EXPECT_EQ(s.OPERATION_TYPE(3), 4);
  // The one-line schedule card: codes, running ends, values.
  read_structure_cards("TIDE_GATE 1 1 5 1 2 0.6 0.6 1 -3 1\nTIDE_GATE_OPERATION_SCHEDULE 2 4 10 2 30 5\n");
  EXPECT_EQ(s.CONTROL_ELEMENT_END, (std::vector<int>{0, 4}));
  EXPECT_EQ(values_of(s.SCHEDULE_VALUES), (std::vector<float>{10, 2, 30, 5}));
}

// Ten regular gates need 32 block lines; 40 lines are read whole, to the
// end card, and the card after the block goes back to the card loop.
TEST(StructureCards, LongBlocksAreReadToTheirEndCard) {
  std::string text = "TIDE_GATE_BEGIN\n NUMBER_TIDE_GATE 10\n NUM_CELL_TIDE_GATE 1 1 1 1 1 1 1 1 1 1\n"
                     " CELLS 1 2 3 4 5 6 7 8 9 10\n DISTRIBUTION_COEFFICIENT 1 1 1 1 1 1 1 1 1 1\n"
                     " ORIENTATION 2 2 2 2 2 2 2 2 2 2\n FLOW_COEFFICIENT 1 1 1 1 1 1 1 1 1 1\n"
                     " 1 1 1 1 1 1 1 1 1 1\n OPEN_HEIGHT 1 1 1 1 1 1 1 1 1 1\n"
                     " BOTTOM_ELEVATION 0 0 0 0 0 0 0 0 0 0\n METH 1 1 1 1 1 1 1 1 1 1\n SCHEDULE_BEGIN\n"
                     "  OPERATION_TYPE REG REG REG REG REG REG REG REG REG REG\n"
                     "  NUM_CONTROL_ELEMENT 3 3 3 3 3 3 3 3 3 3\n";
  // Three lines for each gate add 30 to the 14 above, and the two end cards bring the text to 46.
  for (int g = 0; g < 10; ++g) text += "  REG_START_TIME 0\n  REG_OPEN_FREQUENCY 12\n  REG_OPEN_DURATION 6\n";
  text += " SCHEDULE_END\nTIDE_GATE_END\n";
  ASSERT_GE(std::count(text.begin(), text.end(), '\n'), 40);
  read_structure_cards(text);
  // The last gate owns elements 28 to 30, so its frequency is element 29 and its duration 30. Both
  // are filled only if the reader gets through to the last schedule lines.
  EXPECT_EQ(structures.CONTROL_ELEMENT_END.back(), 30);
  EXPECT_FLOAT_EQ(structures.SCHEDULE_VALUES(29), 12.0f);
  EXPECT_FLOAT_EQ(structures.SCHEDULE_VALUES(30), 6.0f);
}

TEST(StructureCards, CulvertBlockDefaultsWordsAndLimits) {
  // Cells, inverts, angles and entry losses hold two values for each culvert, bay end first and
  // then sea end. The line starting with an exclamation mark must be passed over.
  read_structure_cards(
      "CULVERT_BEGIN\n ! two culverts\n NUMBER_CULVERTS 3\n CELLS 1 2 3 4 5 6\n TYPE CIRCULAR BOX RECTANGULAR\n"
      " FLAP_GATE ON OFF ON\n RADIUS 0.5 0.5 0.5\n WIDTH 2.0 2.0 2.0\n HEIGHT 1 1 1\n LENGTH 20 20 20\n"
      " INVERT_ELEVATIONS -3 -3 -3 -3 -3 -3\n OUTFLOW_ANGLES 90 180 0 0 0 0\n"
      " ENTRY_HEAD_LOSSES -0.2 0.3 0.5 0.5 0.5 0.5\n DARCY_FRICTION_FACTOR 0 0.04 0.04\n"
      " MANNINGS_COEFFICIENT -1 0.02 0.02\nCULVERT_END\n");
  const STRUCTURE_SET& s = structures;
  EXPECT_EQ(s.culv_type(1), 1);
  EXPECT_EQ(s.culv_type(2), 2);
  EXPECT_EQ(s.culv_type(3), 2);
  EXPECT_EQ(s.FLAP_GATE(1), 1);
  EXPECT_EQ(s.FLAP_GATE(2), 0);
  EXPECT_EQ(s.FLAP_GATE(3), 1);
  // WIDTH is halved into the same field that RADIUS fills, 2.0 becoming 1.0, so the order of the
  // two cards decides the result.
  EXPECT_FLOAT_EQ(s.RADIUS(1), 1.0f);  // the later WIDTH wins
  // Angles are in degrees on the card and in radians once stored.
  EXPECT_NEAR(s.OUTFLOW_ANGLE_BAY(1), 1.5707963f, 1e-6f);
  EXPECT_NEAR(s.OUTFLOW_ANGLE_SEA(1), 3.1415927f, 1e-6f);
  // A negative entry loss is raised to 0, while the friction factors below, given as 0 and -1, are
  // raised to 0.001 rather than to zero.
  EXPECT_FLOAT_EQ(s.ENTRY_HEAD_LOSS_BAY(1), 0.0f);
  EXPECT_FLOAT_EQ(s.ENTRY_HEAD_LOSS_SEA(1), 0.3f);
  EXPECT_FLOAT_EQ(s.DARCY_FRICTION_FACTOR(1), 0.001f);
  EXPECT_FLOAT_EQ(s.MANNINGS_COEFFICIENT(1), 0.001f);
  EXPECT_FLOAT_EQ(s.EXIT_HEAD_LOSS_SEA(2), 0.5f);  // defaults
}

TEST(StructureCards, ForchheimerCoefficientsOfEachFormula) {
  const float nu = 1.1812e-6f, g = 9.81f;
  struct Case {
    int formula;
    float d, n, a, b, tol;
  } cases[] = {
      {3, 1.0f, 0.4f, 4.335e-5f, 1.0642f, 1e-3f},    // Ward: 360 nu / g d^2, 10.44 / g d
      {1, 1.0f, 0.4f, 0.0031519f, 0.55138f, 1e-4f},  // Sidiropoulou
      {2, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f},             // Kadlec and Knight with no solid
      {4, 1.0f, 0.4f, nu * 0.4f, 0.16f, 1e-5f},      // porous-medium form
  };
  for (const Case& c : cases) {
    // Starting from -1 shows that the function sets both outputs: the formula 2 case expects
    // zeros, which untouched zero variables would also satisfy.
    float a = -1, b = -1;
    STRUCT_FORCHHEIMER(c.formula, c.d, c.n, nu, g, a, b);
    // The tolerance is relative to the expected value. The small constant keeps it above zero
    // where that value is 0.
    EXPECT_NEAR(a, c.a, c.tol * c.a + 1e-12f) << c.formula;
    EXPECT_NEAR(b, c.b, c.tol * c.b + 1e-12f) << c.formula;
  }
  // Method 4 on the card is the porous-medium form.
  read_structure_cards("RUBBLE_MOUND 1 1 5 1.0 0.4 4\n");
  EXPECT_NEAR(structures.FORCHHEIMER_B(1), 0.16f, 1e-6f);
}

// ---- set-up on a grid ----------------------------------------------------------------
class StructureSetup : public test::FlowTest {};

TEST_F(StructureSetup, BedUnderEachKindOfStructure) {
  make_basin(6, 3, 10.0f, [](int ix, int) { return ix < 3 ? 2.0f : 1.0f; });
  // Cards name cells by full id, counted from 1 along rows of six: id(1, 1) is 8 and id(4, 2) is
  // 17. The checks use cell(), which gives the active id.
  const auto id = [&](int ix, int iy) { return std::to_string(ix + 1 + 6 * iy); };
  read_structure_cards(
      "WEIR 1 2 " + id(1, 0) + " " + id(1, 1) + " 1 1 2 1 0.5 0.5 1.0 1\n"
      "CULVERT 1 " + id(4, 0) + " " + id(4, 2) + " 2 0 2 1 -3 -3 20 0.5 0.5 0.5 0.5 0.04 0.02 0 180\n"
      "TIDE_GATE 1 1 " + id(2, 2) + " 1 2 0.6 0.6 1 -3 1\nTIDE_GATE_OPERATION_SCHEDULE 4 0\n"
      "RUBBLE_MOUND 1 1 " + id(5, 1) + " 1 0.4 3\n");
  // Needs both the grid and the cards in place, since it changes bed levels under the structures
  // and renumbers their cells.
  STRUCT_INIT();
  const auto zb = [&](int ix, int iy) { return grid.zb(cell(ix, iy)); };
  // The bed starts at -2 in the first three columns and -1 in the rest, so the weir cell rises by
  // 3 and the culvert ends drop by 2.
  EXPECT_FLOAT_EQ(zb(1, 0), 1.0f);   // weir: raised to its crest
  EXPECT_FLOAT_EQ(zb(4, 0), -3.0f);  // culvert ends: lowered to their inverts
  EXPECT_FLOAT_EQ(zb(4, 2), -3.0f);
  EXPECT_FLOAT_EQ(zb(2, 2), -2.0f);  // gate: a bed above the sill stays
  EXPECT_FLOAT_EQ(zb(5, 1), -1.0f);  // one-line mound: keeps its bed
  EXPECT_EQ(structures.weir_cells(1), cell(1, 0));  // active ids from here on
  EXPECT_EQ(structures.mound_of_cell(cell(5, 1)), 1);
}

// A structure whose hook rows are empty stops the set-up.
TEST_F(StructureSetup, EmptyHookRowsStopTheSetUp) {
  make_basin(3, 3, 10.0f, [](int, int) { return 2.0f; });
  read_structure_cards("CULVERT 1 1 9 2 0 2 1 -3 -3 20 0.5 0.5 0.5 0.5 0.04 0.02 0 180\n");
  // Cleared after the basin and the cards are ready, so that set-up gets as far as the hook check.
  bound_terms_hooks.STRUCT_BOUND_PP = nullptr;
  EXPECT_FATAL(STRUCT_INIT(), "Hydraulic structures are not connected to the flow step");
}

TEST_F(StructureSetup, SummaryOfTwoCulverts) {
  read_structure_cards(
      "CULVERT_BEGIN\n NUMBER_CULVERTS 2\n CELLS 1 2 3 4\n WIDTH 2 2\n HEIGHT 1 1\n LENGTH 20 20\n"
      " INVERT_ELEVATIONS -3 -3 -3 -3\n OUTFLOW_ANGLES 0 180 0 180\nCULVERT_END\n");
  STRUCT_SUMMARY();
  // Compares the whole text, so a change of spacing or wording in the summary needs the stored
  // file changed too.
  EXPECT_EQ(diag_text(), test::read_file(std::string(VRX_TEST_DATA) + "/structures/summary_two_culverts.txt"));
  // Weirs print a row each, as the culverts do.
  test::write_file(diag_file_data.diag_file, "");
  read_structure_cards("WEIR 2 1 3 5 7 8 1 0.5 0.5 2 1 0.6 0.5 0 1 3 2 0.7 0.4 1.25 2\n");
  STRUCT_SUMMARY();
  const auto weir_lines = test::lines_of(diag_text());
  // Stops the test here if lines are missing, because the checks below index up to 5.
  ASSERT_GE(weir_lines.size(), 6u);
  EXPECT_EQ(weir_lines[1], "    Number of Weirs:        2");
  EXPECT_EQ(weir_lines[3], "    ID, Cells, Orientation, Type,  Forward, Backward,  Elevation, Meth");
  EXPECT_EQ(weir_lines[4], "    1      1            2     1     0.600     0.500       0.000     1");
  EXPECT_EQ(weir_lines[5], "    2      2            3     2     0.700     0.400       1.250     2");
  // Rubble mounds alone leave the structures off.
  test::write_file(diag_file_data.diag_file, "");
  read_structure_cards("RUBBLE_MOUND 1 1 5 1.0 0.4 3\n");
  STRUCT_SUMMARY();
  EXPECT_EQ(test::lines_of(diag_text()).front(), "  Structures:                   OFF");
}

}  // namespace
}  // namespace vrx
