// Projection records and the horizontal and vertical projection blocks of a
// control file.
#include <gtest/gtest.h>

#include <string>

#include "grid/grid_test_util.h"
#include "grid/projection.h"
#include "base/cards.h"
#include "base/diag.h"

using namespace vrx;

namespace {

// The block readers work on the global control text, not on an argument. Both helpers replace that
// text whole and set the position back to 0, so the cases of a loop do not see each other's lines.
class projblocks : public test::DiagTest {
 protected:
  // Loads the control text and reads the block opened on its first line;
  // returns the index of the line where the reader stopped.
  std::size_t horiz(const std::string& text, PROJECTION_TYPE& p) {
    control_set_text(text, "case.vxcards");
    control.cur = 0;
    // The reader starts with cur on the opening card and leaves it on the closing card, not on the
    // line after it. The index counts from 0, while the line numbers in messages count from 1.
    PROJ_HORIZ_BLOCK(p);
    return control.cur;
  }
  std::size_t vert(const std::string& text, PROJECTION_TYPE& p) {
    control_set_text(text, "case.vxcards");
    control.cur = 0;
    PROJ_VERT_BLOCK(p);
    return control.cur;
  }
};

}  // namespace

TEST_F(projblocks, DefaultsAndSetAll) {
  PROJECTION_TYPE p;
  // A zone set beforehand shows that neither call below writes it; a new record's own value could
  // not tell.
  p.zone = 18;
  PROJ_SET_ALL(-999, p);
  EXPECT_EQ(p.datum, -999);
  EXPECT_EQ(p.system, -999);
  EXPECT_EQ(p.units, -999);
  EXPECT_EQ(p.vdatum, -999);
  EXPECT_EQ(p.vunits, -999);
  EXPECT_EQ(p.voffset, -999.0f);
  EXPECT_EQ(p.zone, 18);
  PROJ_DEFAULT(p);
  EXPECT_EQ(p.datum, 2);
  EXPECT_EQ(p.system, 22);
  EXPECT_EQ(p.units, 2);
  EXPECT_EQ(p.vdatum, 9);
  EXPECT_EQ(p.vunits, 2);
  EXPECT_EQ(p.voffset, 0.0f);
  EXPECT_EQ(p.zone, 18);  // the zone is not a default
  // The codes are indexes into the name tables, so reordering a table changes what a stored code
  // means.
  EXPECT_EQ(PROJ_SYSTEM_NAMES[p.system], "LOCAL");
  EXPECT_EQ(PROJ_VUNIT_NAMES[3], "US_FEET");
}

TEST_F(projblocks, HorizontalBlocksRead) {
  struct Case {
    std::string text;
    int datum, system, zone, units;
    std::size_t end_line;
  } cases[] = {
      {"HORIZONTAL_PROJECTION_BEGIN\n"
       "  DATUM NAD83\n  SYSTEM STATE_PLANE\n  ZONE 3104\n  UNITS US_FEET\n"
       "HORIZONTAL_PROJECTION_END\nGRID_FILE g.h5\n",
       1, 2, 3104, 5, 5},
      {"HORIZ_PROJ_BEGIN\n  HORIZONTAL_DATUM NAD83_HARN\n  COORD_SYSTEM UTM\n"
       "  COORDINATE_ZONE 18\n  HORIZONTAL_UNITS FEET\nHORIZ_PROJ_END\n",
       1, 1, 18, 1, 5},
      // Comments, blank lines and the short closing card.
      {"HORIZONTAL_PROJECTION_BEGIN\n! a comment\n\n# another\n"
       "  COORDINATE_DATUM NAD27 ! Clarke 1866\n  HORIZONTAL_COORDINATE_SYSTEM GEOGRAPHIC\n"
       "  COORDINATE_UNITS DEGREES\nEND\n",
       0, 0, 0, 4, 7},
  };
  // NAD83 and NAD83_HARN share datum code 1. The last case has no zone card and expects zone 0,
  // which GEOGRAPHIC accepts and STATE_PLANE does not. Its comments and blank line count as lines,
  // which puts END at index 7.
  for (const Case& c : cases) {
    PROJECTION_TYPE p;
    EXPECT_EQ(horiz(c.text, p), c.end_line) << c.text;
    EXPECT_EQ(p.datum, c.datum) << c.text;
    EXPECT_EQ(p.system, c.system) << c.text;
    EXPECT_EQ(p.zone, c.zone) << c.text;
    EXPECT_EQ(p.units, c.units) << c.text;
    EXPECT_EQ(p.vunits, 2) << c.text;  // vertical fields untouched
  }
}

// A long block is read to its closing card, not cut after ten lines.
TEST_F(projblocks, LongBlockReadToItsClosingCard) {
  std::string text = "HORIZONTAL_PROJECTION_BEGIN\n";
  // Ten notes fill indexes 1 to 10, so the cards that matter stand at 11 to 13 and the closing
  // card at 14.
  for (int i = 0; i < 10; ++i) text += "! note " + std::to_string(i) + "\n";
  text += "  DATUM NAD83\n  SYSTEM UTM\n  ZONE 18\nHORIZONTAL_PROJECTION_END\n";
  PROJECTION_TYPE p;
  EXPECT_EQ(horiz(text, p), 14u);
  EXPECT_EQ(p.datum, 1);
  EXPECT_EQ(p.zone, 18);
}

