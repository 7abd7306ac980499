// The boundary vocabulary of the control file: single-line cards, boundary
// blocks and their sub-blocks, read through the card loop into records.
#include <cmath>

#include "boundary/boundary_test_util.h"
#include "boundary/tidal_constituents.h"

namespace vrx::test {
namespace {

// Gives each test the small set of files its cards name. Most tests feed card text to the card
// loop through cards() and then check the records collected in bnd, the returned list of unclaimed
// cards or the diagnostic text; the last step of a boundary, its start day or start year, is
// applied by a separate call after reading. The data and parent files are empty because the tests
// look at names and settings, not at series.
class BoundaryCards : public BoundaryTest {
 public:
  void SetUp() override {
    BoundaryTest::SetUp();
    put("strings.bid", "2\n2\n1 7\n2\n25 19\n");
    put("wse.tsd", "");
    put("vel.tsd", "");
    put("parent.vxcards", "");
    put("parent_grid.h5", "");
  }
};

// A boundary block on string 1 of strings.bid with the given body.
std::string block(const std::string& body, int id = 1) {
  return "BOUNDARY_BEGIN\n  CELLSTRING strings.bid " + std::to_string(id) + "\n" + body + "BOUNDARY_END\n";
}
const std::string kWseData = "  WSE_BEGIN\n    WSE_DATA wse.tsd\n  WSE_END\n";
const std::string kVelData = "  VEL_BEGIN\n    VEL_DATA vel.tsd\n  VEL_END\n";
const std::string kNest = "  WSE_BEGIN\n    WSE_NEST\n  WSE_END\n";
const std::string kParent = "  PARENT_BEGIN\n    CONTROL_FILE parent.vxcards\n  PARENT_END\n";

TEST_F(BoundaryCards, WaterLevelAndVelocityDataGiveOneBoundaryInEitherOrder) {
  // The two blocks hold the same sub-blocks in opposite order, so the kind of boundary can't be
  // settled when the first sub-block is read. Both must end as a combined record, with no
  // water-level-only record left behind.
  cards(block(kWseData + kVelData) + block(kVelData + kWseData, 2));
  ASSERT_EQ(bnd.nbcmultiwsevel(), 2);
  EXPECT_EQ(bnd.nbcmultiwse(), 0);
  for (const auto& r : bnd.bcmultiwsevel) {
    EXPECT_EQ(r.wsefile, dir + "/wse.tsd");
    EXPECT_EQ(r.velfile, dir + "/vel.tsd");
    EXPECT_EQ(r.idtype, 1);
    EXPECT_EQ(r.bidfile, dir + "/strings.bid");
  }
  // rec counts records from 1, whereas the plain brackets used elsewhere count from 0; this is the
  // second block, on string 2.
  EXPECT_EQ(rec(bnd.bcmultiwsevel, 2).idnum, 2);
}

TEST_F(BoundaryCards, ConflictingAndIncompleteBlocksStop) {
  struct Case {
    std::string text, message;
  };
  const std::vector<Case> cases = {
      {block(kParent + kNest), "ERROR: Found conflicing boundary specifications\n"
                               "  Parent block definition conflicts with the boundary type"},
      {block("  FLUX_BEGIN\n    FLUX_VALUE 3.0\n  FLUX_END\n" + kWseData),
       "ERROR: Invalid boundary definition\n  Cannot specify both flux and wse/vel conditions"},
      {"BOUNDARY_BEGIN\n" + kWseData + "BOUNDARY_END\n", "ERROR: Missing Boundary ID file\n  Block begins at line 1"},
      {block(kNest), "ERROR: Nested boundary requires a parent simulation block"},
      {"BOUNDARY_BEGIN\n  CELLSTRING strings.bid 1\n  WSE_BEGIN\n    WSE_DATA wse.tsd\n  BOUNDARY_END\n",
       "ERROR: Boundary block not ended: WSE_BEGIN\n  Block begins at line 3\n  Found BOUNDARY_END at line 5"},
      {"X 1\nBOUNDARY_BEGIN\n  CELLSTRING strings.bid 1\n" + kWseData,
       "Boundary block not ended: BOUNDARY_BEGIN\n  Block begins at line 2\n  Found the end of the file"},
      {"BOUNDARY_BEGIN\n  CELLSTRING strings.bid 1\nBOUNDARY_BEGIN\n",
       "Boundary block not ended: BOUNDARY_BEGIN\n  Block begins at line 1\n  Found BOUNDARY_BEGIN at line 3"},
      {block("  FLUX_BEGIN\n    FLUX_VALUE\n  FLUX_END\n"), "Invalid Card Specification:\n    FLUX_VALUE\n  Missing Card Value"},
      {block("  FLUX_BEGIN\n    DIRECTION 3\n  FLUX_END\n"),
       "Input flux data must be specified for flux block\n  Block begins at line [0-9]+ of the control file .*"},
      {block("  FLUX_BEGIN\n    FLUX_VALUE 3 m3/s\n  FLUX_END\n"),
       "Unrecognized Flux Units: m3/s\n Optional units are:.*\n  Control file: .*, line [0-9]+"},
      {block("  WSE_BEGIN\n    WSE_CONSTITUENTS TIDES\n  WSE_END\n"),
       "Invalid value for card WSE_CONSTITUENTS\n  Valid options are:\n    TIDAL_CONSTITUENTS"},
      {block("  VEL_BEGIN\n    VEL_CONSTITUENTS TIDAL\n  VEL_END\n"),
       "Invalid value for card VEL_CONSTITUENTS\n  Only valid options is:\n    TIDAL_DATABASE"},
      {block("  WSE_BEGIN\n    WSE_DATA wse.tsd\n    WSE_GRADIENTS 1e-5 0\n  WSE_END\n"),
       "Cannot specify wse gradients for\n   nested boundary conditions"},
      {"TIDAL_CORRECTIONS ON\n", "TIDAL_CORRECTIONS found before any tidal boundary"},
      {"TIDAL_CONSTITUENTS_BEGIN\nTIDAL_CONSTITUENT_M2 0.5 30.0\n",
       "Boundary block not ended: TIDAL_CONSTITUENTS_BEGIN\n  Block begins at line 1"},
      {"TIDAL_CELLSTRING strings.bid\n", "Missing Card Value"},
      // A misspelt constituent would leave the boundary without its tide.
      {block("  TIDAL_CONSTITUENTS_BEGIN\n    CONSTITUENT ZZ9 0.3 0.0\n  TIDAL_CONSTITUENTS_END\n"),
       "Unknown tidal constituent: ZZ9\n    CONSTITUENT ZZ9 0.3 0.0\n  Control file: .*, line 4"},
      {"TIDAL_CONSTITUENTS_BEGIN\nTIDAL_CONSTITUENT_XX 1 1\nTIDAL_CONSTITUENTS_END\n",
       "Unknown tidal constituent: XX\nTIDAL_CONSTITUENT_XX 1 1\n  Control file: .*, line 2"},
      // A flux boundary's units list names every word the block takes.
      {block("  FLUX_BEGIN\n    FLUX_VALUE 3 gallons\n  FLUX_END\n"),
       "Optional units are:\n  m\\^3/s/cell  m\\^3/sec/cell  CUBIC_METERS_PER_SECOND_PER_CELL\n"
       "  m\\^3/s  m\\^3/s/boundary .*CUBIC_METERS_PER_SECOND_PER_BOUNDARY\n"
       "  ft\\^3/s/cell  ft\\^3/sec/cell  CUBIC_FEET_PER_SECOND_PER_CELL\n"
       "  ft\\^3/s  .*CUBIC_FEET_PER_SECOND_PER_BOUNDARY\n"},
  };
  for (const auto& c : cases) EXPECT_FATAL(cards(c.text), c.message) << c.text;
}

TEST_F(BoundaryCards, OldStyleTidalCardsPairWithTheirConstituentBlocks) {
  const std::string cell = "TIDAL_CELLSTRING strings.bid 1\n";
  const std::string blk =
      "TIDAL_CONSTITUENTS_BEGIN\nTIDAL_CONSTITUENT_M2   0.5  30.0\n"
      "TIDAL_CONSTITUENT_K1 0.2 100.0\nTIDAL_CONSTITUENTS_END\n";
  struct Case {
    std::string text;
    int records;
  };
  // Either half may come first and waits for the other. With two cell strings before one block,
  // the constituents go to the later string, and the earlier one keeps a record with none.
  for (const Case& c : {Case{cell + blk, 1}, Case{blk + cell, 1}, Case{cell + cell + blk, 2}}) {
    // Clears the records and the pending flags of the case before, since the counts below are for
    // this text alone.
    BOUND_DEFAULTS();
    // The returned list holds the cards that no reader claimed, so an empty one means the whole
    // old vocabulary was recognised.
    EXPECT_TRUE(cards(c.text).empty()) << c.text;
    ASSERT_EQ(bnd.nbctidal(), c.records) << c.text;
    EXPECT_FALSE(bnd.Tread);
    EXPECT_FALSE(bnd.Tide_read);
    const BC_TIDAL_TYPE& t = bnd.bctidal.back();
    EXPECT_EQ(t.bidfile, dir + "/strings.bid");
    ASSERT_EQ(t.ntc, 2);
    EXPECT_EQ(t.names(1), "M2");
    EXPECT_EQ(t.names(2), "K1");
    EXPECT_FLOAT_EQ(t.amp(1), 0.5f);
    // Phases and speeds are given in degrees and stored in radians: 100 degrees becomes about
    // 1.745, and the M2 speed of 28.984104 degrees an hour about 0.506 radians an hour.
    EXPECT_FLOAT_EQ(t.phase(2), 100.0f * 0.017453292f);
    EXPECT_FLOAT_EQ(t.speed(1), 28.984104f * 0.017453292f);
    if (c.records == 2) {
      EXPECT_EQ(rec(bnd.bctidal, 1).ntc, 0);
    }
  }
  // A pending cell string without constituents stays pending for the
  // initialisation to report.
  BOUND_DEFAULTS();
  cards(cell);
  EXPECT_TRUE(bnd.Tread);
}

TEST_F(BoundaryCards, OldStyleHarmonicsAndTidalCorrections) {
  // The two lines in the block order their numbers differently. The HARMONIC line has amplitude
  // and phase first, while the line that opens with a name has speed, amplitude and phase. The
  // comment line between them must not count as a constituent, and the corrections card applies to
  // the boundary already read.
  cards("HARMONIC_CELLSTRING strings.bid 2\nHARMONIC_BEGIN\n! a comment\nHARMONIC 0.5 30.0 0.1\n"
        "S1 15.0 0.5 30.0\nHARMONIC_END\nTIDAL_CORRECTIONS OFF\n");
  ASSERT_EQ(bnd.nbctidal(), 1);
  const BC_TIDAL_TYPE& t = bnd.bctidal.back();
  EXPECT_FALSE(t.tidecorr);
  ASSERT_EQ(t.ntc, 2);
  EXPECT_FLOAT_EQ(t.amp(1), 0.5f);
  EXPECT_FLOAT_EQ(t.phase(1), 30.0f * 0.017453292f);
  // The third number of the HARMONIC line is scaled by 180 before the change to radians: 0.1 gives
  // 18 degrees, stored as about 0.314.
  EXPECT_FLOAT_EQ(t.speed(1), 18.0f * 0.017453292f);
  EXPECT_FLOAT_EQ(t.speed(2), 15.0f * 0.017453292f);
  EXPECT_FLOAT_EQ(t.amp(2), 0.5f);
  EXPECT_EQ(t.idnum, 2);
  EXPECT_FALSE(bnd.Tread || bnd.Tide_read);
}

TEST_F(BoundaryCards, VelocityDampingIsClampedAndSingleLineCardsMakeRecords) {
  // The damping is held between 0 and 100 under both spellings of the card: 250 is cut to 100 and
  // -1 is raised to 0.
  cards("VELOCITY_DAMPING 250\n");
  EXPECT_FLOAT_EQ(bnd.veldamp, 100.0f);
  cards("BOUNDARY_VELOCITY_DAMPING -1\n");
  EXPECT_FLOAT_EQ(bnd.veldamp, 0.0f);
  // Each driver card has one file and one number, which serve as both the cell string and the
  // place of its data. The stray END and HARMONICS_END are claimed too, so only the unknown card
  // comes back.
  const auto unclaimed =
      cards("QDRIVER_CELLSTRING strings.bid 1\nHDRIVER_CELLSTRING strings.bid 2\n"
            "MULTI_HDRIVER_CELLSTRING strings.bid 1\nMULTI_HVDRIVER_CELLSTRING strings.bid 2\n"
            "CROSS-SHORE_CELLSTRING strings.bid 1\nCROSS_SHORE_CELLSTRING strings.bid 2\nEND\n"
            "HARMONICS_END\nSOMETHING_ELSE 1\n");
  EXPECT_EQ(unclaimed, std::vector<std::string>{"SOMETHING_ELSE"});
  ASSERT_EQ(bnd.nbcflux(), 1);
  EXPECT_EQ(bnd.bcflux[0].qfile, dir + "/strings.bid");
  EXPECT_EQ(bnd.bcflux[0].qpath, "1");
  // The same type a FLUX_CURVE card gives, as the flow comes from a file; a constant flow has type
  // 1.
  EXPECT_EQ(bnd.bcflux[0].iqtype, 2);
  EXPECT_EQ(bnd.bcwse[0].wsefile, dir + "/strings.bid");
  EXPECT_EQ(bnd.bcmultiwse[0].idnum, 1);
  EXPECT_EQ(bnd.bcmultiwsevel[0].velpath, "2");
  EXPECT_EQ(bnd.nbcxshore(), 2);
  EXPECT_EQ(bnd.bcxshore[1].idtype, 1);
}

TEST_F(BoundaryCards, NestedBlocksShareTheirParentRecord) {
  // The string id 12 is not in strings.bid, yet the block is accepted: reading the cards only
  // stores the id, which also goes into the default output name.
  cards(block(kNest + "  PARENT_BEGIN\n    CONTROL_FILE parent.vxcards\n    ORDER 3\n  PARENT_END\n") +
        block("  WSE_BEGIN\n    WSE_NEST\n    WSE_OUTPUT ON\n  WSE_END\n"
              "  VEL_BEGIN\n    VEL_NEST\n    ORDER 2\n    VEL_OUTPUT_FILE out/v.tsd\n  VEL_END\n"
              "  PARENT_BEGIN\n    GRID_FILE parent_grid.h5\n    PARENT_CTL_FILE parent.vxcards\n    ORDER 1\n"
              "    RELATIVE_START_TIME 12 hrs\n  PARENT_END\n",
              12));
  // Both blocks name the same control file, so they must share one parent, and the settings of
  // both gather there. The parent keeps order 3 although the second block asks for 1, and takes
  // its velocity order and start time from the second block.
  ASSERT_EQ(bnd.nbcparent(), 1);
  const BC_PARENT_TYPE& p = bnd.bcparent[0];
  EXPECT_EQ(p.nti, 3);
  EXPECT_TRUE(p.usevel);
  EXPECT_EQ(p.ntivel, 2);
  // The first block gives only parent.vxcards, which pairs with parent_grid.h5 by the naming rule
  // tested below, so it agrees with the grid the second block names outright.
  EXPECT_EQ(p.gridfile, dir + "/parent_grid.h5");
  EXPECT_EQ(p.ctlfile, dir + "/parent.vxcards");
  EXPECT_FLOAT_EQ(p.starthrs, 12.0f);
  ASSERT_EQ(bnd.nbcnestwse(), 1);
  ASSERT_EQ(bnd.nbcnestwsevel(), 1);
  EXPECT_EQ(bnd.bcnestwse[0].iparent, 1);
  EXPECT_EQ(bnd.bcnestwse[0].nti, 3);  // the parent sub-block's ORDER sets the shared order
  const BC_NESTWSEVEL_TYPE& v = bnd.bcnestwsevel[0];
  EXPECT_EQ(v.iparent, 1);
  EXPECT_EQ(v.nti, 1);  // the parent sub-block's order is the later card
  EXPECT_EQ(v.ntivel, 2);
  // WSE_OUTPUT ON gives no file name, so one is built from the string id and put beside the
  // control file; a name that is given, as for the velocity, is taken relative to the same folder.
  EXPECT_EQ(v.wseoutfile, dir + "/Nest_bnd_wse12.tsd");
  EXPECT_EQ(v.veloutfile, dir + "/out/v.tsd");
  EXPECT_FALSE(v.wseoutfile.empty());
  BOUND_PARENT_START_SET(40000.0);
  // The relative start is in hours and the start day in days: 40000 + 12/24 = 40000.5.
  EXPECT_DOUBLE_EQ(bnd.bcparent[0].startday, 40000.5);
}

TEST_F(BoundaryCards, ParentFilesAreCompletedFromEachOther) {
  put("run.vxcards", "");
  put("run_grid.h5", "");
  put("a.grd", "");
  put("a.ctl", "");
  put("b.14", "");
  put("b.15", "");
  struct Case {
    std::string grid, control, grid_out, control_out;
  };
  const std::vector<Case> cases = {
      {"", "run.vxcards", dir + "/run_grid.h5", dir + "/run.vxcards"},
      {"a.grd", "", dir + "/a.grd", dir + "/a.ctl"},
      {"b.14", "", dir + "/b.14", dir + "/b.15"},
      {"run_grid.h5", "", dir + "/run_grid.h5", dir + "/run_grid.vxcards"},
  };
  for (const auto& c : cases) {
    // The check fills in and rewrites both arguments, so it is given copies and the results are
    // read back from them.
    std::string g = c.grid, k = c.control;
    // Made only when its case comes up, so the earlier cases run without it. By then run.vxcards
    // exists as well, and the control file with the grid's full base name must be the one taken.
    if (c.grid == "run_grid.h5") {
      put("run_grid.vxcards", "");
    }
    BOUND_PARENT_FILES_CHECK(g, k);
    EXPECT_EQ(g, c.grid_out);
    EXPECT_EQ(k, c.control_out);
  }
  std::string g, k;
  EXPECT_FATAL(BOUND_PARENT_FILES_CHECK(g, k), "Must specify at the parent grid or control file");
  k = "x.txt";
  EXPECT_FATAL(BOUND_PARENT_FILES_CHECK(g, k), "Invalid Parent Control File Name:\n.*/x.txt");
  // Cleared so that the next call again starts from a control file name alone.
  g = "";
  k = "none.vxcards";
  // The missing control file is named, not the grid name made from it.
  EXPECT_FATAL(BOUND_PARENT_FILES_CHECK(g, k), "Could not find Parent Control File:\n.*/none.vxcards\n  No such file");
}

TEST_F(BoundaryCards, FluxBlockValuesUnitsAndDirections) {
  cards("GRID_ANGLE 30\n" +
        block("  FLUX_BEGIN\n    FLUX_CONSTANT 25.0 ft^3/s\n    DIRECTION 45\n    CONVEYANCE 1.3\n"
              "    TIME_SMOOTH_ITER 7\n    ORDER 9\n  FLUX_END\n") +
        block("  FLUX_BEGIN\n    FLUX_UNITS ft^3/s/cell\n    FLUX_CURVE wse.tsd\n    CONVEYANCE 0.2\n  FLUX_END\n") +
        block("  FLUX_BEGIN\n    FLUX_VALUE 4.0\n  FLUX_END\n"));
  ASSERT_EQ(bnd.nbcflux(), 3);
  const BC_FLUX_TYPE& a = bnd.bcflux[0];
  EXPECT_EQ(a.iqtype, 1);
  // The flow is kept as written and the feet are recorded in iunits only, unlike the water-level
  // constant, which is converted to metres on reading.
  EXPECT_FLOAT_EQ(a.qconst, 25.0f);
  EXPECT_EQ(a.iunits, 2);
  // The grid angle of 30 is worked into the stored direction, giving 75 rather than 45.
  EXPECT_FLOAT_EQ(a.angle, 75.0f);
  EXPECT_FLOAT_EQ(a.cardangle, 330.0f);
  // Out-of-range settings are limited without stopping: conveyance stays within 0.5 to 1, so 1.3
  // becomes 1 and 0.2 in the next block becomes 0.5, while the 7 smoothing passes and order 9 are
  // both cut to 3.
  EXPECT_FLOAT_EQ(a.conv, 1.0f);
  EXPECT_EQ(a.ntsi, 3);
  EXPECT_EQ(a.nti, 3);
  const BC_FLUX_TYPE& b = bnd.bcflux[1];
  EXPECT_EQ(b.iqtype, 2);
  EXPECT_EQ(b.iunits, 3);
  EXPECT_EQ(b.qfile, dir + "/wse.tsd");
  EXPECT_FLOAT_EQ(b.conv, 0.5f);
  // The value left when a block has no DIRECTION card; the 45 of the block before must not carry
  // over.
  EXPECT_FLOAT_EQ(b.angle, -999.0f);
  // A value without units is taken per cell, as stored files mean it, and
  // the user is told at its line; the units card of the block before it
  // does not count.
  const BC_FLUX_TYPE& c = bnd.bcflux[2];
  EXPECT_EQ(c.iunits, 0);
  EXPECT_FLOAT_EQ(c.qconst, 4.0f);
  EXPECT_NE(diag_text().find("WARNING: Flux value without units: taken as m^3/s per cell"), std::string::npos);
  EXPECT_NE(diag_text().find("      FLUX_VALUE 4.0\n  Control file: "), std::string::npos) << diag_text();
  // The first block gave its units on the value card, so the warning must not quote it.
  EXPECT_EQ(diag_text().find("FLUX_CONSTANT 25.0"), std::string::npos);
}

TEST_F(BoundaryCards, WaterLevelSubBlockSettings) {
  cards("GRID_ANGLE 270\n" +
        block("  WSE_BEGIN\n    TIME_INTERP_ORDER 3\n    WSE_CONSTANT 1.5 ft\n    WSE_OFFSET 0.25\n"
              "    WSE_GRADIENTS 1e-5 0\n    TIME_SMOOTH_ITER 7\n    WIND_WAVE_CORRECTION OFF\n  WSE_END\n") +
        block("  WSE_BEGIN\n    WSE_DATA wse.tsd\n    SPACE_SMOOTH_WIDTH 3\n    SPACIAL_SMOOTHING_ITERATIONS -4\n"
              "  WSE_END\n") +
        block("  WSE_BEGIN\n    WSE_DATA wse.tsd\n    SMOOTH_WIDTH -3\n  WSE_END\n"));
  // Only the constant level makes a single water-level record; the two blocks with WSE_DATA go to
  // the multiple kind. The constant may also take gradients, which stop the run after WSE_DATA.
  ASSERT_EQ(bnd.nbcwse(), 1);
  const BC_WSE_TYPE& w = bnd.bcwse[0];
  EXPECT_FLOAT_EQ(w.wseconst, 1.5f * 0.3048f);
  EXPECT_EQ(w.nti, 0);  // the constant after the order card clears it
  EXPECT_FLOAT_EQ(w.wseoffset, 0.25f);
  EXPECT_NEAR(w.dwsex, 0.0f, 1e-10);
  // The gradient is turned by the grid angle: with 270 degrees the x part is 1e-5 times cos 270,
  // which is 0, and the y part 1e-5 times sin 270, which is -1e-5.
  EXPECT_NEAR(w.dwsey, -1e-5f, 1e-11);
  // The limit of 3 that applies to flux blocks does not apply here.
  EXPECT_EQ(w.ntsi, 7);
  EXPECT_FALSE(w.wsecorr);
  EXPECT_EQ(w.interpmethod, 1);
  ASSERT_EQ(bnd.nbcmultiwse(), 2);
  // A width of 3 is stored as 4, as 5 becomes 6 in the database block; a negative width or
  // iteration count becomes 0.
  EXPECT_EQ(bnd.bcmultiwse[0].nssw, 4);
  EXPECT_EQ(bnd.bcmultiwse[0].nssi, 0);
  EXPECT_EQ(bnd.bcmultiwse[1].nssw, 0);
}

TEST_F(BoundaryCards, TidalSubBlocksAndTheirUnits) {
  // The same HARMONIC word as in the old-style block has another order here: speed, amplitude,
  // phase, so 15.0 is the speed. AMPLITUDE_UNITS comes before the constituents it converts.
  cards(block("  WSE_BEGIN\n    WSE_CONSTITUENTS TIDAL\n    WSE_GRADIENTS 2e-5 1e-5\n  WSE_END\n"
              "  TIDAL_CONSTITUENTS_BEGIN\n    AMPLITUDE_UNITS feet\n    CONSTITUENT M2 0.5 120.0\n"
              "    CONSTITUENT K1 0.1 10.0\n    CONSTITUENT M2 0.6 121.0\n"
              "    INCIDENT_ANGLE 0\n  TIDAL_CONSTITUENTS_END\n") +
        block("  HARMONIC_BEGIN\n    HARMONIC 15.0 0.5 30.0\n  HARMONIC_END\n"
              "  WSE_BEGIN\n    WSE_CONSTITUENTS TIDAL\n  WSE_END\n"));
  ASSERT_EQ(bnd.nbctidal(), 2);
  const BC_TIDAL_TYPE& t = bnd.bctidal[0];
  EXPECT_TRUE(t.tidecorr);
  ASSERT_EQ(t.ntc, 2);  // the repeated M2 replaces its first line
  EXPECT_EQ(t.names(1), "M2");
  // The repeated line takes over the first slot, so K1 stays second, and its amplitude is
  // converted as well: 0.6 ft becomes 0.18288 m.
  EXPECT_FLOAT_EQ(t.amp(1), 0.6f * 0.3048f);
  EXPECT_NEAR(t.phase(1), 121.0 * M_PI / 180.0, 1e-6);
  EXPECT_FLOAT_EQ(t.speed(1), 28.984104f * 0.017453292f);
  // An incident angle of 0 degrees is stored as a quarter turn, in radians.
  EXPECT_NEAR(t.angle, M_PI / 2.0, 1e-6);
  EXPECT_FLOAT_EQ(t.dwsex, 2e-5f);  // a tidal block's gradients reach its record
  EXPECT_FLOAT_EQ(t.dwsey, 1e-5f);
  EXPECT_NE(diag_text().find("WARNING: Tidal constituent specified twice: M2"), std::string::npos);
  // Harmonics stay harmonics whatever the water-level sub-block said.
  const BC_TIDAL_TYPE& h = bnd.bctidal[1];
  EXPECT_FALSE(h.tidecorr);
  EXPECT_EQ(h.ntc, 1);
  EXPECT_TRUE(h.names.empty());
  EXPECT_FLOAT_EQ(h.speed(1), 15.0f * 0.0174532925f);
  // The start year's factors come with the initialisation.
  BOUND_TIDAL_YEAR_SET(2015);
  // t still refers to the record in bnd, since no record was added after it was taken, so it shows
  // the factors the call has just filled in.
  EXPECT_FLOAT_EQ(t.fnodal(1), 1.036f);
  EXPECT_FLOAT_EQ(t.eqarg(1), 110.781f * 0.017453292f);
}

TEST_F(BoundaryCards, TidalDatabaseBlock) {
  cards(block("  WSE_BEGIN\n    WSE_CONSTITUENTS TIDAL_DATABASE\n  WSE_END\n"
              "  VEL_BEGIN\n    VEL_CONSTITUENTS TIDAL_DATABASE\n  VEL_END\n"
              "  TIDAL_DATABASE_BEGIN\n    NAME LEPROVOST\n    PATH D:/tides\n    CONSTITUENTS 2 M2 K1\n"
              "    SPACE_SMOOTH_WIDTH 5\n  TIDAL_DATABASE_END\n") +
        block("  TIDAL_DATABASE_BEGIN\n    PATH tides/\n  TIDAL_DATABASE_END\n"));
  ASSERT_EQ(bnd.nbctdbwsevel(), 1);
  const BC_TDBWSEVEL_TYPE& d = bnd.bctdbwsevel[0];
  EXPECT_EQ(d.dbname, "LEPROVOST");
  // A closing slash is added when missing and not doubled when present, as the second block shows.
  // The path is not joined to the control file's folder, unlike the file names in the other
  // blocks.
  EXPECT_EQ(d.dbpath, "D:/tides/");
  EXPECT_EQ(d.ncon, 2);
  EXPECT_EQ(d.conname(2), "K1");
  EXPECT_EQ(d.nssw, 6);
  // The value left when no card sets the iterations.
  EXPECT_EQ(d.nssi, -999);
  EXPECT_TRUE(d.wsecorr);
  // Without a water-level sub-block the database block still makes a water-level boundary, with a
  // warning and an empty constituent list.
  ASSERT_EQ(bnd.nbctdbwse(), 1);
  EXPECT_EQ(bnd.bctdbwse[0].dbpath, "tides/");
  EXPECT_EQ(bnd.bctdbwse[0].ncon, 0);
  EXPECT_NE(diag_text().find("WARNING: WSE block not specified for tidal database BC"), std::string::npos);
}

TEST_F(BoundaryCards, BlockWithoutForcingIsIgnoredWithAWarning) {
  cards("! comment\n" + block("  NAME 'Inlet mouth'\n  SALINITY_BLOCK\n  UNKNOWN_CARD 3\n"));
  EXPECT_EQ(bnd.nboundaries(), 0);
  EXPECT_NE(diag_text().find("WARNING: Boundary block ignored: no forcing specified\n  Block begins at line 2"),
            std::string::npos);
}

}  // namespace
}  // namespace vrx::test
