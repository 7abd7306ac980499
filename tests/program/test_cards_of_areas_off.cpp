// Cards of areas that a run leaves off (sediment, salinity, wind, structures
// with nothing in them): each area claims its cards, and the run goes on.
#include <gtest/gtest.h>

#include <string>

#include "base/cards.h"
#include "flow/flow.h"
#include "flow/friction.h"
#include "output/output.h"
#include "program/card_chain.h"
#include "program/area_hooks.h"
#include "program/output_hooks.h"
#include "program/program_areas.h"
#include "support/test_support.h"

namespace vrx {
namespace {

const char* kAreasOffBasin =
    "GRID_TYPE REGULAR\nGRID_ORIGIN_X 0.0 m\nGRID_ORIGIN_Y 0.0 m\n"
    "GRID_NUMBER_CELLS_X 2\nGRID_NUMBER_CELLS_Y 2\n"
    "GRID_RESOLUTION_X 20.0 m\nGRID_RESOLUTION_Y 20.0 m\n"
    "GRID_DEPTHS_BEGIN\n5.0\n5.0\n5.0\n5.0\nGRID_DEPTHS_END\n";
// Three lines: the area's cards start on line 4.
const char* kCommon = "GRID_FILE basin.cart\nHYDRO_TIMESTEP 600 sec\nDURATION_RUN 1.0 hrs\n";

test::RunResult run_cards(const std::string& tag, const std::string& cards) {
  const std::string dir = test::make_temp_dir(tag);
  test::write_file(dir + "/basin.cart", kAreasOffBasin);
  test::write_file(dir + "/m.vxcards", std::string(kCommon) + cards + "END_PARAMETERS\n");
  // One thread: these runs only go through their motions.
  return test::run_command("OMP_NUM_THREADS=1 " + std::string(VRX2D_EXE) + " m.vxcards", dir);
}

TEST(AreasOff, CardsThatLeaveAnAreaOffRunOn) {
  const std::string cards[] = {
      "CALC_SEDIMENT_TRANSPORT OFF\n",
      // switched on, then off again: the last card holds
      "CALC_SEDIMENT_TRANSPORT ON\nCALC_SEDIMENT_TRANSPORT OFF\n",
      // settings and blocks without the switch; the block's own cards stay in it
      "SEDIMENT_POROSITY 0.4\nD50_DATASET basin.cart D50\nSEDIMENT_SIZE_CLASS_BEGIN\n  DIAMETER 0.2 mm\n"
      "\n  FALL_VELOCITY 0.02\nSEDIMENT_SIZE_CLASS_END\nBED_LAYER_BEGIN\n  LAYER 1\n  THICKNESS 1.0\n"
      "BED_LAYER_END\n",
      "CALC_SALINITY OFF\nSALINITY_IC 30\n",
      "SALINITY_BOUNDARY_BEGIN\n  SALINITY_CONSTANT 5.5\nSALINITY_BOUNDARY_END\n",
      "WIND_DRAG_COEFFICIENT 0.4\nANEMOMETER_HEIGHT 10 m\nWIND_OUT_TIMES_LIST 1\n",
      "WEIR 0\nTIDE_GATE 0\nTIDE_GATE_OPERATION_SCHEDULE\n",
  };
  for (const auto& c : cards) {
    const auto r = run_cards("area_off_run", c);
    EXPECT_EQ(r.exit_code, 0) << c << r.out;
    EXPECT_NE(r.out.find("END OF SIMULATION"), std::string::npos) << c;
    EXPECT_EQ(r.out.find(" not found"), std::string::npos) << c << r.out;
  }
}

// A size-class block cut off after ten lines gives its remaining lines back to
// the card loop, where an unknown one is reported.
TEST(AreasOff, LongBlockIsCutAfterItsLineLimit) {
  std::string block = "SEDIMENT_SIZE_CLASS_BEGIN\n";
  for (int i = 0; i < 10; ++i) block += "  DIAMETER 0.2 mm\n";
  const auto r = run_cards("area_off_block", block + "AFTER_THE_BLOCK 1\n");
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_NE(r.out.find(" AFTER_THE_BLOCK not found"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find(" DIAMETER not found"), std::string::npos) << r.out;
}

// The cards with an effect outside their area: the water's salinity reaches
// the hydrodynamics, the single grain size the friction, and the output time
// lists of the salinity and wind groups the output files.
TEST(AreasOff, CardsWithEffectsOutsideTheirArea) {
  CHAIN_DEFAULTS();
  control_set_text("WATER_SALINITY 20\nCONSTANT_GRAIN_SIZE 0.3 mm\nSALT_OUT_TIMES_LIST 2\n"
                   "WIND_OUT_TIMES_LIST 3\nSEDIMENT_SIZE_CLASS_BEGIN\n  DIAMETER 0.2\nSEDIMENT_SIZE_CLASS_END\n");
  for (std::size_t i = 0; i < 4; ++i) {
    control.cur = i;
    EXPECT_TRUE(CHAIN_OFFER_CARD(card_name_of(control.lines[i]))) << i;
  }
  EXPECT_FLOAT_EQ(flow_settings.WATER_SALINITY, 20.0f);
  EXPECT_FLOAT_EQ(fric_sed.constant_grain_size, 0.3f);
  EXPECT_EQ(out_times.group[G_SALT].list, 2);
  EXPECT_EQ(out_times.group[G_MET].list, 3);
  // A block is read to its end card.
  control.cur = 4;
  EXPECT_TRUE(CHAIN_OFFER_CARD("SEDIMENT_SIZE_CLASS_BEGIN"));
  // Names that are not cards of these areas stay unclaimed (the comparison is
  // case-sensitive; a percentile card needs its two digits).
  for (const char* name : {"calc_salinity", "DXX_DATASET", "WIND", "SEDIMENT"}) {
    bool found = true;
    for (auto reader : {SED_CARDS, SAL_CARDS, WIND_CARDS, STRUCT_CARDS}) {
      reader(name, found);
      EXPECT_FALSE(found) << name;
    }
  }
}

}  // namespace
}  // namespace vrx