TEST_F(projblocks, HorizontalBlockFaults) {
  struct Case {
    std::string body, message;
  } cases[] = {
      {"  SYSTEM STATE_PLANE\nHORIZONTAL_PROJECTION_END\n",
       "Invalid horizontal projection specified\n  Zone must be specified for State Plane "
       "Coordinate System\n  Control file: case.vxcards, line 3"},
      {"  SYSTEM STATE_PLANE\n  ZONE abc\nEND\n", "Invalid Input Horizontal Coordinate Zone:\nabc"},
      {"  DATUM nad83\nEND\n", "Invalid Input Horizontal Coordinate Datum:\nnad83"},
      {"  SYSTEM UTM_ZONE\nEND\n", "Invalid Input Horizontal Coordinate System:\nUTM_ZONE"},
      {"  UNITS US_FOOT\nEND\n", "Invalid Input Horizontal Coordinate Units:\nUS_FOOT\n"
                                "  Control file: case.vxcards, line 2"},
      {"  ZONE 3\nHORIZ_PROJ_BEGIN\nEND\n",
       "Found a horizontal projection block within another\n  horizontal projection block"},
      {"  DATUM NAD83\n", "Horizontal projection block without its closing card "
                          "HORIZONTAL_PROJECTION_END\n  Control file: case.vxcards, block "
                          "opened at line 1"},
      {"  DATUM NAD83\nEND_PARAMETERS\n", "without its closing card"},
      // Two cards on one line, or a zone with more than its number: the
      // values after the first would be dropped.
      {"  COORDINATE_SYSTEM UTM, COORDINATE_ZONE 17\nEND\n",
       "COORDINATE_SYSTEM UTM, COORDINATE_ZONE 17\n  2 values more than a line of this block takes \\(1\\)\n"
       "  Control file: case.vxcards, line 2"},
      {"  SYSTEM UTM\n  ZONE 18 19\nEND\n", "1 value more than a line of this block takes \\(1\\)"},
  };
  for (const Case& c : cases) {
    PROJECTION_TYPE p;
    EXPECT_FATAL(horiz("HORIZONTAL_PROJECTION_BEGIN\n" + c.body, p), c.message)
        << c.body;
  }
}

// Vertical units have their own codes: US_FEET is 3 here but 5 in a horizontal block. The short
// cards DATUM and UNITS are shared, and the block they stand in decides which field they set. With
// only UNITS given, datum and offset keep the default values 9 and 0.
TEST_F(projblocks, VerticalBlocks) {
  struct Case {
    std::string body;
    int vdatum, vunits;
    float offset;
  } cases[] = {
      {"  DATUM NAVD88\n  UNITS US_FEET\n  OFFSET 1.5\n", 7, 3, 1.5f},
      {"  VERTICAL_DATUM MLLW\n  VERTICAL_UNITS INTL_FEET\n  VERTICAL_OFFSET -0.25\n", 3, 4, -0.25f},
      {"  UNITS FEET\n", 9, 1, 0.0f},
  };
  for (const Case& c : cases) {
    PROJECTION_TYPE p;
    p.zone = 5;
    vert("VERTICAL_PROJECTION_BEGIN\n" + c.body + "VERTICAL_PROJECTION_END\n", p);
    EXPECT_EQ(p.vdatum, c.vdatum) << c.body;
    EXPECT_EQ(p.vunits, c.vunits) << c.body;
    // An exact comparison works because 1.5, -0.25 and 0 have no rounding error as floats.
    EXPECT_EQ(p.voffset, c.offset) << c.body;
    EXPECT_EQ(p.system, 22);  // horizontal fields untouched
    EXPECT_EQ(p.zone, 5);
  }
  PROJECTION_TYPE p;
  // Index 2 is the closing card, so NEXT_CARD is left for whoever reads the control file next.
  EXPECT_EQ(vert("VERT_PROJ_BEGIN\n  DATUM MSL\nVERT_PROJ_END\nNEXT_CARD 1\n", p), 2u);
  EXPECT_EQ(p.vdatum, 1);
}

// A name must match whole: NAVD is refused although NAVD88 is a datum. The last body simply runs
// out of text, which stops the run just as a bad value does.
TEST_F(projblocks, VerticalBlockFaults) {
  struct Case {
    std::string body, message;
  } cases[] = {
      {"  UNITS METRES\nEND\n", "Invalid Input Vertical Coordinate Units:\nMETRES"},
      {"  DATUM NAVD\nEND\n", "Invalid Input Vertical Coordinate Datum:\nNAVD"},
      {"  OFFSET high\nEND\n", "Invalid Input Vertical Coordinate Offset:\nhigh"},
      {"VERTICAL_PROJECTION_BEGIN\nEND\n",
       "Found a vertical projection block within another\n  vertical projection block"},
      {"  DATUM MSL\n", "Vertical projection block without its closing card"},
  };
  for (const Case& c : cases) {
    PROJECTION_TYPE p;
    EXPECT_FATAL(vert("VERTICAL_PROJECTION_BEGIN\n" + c.body, p), c.message)
        << c.body;
  }
}

TEST_F(projblocks, UnknownCardInBlockIsReported) {
  PROJECTION_TYPE p;
  // An unknown card gives a warning and reading goes on to END, so this test calls the reader
  // directly instead of expecting a fatal stop. Capture has to start before the call, or the
  // warning would go to the console. The warning names the block by its opening card and gives the
  // card's line counted from 1.
  testing::internal::CaptureStdout();
  horiz("HORIZONTAL_PROJECTION_BEGIN\n  HORIZONTAL_ZONE 18\nEND\n", p);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("WARNING: HORIZONTAL_ZONE not found in block HORIZONTAL_PROJECTION_BEGIN: line 2"),
            std::string::npos)
      << out;
}
