// The sediment card reader's scalar settings: keywords, limits, checks and
// the cards that change one another.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "base/cards.h"
#include "base/diag.h"
#include "flow/flow.h"
#include "sediment/sed_cards.h"
#include "sediment/sed_data.h"
#include "sediment/sed_formulas.h"
#include "solvers/solve.h"
#include "support/test_support.h"

namespace vrx {
namespace {

// The card reader writes into globals (sed_params, solver, control, diag_file_data), so each test
// here has to begin from a known state. The resets belong in SetUp because a setting left by one
// test would otherwise decide the next one.
class SedCards : public ::testing::Test {
 public:
  void SetUp() override {
    diag_file_data.diag_file = test::make_temp_dir("sed_cards") + "/VRX_DIAG.txt";
    flow_settings = FLOW_SETTINGS{};
    solver = SOLVER_DATA{};
    // This restores the scalar settings but not SED_FLUX_PATHS, which survives a call to
    // SED_DEFAULTS. A new test that reads flux cell-string cards should clear that list itself.
    SED_DEFAULTS();
  }
};

// Offers the one card line to the table.
bool card(const std::string& line) {
  control_set_text(line + "\n");
  control.cur = 0;
  return SED_SETTING_CARD(card_name_of(line));
}

// Reads the cards in order and returns the reports they wrote.
std::string cards(std::initializer_list<const char*> lines) {
  // Settings pile up from card to card because nothing is reset in here; a caller that wants a
  // fresh start calls SED_DEFAULTS first. GoogleTest allows one stdout capture at a time, so calls
  // to this helper must not be nested.
  testing::internal::CaptureStdout();
  for (const char* l : lines) EXPECT_TRUE(card(l)) << l;
  return testing::internal::GetCapturedStdout();
}

TEST_F(SedCards, ModelAndCapacityKeywords) {
  struct Case {
    // The rows are brace-initialised in the declaration of cases, which keeps the arrays behind
    // these lists alive as long as cases itself. Copying a Case elsewhere would not extend them.
    std::initializer_list<const char*> lines;
    // The default model is 1, as the rows with a lone TRANSPORT_FORMULA card show. A formulation
    // card can set both numbers, while a formula card leaves the model alone: WATANABE followed by
    // SOULSBY ends as model 3 with SED_SOULSBY.
    int model, formula;
  } cases[] = {
      {{"SED_TRAN_FORMULATION LUND_TOVA"}, 3, SED_VANRIJN},
      {{"SED_TRAN_FORMULATION WATANABE"}, 3, SED_WATANABE},
      {{"SED_TRANS_FORMULATION EXN"}, 3, SED_LUNDTOVA},  // three characters are enough
      {{"TRANSPORT_FORMULA VA"}, 1, SED_VANRIJN},
      {{"SED_TRAN_FORMULATION NET", "NET_TRANSPORT_CAPACITY WU"}, 1, SED_WU},
      // The names written with "-" for "_", and the names a formula also goes by.
      {{"TRANSPORT_FORMULA LUND-CIRP"}, 1, SED_LUNDTOVA},
      {{"TRANSPORT_FORMULA VAN-RIJN"}, 1, SED_VANRIJN},
      {{"SED_TRAN_FORMULATION LUND-TOVA"}, 3, SED_VANRIJN},
      // The later card wins either way.
      {{"TRANSPORT_FORMULA SOULSBY", "SED_TRAN_FORMULATION WATANABE"}, 3, SED_WATANABE},
      {{"SED_TRAN_FORMULATION WATANABE", "TRANSPORT_FORMULA SOULSBY"}, 3, SED_SOULSBY},
  };
  for (const auto& c : cases) {
    SED_DEFAULTS();
    cards(c.lines);
    // The label is the first card of the row, so the two rows that begin with SED_TRAN_FORMULATION
    // WATANABE print the same one on failure.
    EXPECT_EQ(sed_params.SED_TRAN_FORMULATION, c.model) << *c.lines.begin();
    EXPECT_EQ(sed_params.TRANSPORT_FORMULA, c.formula) << *c.lines.begin();
  }
  EXPECT_FATAL(card("SED_TRAN_FORMULATION A-D"), "ERROR: A-D model is currently not supported in the inline model");
  EXPECT_FATAL(card("TRANSPORT_FORMULA MEYER"), "Invalid value for card: TRANSPORT_FORMULA");
  // A word that only begins like a name names no formula.
  EXPECT_FATAL(card("TRANSPORT_FORMULA SOULSBYX"),
               "Invalid value for card: TRANSPORT_FORMULA\n  \"SOULSBYX\" is no formula's name: LUND-TOVA");
  EXPECT_FATAL(card("NET_TRANSPORT_CAPACITY WATER"), "\"WATER\" is no formula's name");
  // WATER shares its first three letters with WATANABE, and NETTO begins with NET, yet both must
  // stop. A short form has to be the beginning of an allowed word; agreeing in three characters
  // and then differing or running on is not enough.
  EXPECT_FATAL(card("SED_TRAN_FORMULATION WATER"), "SED_TRAN_FORMULATION \"WATER\" is not one of the words allowed");
  EXPECT_FATAL(card("SED_TRAN_FORMULATION NETTO"), "SED_TRAN_FORMULATION \"NETTO\" is not one of the words allowed");
  // A word not among the formulations stops, naming the words allowed.
  EXPECT_FATAL(card("SED_TRAN_FORMULATION OTHER"),
               "SED_TRAN_FORMULATION \"OTHER\" is not one of the words allowed: NET, A-D, EXNER, WATANABE, LUND_TOVA");
}

TEST_F(SedCards, LimitsAndMethodsChosenByValue) {
  // Several values lie outside their range on purpose and must be moved to the nearest limit
  // without stopping: 12 becomes 10, 5 becomes 4, -1 becomes 0. Both iteration cards ask for fewer
  // than five and the count still ends at 5.
  cards({"BED_CHANGE_MAX -1", "HIDING_EXPOSURE_COEF 12", "BEDSLOPE_BEDLOAD_COEFFICIENT 5",
         "BEDSLOPE_SUSPENDED_COEFFICIENT -1", "SEDIMENT_MAX_ITER 2", "SEDIMENT_CONCENTRATION_ITERATIONS 3",
         "MORPH_START_TIME 1", "BED_COMP_START_TIME -3 hours", "ADAPTATION_DEPTH_FACTOR_BED -0.05",
         "SLOPE_COEFFICIENT 1e-5", "SLOPE_COEFFICIENT 0.2", "MIXING_LAYER_THICKNESS 5 cm", "HID_EXP_COR_MAX 50"});
  const SED_PARAMS& p = sed_params;
  EXPECT_EQ(p.BED_CHANGE_MAX, 0.0f);
  EXPECT_EQ(p.HIDING_EXPOSURE_COEFFICIENT, 10.0f);
  EXPECT_EQ(p.BEDSLOPE_BEDLOAD_COEFFICIENT, 4.0f);
  EXPECT_EQ(p.BEDSLOPE_SUSPENDED_COEFFICIENT, 0.0f);
  EXPECT_EQ(p.SEDIMENT_MAX_ITERATIONS, 5);
  EXPECT_EQ(solver.SOLVER_ITERATIONS[4], 5);  // given: the solver set-up keeps it
  // The field holds hours, and a start time written without a unit is taken as days, so 1 becomes
  // 24. With the unit given, as in "2 hours" further down, the number is stored as it stands.
  EXPECT_FLOAT_EQ(p.MORPH_START_TIME, 24.0f);
  EXPECT_EQ(p.BED_COMPOSITION_START_TIME, 0.0f);
  EXPECT_FLOAT_EQ(p.ADAPTATION_DEPTH_FACTOR_BED, 0.1f);
  EXPECT_EQ(p.ADAPTATION_METHOD_BED, 5);
  // The first SLOPE_COEFFICIENT, 1e-5, turns the diffusion off. The second, 0.2, replaces the
  // coefficient but leaves the switch as it was, so the order of the two cards matters.
  EXPECT_FALSE(p.BEDSLOPE_DIFFUSION);  // a larger value later does not switch it back
  EXPECT_FLOAT_EQ(p.BEDSLOPE_DIFFUSION_COEFFICIENT, 0.2f);
  EXPECT_TRUE(p.MIXING_LAYER_FORMULATION);
  EXPECT_FLOAT_EQ(p.dbmix, 0.05f);
  EXPECT_FLOAT_EQ(p.HIDING_EXPOSURE_MAXIMUM, 50.0f);

  // Adaptation length of the total load: -1 and -2 choose how bed and
  // suspended lengths combine; a short length is raised to 0.1 m.
  struct Len {
    const char* line;
    int method;
    float length;
  } lens[] = {{"ADAPTATION_LENGTH_TOTAL -1", 5, -1.0f},
              {"ADAPTATION_LENGTH_TOTAL -2", 6, -2.0f},
              {"ADAPTATION_LENGTH_TOTAL 0.05", 1, 0.1f},
              {"ADAPTATION_LENGTH_TOTAL 25", 1, 25.0f}};
  for (const auto& l : lens) {
    SED_DEFAULTS();
    // Starting from method 2 makes the rows that expect 1 meaningful: a positive length has to
    // choose the constant-length method itself. For -1 and -2 the number is a code for the method,
    // yet it is also stored unchanged as the length.
    sed_params.ADAPTATION_METHOD_TOTAL = 2;
    cards({l.line});
    EXPECT_EQ(sed_params.ADAPTATION_METHOD_TOTAL, l.method) << l.line;
    EXPECT_FLOAT_EQ(sed_params.ADAPTATION_LENGTH_TOTAL, l.length) << l.line;
  }
  SED_DEFAULTS();
  // A negative bed length means a multiple of the depth: -3 selects method 5 and its magnitude, 3,
  // becomes the depth factor.
  cards({"ADAPTATION_LENGTH_BED -3"});
  EXPECT_EQ(sed_params.ADAPTATION_METHOD_BED, 5);
  EXPECT_FLOAT_EQ(sed_params.ADAPTATION_DEPTH_FACTOR_BED, 3.0f);
  cards({"ADAPTATION_LENGTH_BED 7"});  // stays depth-dependent once chosen
  EXPECT_FLOAT_EQ(sed_params.ADAPTATION_DEPTH_FACTOR_BED, 7.0f);
  // Naming CONSTANT_LENGTH first ends the depth-dependent reading, so the same length card now
  // leaves method 1 in place. For the total load the time card sets method 2, and the lower-case
  // word after it is not recognised and changes nothing.
  cards({"ADAPTATION_METHOD_BED CONSTANT_LENGTH", "ADAPTATION_LENGTH_BED 7", "ADAPTATION_TIME_TOTAL 30",
         "ADAPTATION_METHOD_SUSPENDED XBEACH", "ADAPTATION_COEFF_METHOD_SUSP 1",
         "ADAPTATION_METHOD_TOTAL spatial_length"});
  EXPECT_EQ(sed_params.ADAPTATION_METHOD_BED, 1);
  EXPECT_EQ(sed_params.ADAPTATION_METHOD_TOTAL, 2);  // the keyword is compared whole
  EXPECT_EQ(sed_params.ADAPTATION_METHOD_SUSPENDED, 6);
}

TEST_F(SedCards, SwitchesThatFollowOtherCards) {
  struct Case {
    std::initializer_list<const char*> lines;
    bool avalanching;
    // Profile and correction method move together. In the fifth row the constant factor sets the
    // correction to 0, then the unknown profile word puts both back to 1. In the last row LUND
    // gives profile 3 and the later constant factor takes the correction to 0.
    int profile, corr;
  } cases[] = {
      {{"REPOSE_ANGLE 90"}, false, 1, 1},
      {{"USE_AVALANCHING ON", "REPOSE_ANGLE 4"}, true, 1, 1},
      {{"AVALANCHE_CRITICAL_BEDSLOPE 30", "CONCENTRATION_PROFILE ROUSE"}, true, 2, 2},
      {{"REPOSE_ANGLE 30", "USE_AVALANCHING OFF", "CONCENTRATION_PROFILE VAN_RIJN"}, false, 4, 2},
      {{"TOTAL_LOAD_CORR_FACTOR_CONSTANT 0.5", "CONCENTRATION_PROFILE NOTHING"}, false, 1, 1},
      {{"CONCENTRATION_PROFILE LUND", "TOTAL_LOAD_CORR_FACTOR_CONSTANT 0.5"}, false, 3, 0},
  };
  for (const auto& c : cases) {
    SED_DEFAULTS();
    cards(c.lines);
    EXPECT_EQ(sed_params.USE_AVALANCHING, c.avalanching) << *c.lines.begin();
    EXPECT_EQ(sed_params.CONCENTRATION_PROFILE, c.profile) << *c.lines.begin();
    EXPECT_EQ(sed_params.TOTAL_LOAD_CORR_METHOD, c.corr) << *c.lines.begin();
  }
  SED_DEFAULTS();
  // Order matters here: CLEAR_WATER must wipe out the loading factor of 0.7 given before it, and
  // the constant mixing coefficient must override the Schmidt number.
  cards({"SEDIMENT_INFLOW_LOADING_FACTOR 0.7", "SEDIMENT_INFLOW_BC CLEAR_WATER", "SCHMIDT_NUMBER 0.8",
         "SEDIMENT_CONSTANT_MIX_COEFF 0.02", "HARDBOTTOM_DATASET NONE", "CALC_MORPH_DURING_RAMP OFF"});
  EXPECT_EQ(sed_params.SEDIMENT_INFLOW_BC, 1);
  EXPECT_EQ(sed_params.SEDIMENT_INFLOW_LOADING_FACTOR, 0.0f);
  EXPECT_TRUE(sed_params.SEDIMENT_CONSTANT_MIX);
  EXPECT_FALSE(sed_params.USE_HARDBOTTOM);
  EXPECT_FALSE(sed_params.MORPH_ACTIVE);
  EXPECT_TRUE(sed_params.MORPH_START_AFTER_RAMP);  // the ramp is known at set-up
  // There is no reset before these cards, because they have to undo what the first group set: the
  // dataset path turns the hard bottom back on and the Schmidt number cancels constant mixing.
  cards({"BED_CHANGE_START_TIME 2 hours", "HARDBOTTOM_DATASET Datasets/Hard", "SCHMIDT_NUMBER 0.8"});
  EXPECT_FALSE(sed_params.MORPH_START_AFTER_RAMP);  // a later start time wins
  EXPECT_FLOAT_EQ(sed_params.MORPH_START_TIME, 2.0f);
  EXPECT_TRUE(sed_params.USE_HARDBOTTOM);
  EXPECT_FALSE(sed_params.SEDIMENT_CONSTANT_MIX);
}

TEST_F(SedCards, CellStringsAndCohesiveValues) {
  // Flux and source cards are interleaved to show that each kind keeps its own list. Paths are
  // appended in card order, whereas the file name is overwritten, so the last file given for each
  // kind remains.
  cards({"SEDIMENT_FLUX_CELLSTRING a.h5 F1", "SEDIMENT_SOURCE_CELLSTRING a.h5 S1",
         "SEDIMENT_FLUX_CELLSTRING b.h5 F2", "SEDIMENT_SOURCE_CELLSTRING c.h5 S2",
         "SEDIMENT_FLUX_CELLSTRING d.h5 F3", "COHESIVE_SEDIMENT_SIMPLE 1 1 3 6 9 12 13 15 16",
         "BED_CONSOLIDATION 0 1 2"});
  const SED_PARAMS& p = sed_params;
  EXPECT_EQ(p.SED_FLUX_COUNT, 3);
  EXPECT_EQ(p.SED_FLUX_PATHS, (std::vector<std::string>{"F1", "F2", "F3"}));
  EXPECT_EQ(p.SED_SOURCE_PATHS, (std::vector<std::string>{"S1", "S2"}));
  EXPECT_EQ(p.SEDIMENT_FLUX_FILE, "d.h5");
  EXPECT_EQ(p.SEDIMENT_SOURCE_FILE, "c.h5");
  EXPECT_TRUE(p.COHESIVE_SEDIMENT);
  // After the leading flag, each value in the short card equals the 1-based number of the slot it
  // must land in, so a misplaced value shows at once. Slots 2 and 19 are not on the card and are
  // checked below for the values filled in for them.
  for (int k : {1, 3, 6, 9, 12, 13, 15, 16}) EXPECT_EQ(p.COHESIVE_PARAMETERS[k - 1], float(k)) << k;
  EXPECT_FLOAT_EQ(p.COHESIVE_PARAMETERS[1], 0.008f);
  EXPECT_FLOAT_EQ(p.COHESIVE_PARAMETERS[18], 0.1f);
  EXPECT_FALSE(p.BED_CONSOLIDATION);
  EXPECT_TRUE(card("SED_TRAN_CALC_INTERVAL 3 hours"));
  // An unknown keyword is not an error at this level: the table returns false and the caller
  // decides. A known keyword with too few values, as on the next card, stops the run.
  EXPECT_FALSE(card("SEDIMENT_DENSITY_X 3"));
  EXPECT_FATAL(card("COHESIVE_SEDIMENT 1 1 2 3"), "Missing Card Value");
}

TEST_F(SedCards, WarningsKeepTheRun) {
  std::string out = cards({"SEDIMENT_POROSITY 0.2"});
  EXPECT_NE(out.find("WARNING: Extremely low sediment porosity specified\n  Porosity: 0.2"), std::string::npos) << out;
  EXPECT_NE(out.find("  Note: The sediment porosity is not a calibration parameter"), std::string::npos);
  EXPECT_FLOAT_EQ(sed_params.SEDIMENT_POROSITY, 0.2f);
  out = cards({"SEDIMENT_POROSITY 0.5"});
  EXPECT_NE(out.find("Extremely high sediment porosity specified"), std::string::npos) << out;
  EXPECT_FLOAT_EQ(sed_params.SEDIMENT_POROSITY, 0.5f);
  out = cards({"SEDIMENT_COREY_SHAPE_FACTOR 0.05"});
  EXPECT_NE(out.find("Relatively small Corey shape factor specified"), std::string::npos);
  EXPECT_FLOAT_EQ(sed_params.SEDIMENT_COREY_SHAPE_FACTOR, 0.1f);
  out = cards({"SEDIMENT_COREY_SHAPE_FACTOR 1.5"});
  EXPECT_NE(out.find("Corey shape factor cannot be greater than 1.0\n  Setting to 1.0"), std::string::npos);
  EXPECT_FLOAT_EQ(sed_params.SEDIMENT_COREY_SHAPE_FACTOR, 1.0f);
  out = cards({"MORPH_ACCEL_FACTOR 40"});
  EXPECT_NE(out.find("Morphologic acceleration factor set above"), std::string::npos);
  EXPECT_FLOAT_EQ(sed_params.MORPH_ACCEL_FACTOR, 40.0f);
  // Factors 0 and 1 must pass in silence, while 40 warns and is kept. A value between them, such
  // as 0.5, stops the run, as ValuesWithoutMeaningStop checks.
  out = cards({"MORPH_ACCEL_FACTOR 0", "MORPH_ACCEL_FACTOR 1"});
  EXPECT_EQ(out, "");
  out = cards({"HIDING_EXPOSURE_FORMULA HAYASHI"});
  EXPECT_NE(out.find("WARNING: Invalid Sediment Hiding and Exposure Formula:\nHAYASHI\n"), std::string::npos) << out;
  EXPECT_EQ(sed_params.HIDING_EXPOSURE_FORMULA, HIDEXP_NONE);
  // Cohesive and consolidation values are kept but move nothing: the run says
  // so at the card, and a flag other than 1 asks for nothing.
  struct NotModelled {
    const char* card;
    const char* warning;
  };
  for (const NotModelled& c :
       {NotModelled{"COHESIVE_SEDIMENT_SIMPLE 1 1 3 6 9 12 13 15 16", "Cohesive sediment is not modelled"},
        NotModelled{"COHESIVE_SEDIMENT 1 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19",
                    "Cohesive sediment is not modelled"},
        NotModelled{"BED_CONSOLIDATION 1 1 2 3 4 5 6 7 8 9 10 11", "Bed consolidation is not modelled"}}) {
    out = cards({c.card});
    EXPECT_NE(out.find(std::string("WARNING: ") + c.warning), std::string::npos) << c.card << "\n" << out;
    EXPECT_NE(out.find(c.card), std::string::npos) << out;
    std::string off = c.card;
    // Card names hold no blanks, so the first " 1 " is the flag: "BED_CONSOLIDATION 1 1 2" becomes
    // "BED_CONSOLIDATION 0 1 2". A new row needs its flag written this way, since replace throws
    // when find has no match.
    off.replace(off.find(" 1 "), 3, " 0 ");
    EXPECT_EQ(cards({off.c_str()}), "") << off;
  }
}

TEST_F(SedCards, ValuesWithoutMeaningStop) {
  struct Case {
    const char* line;
    // The report is matched as a pattern, not as plain text: " +" accepts any indentation and ".*"
    // any control file path. Characters special to a pattern need escaping in new rows.
    const char* report;
  } cases[] = {
      {"SEDIMENT_POROSITY 1.0", "Invalid value for card: SEDIMENT_POROSITY"},
      {"SEDIMENT_POROSITY -0.1", "Invalid value for card: SEDIMENT_POROSITY"},
      {"SEDIMENT_DENSITY 1000", "Invalid value for card: SEDIMENT_DENSITY\n +Value must be above the water density"},
      {"MORPH_ACCEL_FACTOR 0.5", "Invalid value for morphologic acceleration factor"},
      {"ADAPTATION_TIME_TOTAL 0", "Invalid value for card: ADAPTATION_TIME_TOTAL"},
      {"ADAPTATION_LENGTH_TOTAL 0", "Invalid value for card: ADAPTATION_LENGTH_TOTAL"},
      {"ADAPTATION_LENGTH_TOTAL -0.5", "Invalid value for card: ADAPTATION_LENGTH_TOTAL"},
      {"ADAPTATION_LENGTH_BED 0", "Invalid value for card: ADAPTATION_LENGTH_BED"},
      {"ADAPTATION_COEFFICIENT_SUSPENDED -1", "Invalid value for card: ADAPTATION_COEFFICIENT_SUSPENDED"},
      {"ADAPTATION_DEPO_LENGTH_BED 0", "Invalid value for card: ADAPTATION_DEPO_LENGTH_BED"},
      {"BED_LOAD_SCALE_FACTOR", "BED_LOAD_SCALE_FACTOR\n +Missing Card Value\n +Control file: .*, line 1"},
      {"AVALANCHE_MAX_ITERATIONS many", "AVALANCHE_MAX_ITERATIONS many\n +Card value is not a number"},
      {"SEDIMENT_INFLOW_BC EQUILIBRIUM",
       "Invalid value for card: SEDIMENT_INFLOW_BC\n +Value must be CAPACITY, CLEAR_WATER or INFLOW_RATE"},
  };
  for (const auto& c : cases) EXPECT_FATAL(card(c.line), c.report) << c.line;
}

TEST_F(SedCards, EveryNameOnce) {
  auto names = sed_setting_card_names();
  // adjacent_find compares neighbours alone, so duplicates are found only once the names are
  // sorted.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end());
  // The lower bound keeps the check above from passing on an empty or badly shortened list.
  EXPECT_GT(names.size(), 120u);
}

}  // namespace
}  // namespace vrx
