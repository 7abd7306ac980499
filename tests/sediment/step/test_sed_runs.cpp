// Sediment runs of the program: a channel of one grain size with its
// settings summary, progress and statistics lines and its sediment and
// morphology outputs; input that this version does not run stops with its
// message.
#include <gtest/gtest.h>
#include <hdf5.h>

#include <cmath>
#include <string>
#include <vector>

#include "base/text_format.h"
#include "support/test_support.h"

namespace vrx {
namespace {

// These tests run the program as a separate process on a small straight channel and judge it by
// its exit code, its screen text, its diagnostic file and its HDF5 output. Each test hands its
// sediment cards to run_channel, which writes a grid, boundary cell strings and a control file
// into one directory and starts the program there. The grid is 30 by 2 cells of 50 m, so 1,500 m
// by 100 m. The text builders share these two sizes, so the depths and the boundary cell numbers
// stay in step when the grid changes.
const int kRunsNx = 30, kRunsNy = 2;

// Builds the grid file as a header followed by one depth per cell. The depth is uniform, so the
// order in which cells are listed does not matter here; a varying bed would have to follow the
// program's cell order.
std::string channel_cart() {
  std::string s = "GRID_VERSION 1.0\nGRID_ANGLE 0.0 'deg'\nGRID_ORIGIN_X 0 'm'\nGRID_ORIGIN_Y 0 'm'\n"
                  "GRID_NUMBER_CELLS_X " + std::to_string(kRunsNx) + "\nGRID_NUMBER_CELLS_Y " + std::to_string(kRunsNy) +
                  "\nGRID_RESOLUTION_X 50 m\nGRID_RESOLUTION_Y 50 m\nGRID_DEPTHS_BEGIN\n";
  // The number of values has to match the cell counts written in the header: 30 * 2 = 60 lines.
  for (int c = 0; c < kRunsNx * kRunsNy; ++c) s += "2.0\n";
  return s + "GRID_DEPTHS_END\n";
}

// Builds the boundary file: the number of cell strings, then for each one its cell count and its
// cell ids. Ids start at 1 and run along x first, so the text holds 1 31 for the first column and
// 30 60 for the last.
std::string channel_bid() {
  std::string s = "2\n";
  for (int ix : {0, kRunsNx - 1}) {
    s += std::to_string(kRunsNy) + "\n";
    // Moving up one row adds kRunsNx to the id. For ix = 29 and iy = 1 this gives 29 + 1 + 30 =
    // 60, the last cell of the grid.
    for (int iy = 0; iy < kRunsNy; ++iy) s += std::to_string(ix + 1 + kRunsNx * iy) + " ";
    s += "\n";
  }
  return s;
}

// The numbers after chan.bid pick the strings in the order channel_bid writes them: 1 is the first
// column, which gets the inflow, and 2 the last column, which gets the fixed water level. Swapping
// the columns there would reverse the flow and move the inlet away from cell 1.
const char* kBoundaries =
    "BOUNDARY_BEGIN\n  CELLSTRING chan.bid 1\n  FLUX_BEGIN\n    FLUX_VALUE 200.0 m^3/s/boundary\n  FLUX_END\n"
    "BOUNDARY_END\nBOUNDARY_BEGIN\n  CELLSTRING chan.bid 2\n  WSE_BEGIN\n    WSE_CONSTANT 0.0\n  WSE_END\n"
    "BOUNDARY_END\n";

// Writes the three input files, then runs the program with that directory as its working
// directory, which is why the cards can name the files without a path. The sediment cards are
// pasted between the hydrodynamic cards and the boundaries, so a non-empty sed_cards must end in a
// newline or its last card would merge with BOUNDARY_BEGIN. An empty string is fine and gives a
// run without sediment.
test::RunResult run_channel(const std::string& tag, const std::string& sed_cards, std::string* dir_out = nullptr) {
  const std::string dir = test::make_temp_dir(tag);
  test::write_file(dir + "/chan.cart", channel_cart());
  test::write_file(dir + "/chan.bid", channel_bid());
  test::write_file(dir + "/sed.vxcards", "GRID_FILE chan.cart\nHYDRO_TIMESTEP 60 sec\nDURATION_RUN 0.5 hrs\n"
                                         "DURATION_RAMP 0.1 hrs\nMANNINGS_N_CONSTANT 0.025\n" +
                                             sed_cards + kBoundaries + "END_PARAMETERS\n");
  // Set before the run, so the caller knows the directory even when the program fails.
  if (dir_out) *dir_out = dir;
  // The assignment in front of the command sets the variable for this one process only, holding
  // the run to a single OpenMP thread.
  return test::run_command("OMP_NUM_THREADS=1 " + std::string(VRX2D_EXE) + " sed.vxcards", dir);
}

// Tells whether the file opens and has a link at the path. H5Lexists returns a negative value on
// error, as when a group along the path is missing, so comparing with > 0 counts that as absent
// too. The contents of the dataset are not looked at.
bool has_dataset(const std::string& file, const std::string& path) {
  const hid_t f = H5Fopen(file.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT);
  if (f < 0) return false;
  const bool ok = H5Lexists(f, path.c_str(), H5P_DEFAULT) > 0;
  H5Fclose(f);
  return ok;
}

// A channel of 0.2 mm sand fed with clear water: the summary line for line
// (screen and diagnostic file alike), a progress block and a statistics line
// every step, the bed eroding at the inlet, and the sediment and morphology
// datasets written.
TEST(SedimentRuns, ClearWaterChannelRunsWithItsSummaryAndOutputs) {
  std::string dir;
  const auto r = run_channel("sedrun",
                             "CALC_SEDIMENT_TRANSPORT ON\nCONSTANT_GRAIN_SIZE 0.2 mm\n"
                             "SEDIMENT_INFLOW_BC CLEAR_WATER\nSED_OUT_TIMES_LIST 1\nMORPH_OUT_TIMES_LIST 1\n"
                             "TIME_LIST_1 1 0.5 0.5 1.0\n",
                             &dir);
  ASSERT_EQ(r.exit_code, 0) << r.out;
  const auto lines = test::lines_of(r.out);
  std::size_t at = 0;
  while (at < lines.size() && lines[at] != "Sediment Transport:             ON") ++at;
  // The block checked below is 12 head lines, 4 lines with computed values and 25 tail lines, 41
  // in all, so at + 40 is the last index read. If the search found no heading, at equals
  // lines.size() and this stops the test before anything is indexed.
  ASSERT_LT(at + 40, lines.size()) << r.out;
  const std::vector<std::string> head = {
      "Sediment Transport:             ON",
      "  Transport Model:              NET",
      "  Max Total-load Conc. Capacity:   200.00 kg/m^3",
      "  Transport Capacity Formula:   LUND-TOVA",
      "  Timing",
      "    Transport Time Step:          60.00 sec",
      "    Morphologic Time Step:        60.00 sec",
      "    Morphology Starting Time:      0.00 hrs",
      "  Sediment Properties",
      "    Density:                    2650.00 kg/m^3",
      "    Porosity:                   0.40 ",
      "    Charactestic Diameter:       0.200   mm"};
  for (std::size_t k = 0; k < head.size(); ++k) EXPECT_EQ(lines[at + k], head[k]) << k;
  at += head.size();
  // The label fills columns 0 to 27, the number the next ten, and the unit starts at column 38.
  // Checking the pieces apart pins the layout while leaving the computed number a tolerance.
  EXPECT_EQ(lines[at].substr(0, 28), "    Fall Velocity:          ");
  const float ws = std::stof(lines[at].substr(28, 10));
  EXPECT_NEAR(ws, 0.0245, 0.003) << lines[at];  // Soulsby's fall velocity of 0.2 mm sand
  EXPECT_EQ(lines[at].substr(38), " m/s");
  EXPECT_EQ(lines[at + 1], "    Corey Shape Factor:         0.7000");
  // stof skips the leading blanks and stops at the first character that is not part of the number,
  // so no width is needed here.
  const float theta = std::stof(lines[at + 2].substr(28));
  EXPECT_EQ(lines[at + 2].substr(0, 28), "    Shields Parameter:      ");
  EXPECT_NEAR(theta, 0.05, 0.02) << lines[at + 2];
  // Only the label and the unit of the critical shear stress are pinned; its value is left
  // unchecked.
  EXPECT_EQ(lines[at + 3].substr(0, 28), "    Critical Shear Stress:  ");
  EXPECT_EQ(lines[at + 3].substr(38), " Pa");
  const std::vector<std::string> tail = {
      "    Constant Grain Size Specified",
      "  Total-load Adaptation Coefficient",
      "    Method:                     CONSTANT_LENGTH",
      "    Adaptation length:          10.00 m",
      "  Hardbottom:                   OFF",
      "  Avalanching:                  OFF",
      "  Scaling factors ",
      "    Suspended Load:             1.00",
      "    Bed Load:                   1.00",
      "    Morphologic:                1.00",
      "  Bed slope effects",
      "    Diffusion coefficient:      0.10",
      "    Transport Correction:       NONE",
      "  Schmidt Number:                 1.00",
      "  Inflow Loading Factor:        0.00",
      "  Concentration profile:        EXPONENTIAL",
      "   Note: Used for Total Load Correction Factor",
      "  Variable D50:                 OFF",
      "  Global Sediment Balance Log:  OFF",
      "  Numerical Methods",
      "    Matrix Solver:              GMRES",
      "    Temporal Scheme:            TWO-LEVEL",
      "    Advection Scheme:           EXPONENTIAL",
      "    Spatial Derivative Scheme:  CBGG",
      "    Maximum transport iterations: 18"};
  // Steps over the fall velocity, shape factor, Shields and critical stress lines checked above,
  // so that tail[0] lines up with the grain size line.
  at += 4;
  for (std::size_t k = 0; k < tail.size(); ++k) EXPECT_EQ(lines[at + k], tail[k]) << k;
  // The same summary in the diagnostic file.
  const std::string diag = test::read_file(dir + "/VRX_DIAG.txt");
  // Two lines stand for the whole block: one from its head and the very last one. The newline in
  // each pattern makes sure nothing follows the value on its line.
  EXPECT_NE(diag.find("    Charactestic Diameter:       0.200   mm\n"), std::string::npos);
  EXPECT_NE(diag.find("    Maximum transport iterations: 18\n"), std::string::npos);

  // Every step: the header, the first progress line, and the statistics line.
  std::size_t headers = 0, stats = 0;
  for (const std::string& l : lines) {
    // The comparison yields a bool, which adds 1 for a match and 0 otherwise. The whole line must
    // be equal, so the two-column header of a graded run would not be counted.
    headers += l == " Sediment: iter      Ctk_res";
    // rfind with position 0 can match only at the start of the line, so it is a prefix test.
    // Requiring the bed change field at column 23 also pins the width of the concentration field
    // before it.
    stats += l.rfind("   Ct(", 0) == 0 && l.find(", dzb(") == 23;
  }
  // A run of 0.5 h in steps of 60 s is 1800 / 60 = 30 steps, with one header and one statistics
  // line in each. The match with the 30 columns of the grid is a coincidence.
  EXPECT_EQ(headers, 30u);
  EXPECT_EQ(stats, 30u);
  EXPECT_NE(r.out.find("\n             1    "), std::string::npos) << "progress line of iteration 1";
  // Clear water erodes at the inlet: the largest bed change is negative.
  EXPECT_NE(r.out.find(", dzb(     1)= -0.000"), std::string::npos) << r.out.substr(r.out.size() - 400);
  // The diagnostic file has the final progress line of every step.
  EXPECT_NE(diag.find(" Sediment: iter      Ctk_res\n"), std::string::npos);
  // (A control file without a version writes every group to "_sol.h5".)
  for (const char* path : {"Simulation/Concentration/Values", "Simulation/Capacity/Values",
                           "Simulation/Morphology_Change/Values", "Simulation/Depth/Values"})
    EXPECT_TRUE(has_dataset(dir + "/sed_sol.h5", path)) << dir << " " << path;
}

// A channel over a bed of three size classes: the summary's class table and
// bed-layer report, the two-column progress header and the statistics line
// with the largest fraction change every step.
TEST(SedimentRuns, GradedChannelRunsWithItsClassTableAndSorting) {
  std::string dir;
  // Only layer 1 is described, yet the report expected below covers layers 1 to 5 as one group:
  // the layers without a block of their own are reported with the described one above them.
  const auto r = run_channel("sedgraded",
                             "CALC_SEDIMENT_TRANSPORT ON\nMULTIPLE_GRAIN_SIZES 3 0.1 0.3 1.0\n"
                             "TRANSPORT_FORMULA VAN_RIJN\nSEDIMENT_INFLOW_BC CLEAR_WATER\nUSE_AVALANCHING ON\n"
                             "BED_LAYER_BEGIN\n  LAYER_ID 1\n  THICKNESS_CONSTANT 0.3\n"
                             "  SIZE_CLASS_FRACTIONS 3 0.3 0.4 0.3\nBED_LAYER_END\n",
                             &dir);
  ASSERT_EQ(r.exit_code, 0) << r.out;
  const auto lines = test::lines_of(r.out);
  std::size_t at = 0;
  while (at < lines.size() && lines[at] != "    Porosity:                   0.40 ") ++at;
  ASSERT_LT(at + 6, lines.size()) << r.out;
  EXPECT_EQ(lines[at + 1], "    Size   Characteristic    Fall      Corey Shape");
  EXPECT_EQ(lines[at + 2], "    Class   Diameter,mm   Velocity,m/s   Factor");
  // The first 20 columns hold the class number and its diameter; the computed fall velocity that
  // follows is not compared. The rows of classes 1 and 3 are checked, the first and last of the
  // table.
  EXPECT_EQ(lines[at + 3].substr(0, 20), "     1        0.1000");
  EXPECT_EQ(lines[at + 5].substr(0, 20), "     3        1.0000");
  while (at < lines.size() && lines[at] != "  Mixing Layer") ++at;
  // The search carries on from the class table, so the bed report must come after it. The 12 lines
  // compared end at at + 11, inside this bound.
  ASSERT_LT(at + 13, lines.size()) << r.out;
  // The class bounds agree with geometric means of neighbouring diameters: sqrt(0.1 * 0.3) = 0.173
  // mm between classes 1 and 2. The outer bound lies at the same ratio on the other side, 0.1 *
  // 0.1 / 0.173 = 0.058 mm. The fraction 0.3 is printed as 30 percent.
  const std::vector<std::string> bed = {"  Mixing Layer",
                                        "    Formulation:                AUTOMATIC",
                                        "  Minimum Layer Thickness:      0.05",
                                        "  Maximum Layer Thickness:      0.50",
                                        "  Number of Bed Layers:          5",
                                        "   Bed Layers:  1 -  5",
                                        "    Layer Thickness Method:     CONSTANT",
                                        "    Layer Thickness:            0.30 m",
                                        "    Composition Method:         SIZE_CLASS_FRACTIONS",
                                        "            Lower     Upper  Characteristic  Size Class",
                                        "    Class  bound,mm  bound,mm  diameter,mm   Fraction,% ",
                                        "       1     0.058     0.173     0.100              30.00"};
  for (std::size_t k = 0; k < bed.size(); ++k) EXPECT_EQ(lines[at + k], bed[k]) << k;
  std::size_t headers = 0, stats = 0;
  for (const std::string& l : lines) {
    headers += l == " Sediment: iter     Ctk_res       pbk_err";
    // With several classes the statistics line also carries the fraction change, whose field must
    // start at column 46.
    stats += l.rfind("   Ct(", 0) == 0 && l.find(", dpbk(") == 46;
  }
  EXPECT_EQ(headers, 30u);
  EXPECT_EQ(stats, 30u);
  EXPECT_NE(r.out.find("    Maximum bed iterations:     10"), std::string::npos);

  // Layers 1 and 4 described: layers 2 and 3 report with layer 1, layer 5
  // with layer 4, each group by its first layer.
  const auto r2 = run_channel("sedgraded",
                              "CALC_SEDIMENT_TRANSPORT ON\nMULTIPLE_GRAIN_SIZES 3 0.1 0.3 1.0\n"
                              "BED_LAYER_BEGIN\n  LAYER_ID 1\n  THICKNESS_CONSTANT 0.3\n"
                              "  SIZE_CLASS_FRACTIONS 3 0.3 0.4 0.3\nBED_LAYER_END\n"
                              "BED_LAYER_BEGIN\n  LAYER_ID 4\n  THICKNESS_CONSTANT 1.0\n"
                              "  SIZE_CLASS_FRACTIONS 3 1 1 2\nBED_LAYER_END\n");
  ASSERT_EQ(r2.exit_code, 0) << r2.out;
  const std::size_t g1 = r2.out.find("\n   Bed Layers:  1 -  3\n"), g2 = r2.out.find("\n   Bed Layers:  4 -  5\n");
  ASSERT_NE(g1, std::string::npos) << r2.out;
  ASSERT_NE(g2, std::string::npos) << r2.out;
  // Searching from g2 on keeps the report of the first group from satisfying this check and the
  // next.
  EXPECT_NE(r2.out.find("    Layer Thickness:            1.00 m\n", g2), std::string::npos);
  // The fractions 1 1 2 do not add up to one and are reported as shares of their sum: 2 / 4 = 50
  // percent for class 3. Its bounds follow the same rule as above: sqrt(0.3 * 1.0) = 0.548 mm
  // below and 1.0 / 0.548 = 1.826 mm above.
  EXPECT_NE(r2.out.find("       3     0.548     1.826     1.000              50.00\n", g2), std::string::npos);

  // A described layer followed by another described layer is a group of
  // its own.
  const auto r3 = run_channel("sedgraded4",
                              "CALC_SEDIMENT_TRANSPORT ON\nMULTIPLE_GRAIN_SIZES 3 0.1 0.3 1.0\n"
                              "BED_LAYER_BEGIN\n  LAYER_ID 1\n  THICKNESS_CONSTANT 0.3\n"
                              "  SIZE_CLASS_FRACTIONS 3 0.3 0.4 0.3\nBED_LAYER_END\n"
                              "BED_LAYER_BEGIN\n  LAYER_ID 4\n  THICKNESS_CONSTANT 1.0\n"
                              "  SIZE_CLASS_FRACTIONS 3 1 1 2\nBED_LAYER_END\n"
                              "BED_LAYER_BEGIN\n  LAYER_ID 5\n  THICKNESS_CONSTANT 2.0\n"
                              "  SIZE_CLASS_FRACTIONS 3 1 1 1\nBED_LAYER_END\n");
  ASSERT_EQ(r3.exit_code, 0) << r3.out;
  // A group of one layer is headed by the singular "Bed Layer:" with a single number, so these
  // patterns also tell a lone layer from a range.
  const std::size_t h1 = r3.out.find("\n   Bed Layers:  1 -  3\n"), h4 = r3.out.find("\n   Bed Layer:  4\n"),
                    h5 = r3.out.find("\n   Bed Layer:  5\n");
  ASSERT_NE(h1, std::string::npos) << r3.out;
  ASSERT_NE(h4, std::string::npos) << r3.out;
  ASSERT_NE(h5, std::string::npos) << r3.out;
  EXPECT_LT(h1, h4);
  EXPECT_LT(h4, h5);
  // Layer 5 now has its own block, so the range 4 - 5 of the run before must not appear.
  EXPECT_EQ(r3.out.find("Bed Layers:  4"), std::string::npos) << r3.out;
}

// Input that this version does not run, or that cannot run, and bad input
// (model, blocks, layers, grain properties, missing files) stop at set-up
// naming what.
TEST(SedimentRuns, InputNotBuiltStopsWithItsMessage) {
  const std::string base = "CALC_SEDIMENT_TRANSPORT ON\n";
  // Each case is a full set of sediment cards and a piece of the message it must cause. The
  // message is searched for as a substring, so an entry may stop before a part that varies, such
  // as a path or a line number. The last entry spans several lines and relies on the control file
  // name that run_channel uses.
  const struct {
    std::string cards, message;
  } cases[] = {
      // Several classes without a described bed, or without a way to size them.
      {base + "MULTIPLE_GRAIN_SIZES 3 0.1 0.2 0.4\n", "ERROR: Bed composition for first layer must be specified"},
      {base + "SEDIMENT_SIZE_CLASS_BEGIN\n  DIAMETER 0.2 mm\nSEDIMENT_SIZE_CLASS_END\n"
              "SEDIMENT_SIZE_CLASS_BEGIN\n  DIAMETER 0.4 mm\nSEDIMENT_SIZE_CLASS_END\n",
       "ERROR: Bed composition for first layer must be specified"},
      {base + "CONSTANT_GRAIN_SIZE 0.2\nBED_COMPOSITION_INPUT D50_SIGMA\n",
       "ERROR: Cannot determine sediment size class diameters"},
      {base, "ERROR: No grain size specified for sediment transport"},
      {base + "CONSTANT_GRAIN_SIZE 0.2\nSEDIMENT_FLUX_CELLSTRING chan_bc.h5 \"Flux/1\"\n",
       "ERROR:  Could not find sediment boundary flux file: "},
      // Bad input, each with its message.
      {base + "CONSTANT_GRAIN_SIZE 0.2\nSED_TRAN_FORMULATION A-D\n",
       "ERROR: A-D model is currently not supported in the inline model"},
      {base + "SEDIMENT_SIZE_CLASS_BEGIN\n  SHAPE 0.6\nSEDIMENT_SIZE_CLASS_END\n",
       "ERROR: No characteristic grain size specified for sediment size class"},
      {base + "MULTIPLE_GRAIN_SIZES 3 0.1 0.3 1.0\nBED_LAYER_BEGIN\n  LAYER_ID 1\n  THICKNESS_CONSTANT 0.3\n"
              "  SIZE_CLASS_FRACTIONS 3 0.3 0.4 0.3\nBED_LAYER_END\nBED_LAYER_BEGIN\n  LAYER_ID 1\nBED_LAYER_END\n",
       "ERROR: Problem specify sediment bed layers"},
      {base + "MULTIPLE_GRAIN_SIZES 3 0.1 0.3 1.0\nBED_LAYER_BEGIN\n  LAYER_ID 1\n  THICKNESS_CONSTANT 0.3\n"
              "  SIZE_CLASS_FRACTIONS 2 0.5 0.5\nBED_LAYER_END\n",
       "ERROR: Number of sediment classes is defined incorrectly"},
      {base + "CONSTANT_GRAIN_SIZE 0.2\nSEDIMENT_POROSITY 1.2\n", "Invalid value for card: SEDIMENT_POROSITY"},
      {base + "CONSTANT_GRAIN_SIZE 0.2\nSEDIMENT_DENSITY 1000\n", "Invalid value for card: SEDIMENT_DENSITY"},
      {base + "MULTIPLE_GRAIN_SIZES 3 0.1 0.3 1.0\nBED_LAYER_BEGIN\n  LAYER_ID 1\n  THICKNESS_CONSTANT 0.3\n"
              "  COMPOSITION D50_SIGMA\nBED_LAYER_END\n",
       "ERROR: Could not determine bed layer composition mode for"},
      {base + "SEDIMENT_SIZE_CLASS_BEGIN\n  DIAMETER 0 mm\nSEDIMENT_SIZE_CLASS_END\n",
       "ERROR: No grain size specified for sediment transport"},
      {base + "CONSTANT_GRAIN_SIZE 0.2\nD50_DATASET nothere.h5 D50\n",
       "ERROR: Could not find file:\nnothere.h5\n  Control file: sed.vxcards, line"},
  };
  // The checks in the loop are EXPECTs, so one failing case does not hide the ones after it, and
  // each prints its cards to show which case it was.
  for (const auto& c : cases) {
    const auto r = run_channel("sedbad", c.cards);
    // Exactly 1 is asked for, so a run that succeeds or ends with another code fails the case even
    // if the message was printed.
    EXPECT_EQ(r.exit_code, 1) << c.cards << r.out;
    EXPECT_NE(r.out.find(c.message), std::string::npos) << c.cards << r.out;
    // The absence of this banner shows that the input was refused before time stepping began.
    EXPECT_EQ(r.out.find("START OF SIMULATION"), std::string::npos) << c.cards;
  }
}

// Without sediment the summary is its one line, between a blank line and
// the next area's summary, and the run writes no sediment output.
TEST(SedimentRuns, SummaryOfARunWithoutSediment) {
  std::string dir;
  const auto r = run_channel("sedoff", "", &dir);
  ASSERT_EQ(r.exit_code, 0) << r.out;
  const auto lines = test::lines_of(r.out);
  std::size_t at = 0, count = 0;
  // Goes through all lines rather than stopping at the first match, so that a summary printed
  // twice is noticed through count.
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (lines[i].find("Sediment Transport:") != std::string::npos) at = i, ++count;
  // Has to be an ASSERT: with no match at stays 0, and at - 1 below would wrap round, since at is
  // unsigned.
  ASSERT_EQ(count, 1u) << r.out;
  EXPECT_EQ(lines[at], "Sediment Transport:             OFF");
  EXPECT_EQ(lines[at - 1], "");
  ASSERT_LT(at + 1, lines.size());
  // Settings of an area are indented by two blanks, as in the summary of the first test. A next
  // line that does not start with them belongs to something else, so the OFF line stands alone.
  EXPECT_EQ(lines[at + 1].rfind("  ", 0), std::string::npos) << "no sediment settings follow: " << lines[at + 1];
  EXPECT_EQ(r.out.find(" Sediment: iter"), std::string::npos);
}

}  // namespace
}  // namespace vrx
